/*
 * Turns files, from a folder on disk or a map in memory, into manifest entries of path, checksum
 * and size, and prints such entries. Both collectors pass each file through EntryOf, which chooses
 * the stored path and the source of the checksum, and then sort by stored path. They stop at the
 * first file that is refused, with error set and entries holding only what came before it. The
 * folder walk also skips .part files and names starting with a dot, which the map version passes
 * on to EntryOf.
 */
#include "pack_manifest_io.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "pack_files.h"

namespace fs = std::filesystem;

namespace pack {

bool IsVersionFile(const std::string& p) {
  // Compared as the whole relative path, so a version.txt in a subfolder is still an entry.
  return p == "app_version.txt" || p == "version.txt" || p == "vs.bytes" || p == "vs1.bytes" ||
         p == "vs.bytes.sig" || p == "app_version.txt.sig" || p == "vs.release" || p == "game.apk";
}

bool ArchiveChecksum(const std::string& bytes, uint32_t& crc, std::string& error) {
  // Header: "QVXA", u16 format version, u16 flags, u32 CRC-32 of the body, u32 body size.
  if (bytes.size() < 16 || bytes.compare(0, 4, "QVXA") != 0) {
    error = "not a .qvx archive";
    return false;
  }
  // The checksum starts at offset 8 and is joined low byte first, whatever the machine's byte
  // order: 78 56 34 12 gives 0x12345678. It is taken from the header as stored; the body is not
  // hashed.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 8;
  crc = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return true;
}

bool EntryOf(const std::string& rel, const std::string& bytes, Zarvo::ManifestEntry& e, std::string& error) {
  // The size is cast to 32 bits below, so a larger file would be recorded modulo 2^32.
  if (bytes.size() > 0xffffffffull) {
    error = rel + " is larger than 4 GiB";
    return false;
  }
  e.size = uint32_t(bytes.size());
  if (rel.find("res/") != std::string::npos) {
    if (!rel.ends_with(".qvx")) {
      error = rel + ": a path holding \"res/\" names an archive and must end in .qvx";
      return false;
    }
    // Drops the four characters of ".qvx": "res/js/core.qvx" is stored as "res/js/core".
    e.path = rel.substr(0, rel.size() - 4);
    if (std::any_of(e.path.begin(), e.path.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      error = rel + ": archives are stored under lower-case paths";
      return false;
    }
    std::string why;
    if (!ArchiveChecksum(bytes, e.crc, why)) {
      error = rel + ": " + why;
      return false;
    }
  } else {
    e.path = rel;
    e.crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
  }
  if (!Zarvo::IsSafeResourcePath(e.path)) {
    error = rel + ": not a path the host accepts";
    return false;
  }
  return true;
}

bool EntriesOf(const std::map<std::string, std::string>& files, std::vector<Zarvo::ManifestEntry>& entries,
               std::string& error) {
  entries.clear();
  for (const auto& [rel, bytes] : files) {
    if (IsVersionFile(rel)) continue;
    Zarvo::ManifestEntry e;
    if (!EntryOf(rel, bytes, e, error)) return false;
    entries.push_back(std::move(e));
  }
  // The map's order is not enough, because dropping ".qvx" can change it: "res/a-b.qvx" comes
  // before "res/a.qvx", but "res/a" comes before "res/a-b".
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return true;
}

bool UsableVersionText(const std::string& text) {
  // The range 0x21 to 0x7e leaves out spaces and line ends, so a text with a trailing newline is
  // refused.
  return !text.empty() && text.size() <= 64 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

std::string ManifestVersion(const std::string& manifest) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x",
                unsigned(crc32(0L, reinterpret_cast<const Bytef*>(manifest.data()), uInt(manifest.size()))));
  return hex;
}

bool CollectEntries(const fs::path& root, std::vector<Zarvo::ManifestEntry>& entries,
                    std::string& error) {
  entries.clear();
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    error = root.string() + " is not a folder";
    return false;
  }
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (IsVersionFile(rel) || rel.ends_with(".part") ||
        it->path().filename().string().front() == '.') {
      continue;
    }
    std::string bytes;
    if (!ReadWhole(it->path(), bytes)) {
      error = "cannot read " + rel;
      return false;
    }
    if (bytes.size() > 0xffffffffull) {
      error = rel + " is larger than 4 GiB";
      return false;
    }
    Zarvo::ManifestEntry e;
    if (!EntryOf(rel, bytes, e, error)) return false;
    entries.push_back(std::move(e));
  }
  // A listing error also ends the loop, so this check tells it from a normal end; without it a
  // partial list would pass as complete.
  if (ec) {
    error = "cannot list " + root.string() + ": " + ec.message();
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return true;
}

void PrintManifest(const std::string& file, const std::vector<Zarvo::ManifestEntry>& entries, bool json,
                   std::ostream& out) {
  auto hex = [](uint32_t v) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", v);
    return std::string(crc);
  };
  if (json) {
    nlohmann::ordered_json doc;
    doc["file"] = file;
    doc["type"] = "manifest";
    doc["count"] = entries.size();
    doc["entries"] = nlohmann::ordered_json::array();
    for (const auto& e : entries) {
      doc["entries"].push_back({{"path", e.path}, {"crc", hex(e.crc)}, {"crcValue", e.crc}, {"size", e.size}});
    }
    out << doc.dump(2) << "\n";
    return;
  }
  out << file << ": version manifest, " << entries.size() << " entries\n";
  for (const auto& e : entries) out << "  " << hex(e.crc) << "\t" << e.size << "\t" << e.path << "\n";
}

}  // namespace pack
