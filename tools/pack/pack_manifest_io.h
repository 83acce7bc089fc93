// The manifest side of zarvo-pack: the entries of a content root, and printing a manifest.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "manifest/manifest.h"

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

// The manifest entry of the content-root file `rel` holding `bytes`.
bool EntryOf(const std::string& rel, const std::string& bytes, Zarvo::ManifestEntry& entry, std::string& error);
// The entries of a content root held in memory (path -> bytes), version files left out, sorted.
bool EntriesOf(const std::map<std::string, std::string>& files, std::vector<Zarvo::ManifestEntry>& entries,
               std::string& error);
// The default version text of a manifest: its CRC-32 in 8 hex digits (any change of the
// content changes it).
std::string ManifestVersion(const std::string& manifest);
// A version text a release may carry: one word of printable ASCII, at most 64 characters (apps
// compare it as it is).
bool UsableVersionText(const std::string& text);

// Writes `files` (path -> bytes) and the marker file `marker` as the folder `out`, replacing
// what was there in one rename: on failure `out` is as it was.
bool ReplaceFolder(const std::filesystem::path& out, const std::map<std::string, std::string>& files,
                   const char* marker, std::string& error);

// Entries in file order: "crc size path" lines (crc as 8 hex digits), or a JSON document.
void PrintManifest(const std::string& file, const std::vector<Zarvo::ManifestEntry>& entries, bool json,
                   std::ostream& out);

}  // namespace pack
