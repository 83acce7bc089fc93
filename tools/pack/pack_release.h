// The signed release record of a content root (manifest/release_record.h): written beside
// vs.bytes by `zarvo-pack content --key`, and checked by `zarvo-pack release`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "manifest/manifest.h"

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

// The text of ROOT/vs.release for a content root held in memory (`files`: content-root path ->
// bytes, as PackedRelease holds it). False with `error` set when a listed file is missing or the
// key is unusable.
bool MakeReleaseText(const std::map<std::string, std::string>& files, const std::vector<Zarvo::ManifestEntry>& entries,
                     const std::string& manifest, const std::string& privatePem, uint64_t release, std::string& text,
                     std::string& error);

// A release number from the command line: decimal, 1 or more.
bool ParseReleaseNumber(const std::string& text, uint64_t& out);

// Signs the content root held in `files` (content-root path -> bytes: its vs.bytes, its
// app_version.txt and the file of every entry vs.bytes lists) with `privatePem` as release
// number `release`: sets vs.bytes.sig, app_version.txt.sig and vs.release in `files`. False
// with `error` when vs.bytes does not read, a listed file is missing or the key is unusable.
bool SignRelease(std::map<std::string, std::string>& files, const std::string& privatePem, uint64_t release,
                 std::string& error);

// The release number a record's text carries, read without checking its signature (what an
// origin has published, for choosing the next number); 0 when the text is not a record.
uint64_t ReleaseNumberOf(const std::string& recordText);

}  // namespace pack
