#include "pack_release.h"

#include <charconv>
#include <iostream>

#include "pack_files.h"
#include "verb.h"
#include "version/release_record.h"

namespace fs = std::filesystem;

namespace pack {

fs::path FileOfEntry(const fs::path& root, const std::string& path) {
  return root / (path.find("res/") != std::string::npos ? path + ".qvx" : path);
}

bool WriteRelease(const fs::path& root, const std::vector<Zarvo::ManifestEntry>& entries,
                  const std::string& manifest, const std::string& privatePem, uint64_t release,
                  std::string& error) {
  Zarvo::ReleaseRecord record;
  record.release = release;
  record.manifestSize = manifest.size();
  record.manifestSha256 = Zarvo::Sha256Of(manifest);
  record.files.reserve(entries.size());
  for (const auto& e : entries) {
    std::string bytes;
    if (!ReadWhole(FileOfEntry(root, e.path), bytes)) {
      error = "cannot read " + FileOfEntry(root, e.path).string();
      return false;
    }
    record.files.push_back({e.path, bytes.size(), Zarvo::Sha256Of(bytes)});
  }
  std::string text;
  if (!Zarvo::WriteSignedRelease(record, privatePem, text, error)) return false;
  if (!WriteWhole(root / "vs.release", text)) {
    error = "cannot write " + (root / "vs.release").string();
    return false;
  }
  return true;
}

bool ParseReleaseNumber(const std::string& text, uint64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= 1;
}

}  // namespace pack

namespace {

// zarvo-pack release ROOT --public-key KEY: checks ROOT/vs.release against ROOT's files.
int RunRelease(const std::vector<std::string>& args) {
  std::string root, key;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--public-key" && i + 1 < args.size()) key = args[++i];
    else if (root.empty() && args[i].rfind("-", 0) != 0) root = args[i];
    else {
      std::cerr << "zarvo-pack release: unexpected argument " << args[i] << "\n";
      return 2;
    }
  }
  if (root.empty() || key.empty()) {
    std::cerr << "zarvo-pack release: ROOT and --public-key KEY are required\n";
    return 2;
  }
  std::string record, manifest, publicKey;
  if (!pack::ReadWhole(fs::path(root) / "vs.release", record) ||
      !pack::ReadWhole(fs::path(root) / "vs.bytes", manifest)) {
    std::cerr << "zarvo-pack release: " << root << " has no vs.release or vs.bytes\n";
    return 1;
  }
  if (!pack::ReadWhole(key, publicKey)) publicKey = key;  // a file, or the 64 hex digits
  const auto read = Zarvo::ReadSignedRelease(record, publicKey);
  if (!read.ok) {
    std::cerr << "zarvo-pack release: " << read.error << "\n";
    return 1;
  }
  const auto entries = Zarvo::ReadManifest(manifest);
  std::string error;
  if (read.record.manifestSha256 != Zarvo::Sha256Of(manifest) || read.record.manifestSize != manifest.size()) {
    error = "vs.bytes is not the manifest the record was signed with";
  } else if (!entries.ok) {
    error = "vs.bytes: " + entries.error;
  } else if (!Zarvo::MatchesManifest(read.record, entries.entries, error)) {
  } else {
    for (const auto& f : read.record.files) {
      std::string bytes;
      if (!pack::ReadWhole(pack::FileOfEntry(root, f.path), bytes)) {
        error = "cannot read the file of " + f.path;
      } else if (bytes.size() != f.size || Zarvo::Sha256Of(bytes) != f.sha256) {
        error = f.path + " is not the file the record lists";
      }
      if (!error.empty()) break;
    }
  }
  if (!error.empty()) {
    std::cerr << "zarvo-pack release: " << error << "\n";
    return 1;
  }
  std::cout << root << ": release " << read.record.release << ", " << read.record.files.size()
            << " files, every one as signed\n";
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(release, "release ROOT --public-key KEY",
                "checks ROOT/vs.release: its signature, vs.bytes, and the SHA-256 of every file", RunRelease);
