// zarvo-pack inspect FILE [--json]: what a content file holds. For an archive: its format
// version, checksum (the CRC-32 the manifest lists), size, and every asset with its kind and
// size, in archive order. An archive that fails its own checksum or does not read is reported
// and the exit code is 1.
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "pack_files.h"
#include "pack_manifest_io.h"
#include "platform/engine/archive.h"
#include "verb.h"

namespace {

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

int InspectArchive(const std::string& file, std::vector<uint8_t> bytes, bool json) {
  std::string error;
  const size_t size = bytes.size();
  auto archive = eng::Archive::Parse(std::move(bytes), 0, file, &error);
  if (!archive) {
    std::cerr << "zarvo-pack inspect: " << error << "\n";
    return 1;
  }
  if (json) {
    nlohmann::ordered_json doc;
    doc["file"] = file;
    doc["type"] = "archive";
    doc["format"] = eng::Archive::FormatVersion;
    doc["crc"] = Hex(archive->crc());
    doc["crcValue"] = archive->crc();
    doc["size"] = size;
    doc["assets"] = nlohmann::ordered_json::array();
    for (auto& e : archive->entries())
      doc["assets"].push_back({{"name", e.name}, {"kind", eng::ArchiveAssetKindName(e.kind)}, {"size", e.size}});
    std::cout << doc.dump(2) << "\n";
  } else {
    std::cout << file << ": archive, format " << eng::Archive::FormatVersion << ", crc " << Hex(archive->crc())
              << ", " << size << " bytes, " << archive->entries().size() << " assets\n";
    for (auto& e : archive->entries())
      std::cout << "  " << eng::ArchiveAssetKindName(e.kind) << "\t" << e.size << "\t" << e.name << "\n";
  }
  return 0;
}

struct {
  std::string file;
  bool json = false;
} a;

void DefineInspect(pack::Options& o) {
  o.Positional("FILE", &a.file, "an archive (.qvx) or a version manifest (vs.bytes)");
  o.Flag("--json", &a.json, "print it as JSON");
}

int RunInspect() {
  const std::string& file = a.file;
  const bool json = a.json;
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    std::cerr << "zarvo-pack inspect: " << file << " is a folder; inspect reads one file (an archive, or "
              << "a manifest such as " << (std::filesystem::path(file) / "vs.bytes").string() << ")\n";
    return 1;
  }
  std::string bytes;
  if (!pack::ReadWhole(file, bytes)) {
    std::cerr << "zarvo-pack inspect: cannot read " << file << "\n";
    return 1;
  }
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  if (eng::Archive::ReadHeader(data)) return InspectArchive(file, std::move(data), json);
  // A version manifest: its entries in file order.
  const auto manifest = Zarvo::ReadManifest(bytes);
  if (manifest.ok) {
    pack::PrintManifest(file, manifest.entries, json, std::cout);
    return 0;
  }
  if (file.ends_with(".bytes")) {
    std::cerr << "zarvo-pack inspect: " << file << ": not a version manifest the host accepts: "
              << manifest.error << "\n";
    return 1;
  }
  std::cerr << "zarvo-pack inspect: " << file << " is not a file it knows (no archive header)\n";
  return 1;
}

}  // namespace

ZARVO_PACK_VERB(inspect, "list what an archive or a version manifest holds", DefineInspect, RunInspect);
