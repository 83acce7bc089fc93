// The manifest side of zarvo-pack: the entries of a content root, and printing a manifest.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "version/manifest.h"

namespace pack {

// Files of a content root that are never manifest entries: the version files themselves and
// the installation package.
bool IsVersionFile(const std::string& relativePath);

// The checksum an archive carries in its header (the CRC-32 of its body); false with `error`
// set when the bytes are not an archive.
bool ArchiveChecksum(const std::string& bytes, uint32_t& crc, std::string& error);

// One entry per file of `root`, sorted by path: an archive (a path holding "res/", ending in
// ".qvx") under its path without ".qvx" with its header checksum; a plain file under its path
// with the CRC-32 of its bytes. False with `error` set for a file that cannot be an entry.
bool CollectEntries(const std::filesystem::path& root, std::vector<Zarvo::ManifestEntry>& entries,
                    std::string& error);

// Entries in file order: "crc size path" lines (crc as 8 hex digits), or a JSON document.
void PrintManifest(const std::string& file, const std::vector<Zarvo::ManifestEntry>& entries, bool json,
                   std::ostream& out);

}  // namespace pack
