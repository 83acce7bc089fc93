// The signed release record of a content root (version/release_record.h): written beside
// vs.bytes by `zarvo-pack content --key`, and checked by `zarvo-pack release`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "version/manifest.h"

namespace pack {

// The file of a manifest entry in a content root: an archive (a path holding "res/") with
// ".qvx", a plain file under its path.
std::filesystem::path FileOfEntry(const std::filesystem::path& root, const std::string& path);

// Writes ROOT/vs.release: release number `release`, the SHA-256 and size of `manifest` (the
// bytes of ROOT/vs.bytes) and of the file of every entry, signed with `privatePem`. False with
// `error` set when a file cannot be read or the key is unusable.
bool WriteRelease(const std::filesystem::path& root, const std::vector<Zarvo::ManifestEntry>& entries,
                  const std::string& manifest, const std::string& privatePem, uint64_t release,
                  std::string& error);

// A release number from the command line: decimal, 1 or more.
bool ParseReleaseNumber(const std::string& text, uint64_t& out);

}  // namespace pack
