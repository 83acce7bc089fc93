/*
 * Builds, writes and checks the signed record vs.release, which ties a release number to the size
 * and SHA-256 of the manifest and of the files it lists. WriteRelease takes those files from a
 * folder and MakeReleaseText from a map in memory; both hand a reader to RecordText, so the record
 * is put together in one place. SignRelease adds the signatures of vs.bytes and app_version.txt to
 * such a map, as publish and rollback need. The release verb works on a root folder instead: its
 * options land in one shared struct, from which RunRelease picks writing or checking.
 */
#include "pack_release.h"

#include <charconv>
#include <iostream>

#include "pack_files.h"
#include "verb.h"
#include "manifest/release_record.h"
#include "manifest/signature.h"

namespace fs = std::filesystem;

namespace pack {

// Maps a manifest path to its file: a path with "res/" anywhere in it gains ".qvx", so "a/res/b"
// becomes "a/res/b.qvx" while "a/b" stays. FileOf in the publish code applies the same rule, so
// the two must change together. With an empty root the result is relative, which is how the
// in-memory lookups use it.
fs::path FileOfEntry(const fs::path& root, const std::string& path) {
  return root / (path.find("res/") != std::string::npos ? path + ".qvx" : path);
}

namespace {

// The signed record over `entries`, each file's bytes given by `read`.
bool RecordText(const std::vector<Zarvo::ManifestEntry>& entries,
                const std::function<bool(const std::string& path, std::string& bytes, std::string& error)>& read,
                const std::string& manifest, const std::string& privatePem, uint64_t release, std::string& text,
                std::string& error) {
  Zarvo::ReleaseRecord record;
  record.release = release;
  record.manifestSize = manifest.size();
  record.manifestSha256 = Zarvo::Sha256Of(manifest);
  record.files.reserve(entries.size());
  for (const auto& e : entries) {
    std::string bytes;
    if (!read(e.path, bytes, error)) return false;
    // The record keeps the manifest's path, not the file name, while size and hash are of the
    // bytes in the mapped file. Whoever checks a record has to go through FileOfEntry again.
    record.files.push_back({e.path, bytes.size(), Zarvo::Sha256Of(bytes)});
  }
  return Zarvo::WriteSignedRelease(record, privatePem, text, error);
}

}  // namespace

// The whole text is made before anything is written, so an unreadable file or a failed signing
// leaves the root's earlier vs.release as it was.
bool WriteRelease(const fs::path& root, const std::vector<Zarvo::ManifestEntry>& entries,
                  const std::string& manifest, const std::string& privatePem, uint64_t release,
                  std::string& error) {
  auto read = [&](const std::string& path, std::string& bytes, std::string& why) {
    if (ReadWhole(FileOfEntry(root, path), bytes)) return true;
    why = "cannot read " + FileOfEntry(root, path).string();
    return false;
  };
  std::string text;
  if (!RecordText(entries, read, manifest, privatePem, release, text, error)) return false;
  if (!WriteWhole(root / "vs.release", text)) {
    error = "cannot write " + (root / "vs.release").string();
    return false;
  }
  return true;
}

bool MakeReleaseText(const std::map<std::string, std::string>& files, const std::vector<Zarvo::ManifestEntry>& entries,
                     const std::string& manifest, const std::string& privatePem, uint64_t release, std::string& text,
                     std::string& error) {
  auto read = [&](const std::string& path, std::string& bytes, std::string& why) {
    // The map's keys are relative paths with forward slashes; generic_string gives that form on
    // any platform.
    const auto it = files.find(FileOfEntry(fs::path(), path).generic_string());
    if (it == files.end()) {
      why = "the release has no file for " + path;
      return false;
    }
    bytes = it->second;
    return true;
  };
  return RecordText(entries, read, manifest, privatePem, release, text, error);
}

// Accepts plain decimal digits only: empty text, "+5", "12x", "0" and a number too big for 64 bits
// all return false. After a false, `out` may still have changed ("12x" leaves 12), so use it only
// on true.
bool ParseReleaseNumber(const std::string& text, uint64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= 1;
}

bool SignRelease(std::map<std::string, std::string>& files, const std::string& privatePem, uint64_t release,
                 std::string& error) {
  const auto manifest = files.find("vs.bytes");
  const auto appVersion = files.find("app_version.txt");
  if (manifest == files.end() || appVersion == files.end()) {
    error = "the release has no vs.bytes or app_version.txt";
    return false;
  }
  const auto entries = Zarvo::ReadManifest(manifest->second);
  if (!entries.ok) {
    error = "vs.bytes: " + entries.error;
    return false;
  }
  // All three results are made in locals first and stored together below, so a failure leaves
  // `files` without a half-signed mix of old and new.
  std::string manifestSignature, appSignature, record;
  if (!Zarvo::SignBytes(privatePem, manifest->second, manifestSignature, error) ||
      !Zarvo::SignBytes(privatePem, appVersion->second, appSignature, error) ||
      !MakeReleaseText(files, entries.entries, manifest->second, privatePem, release, record, error)) {
    return false;
  }
  files["vs.bytes.sig"] = std::move(manifestSignature);
  files["app_version.txt.sig"] = std::move(appSignature);
  files["vs.release"] = std::move(record);
  return true;
}

// Reads the number without checking the signature, so it serves for choosing the next number, not
// as proof of who signed. Text that does not parse gives 0, which callers treat as no signed
// release; real numbers start at 1.
uint64_t ReleaseNumberOf(const std::string& recordText) {
  // The signature line, when there is one, is the last; the body is every line before it.
  std::string_view body = recordText;
  std::string_view lines = body;
  if (lines.ends_with('\n')) lines.remove_suffix(1);
  // For "a\nb\nsignature x\n" the final newline is dropped from `lines`, the last line starts at
  // 4, and the body becomes "a\nb\n", its own newline kept. Without a signature line the body
  // stays the full text.
  const size_t lastStart = lines.rfind('\n') == std::string_view::npos ? 0 : lines.rfind('\n') + 1;
  if (lines.substr(lastStart).starts_with("signature ")) body = body.substr(0, lastStart);
  const auto read = Zarvo::ParseReleaseBody(body);
  return read.ok ? read.record.release : 0;
}

}  // namespace pack

namespace {

// zarvo-pack release ROOT --key KEY.pem --release N: writes ROOT/vs.release over ROOT's
// vs.bytes and files (a root changed by hand). Returns the exit code.
int WriteFor(const std::string& root, const std::string& keyFile, const std::string& number) {
  uint64_t release = 0;
  if (!pack::ParseReleaseNumber(number, release)) {
    std::cerr << "zarvo-pack release: --release takes a whole number of at least 1\n";
    return 2;
  }
  std::string manifest, pem, error;
  if (!pack::ReadWhole(fs::path(root) / "vs.bytes", manifest) || !pack::ReadWhole(keyFile, pem)) {
    std::cerr << "zarvo-pack release: cannot read " << root << "/vs.bytes or the key " << keyFile << "\n";
    return 1;
  }
  const auto entries = Zarvo::ReadManifest(manifest);
  if (!entries.ok) {
    std::cerr << "zarvo-pack release: vs.bytes: " << entries.error << "\n";
    return 1;
  }
  if (!pack::WriteRelease(root, entries.entries, manifest, pem, release, error)) {
    std::cerr << "zarvo-pack release: " << error << "\n";
    return 1;
  }
  // app_version.txt is signed beside it: hosts act on it before the release is checked.
  std::string appVersion, signature;
  // A root without app_version.txt is accepted and skips this step. By now vs.release is already
  // written, so a failure here returns 1 with the new record in place.
  if (pack::ReadWhole(fs::path(root) / "app_version.txt", appVersion) &&
      (!Zarvo::SignBytes(pem, appVersion, signature, error) ||
       !pack::WriteWhole(fs::path(root) / "app_version.txt.sig", signature))) {
    // `error` is still empty when the signing worked but the file could not be written.
    std::cerr << "zarvo-pack release: cannot sign " << root << "/app_version.txt" << (error.empty() ? "" : ": " + error)
              << "\n";
    return 1;
  }
  std::cout << root << ": release " << release << " written, " << entries.entries.size() << " files\n";
  return 0;
}

struct {
  std::string root, key, privateKey, number;
} a;

// Which options go together is left to RunRelease, since checking and writing need different ones.
void DefineRelease(pack::Options& o) {
  o.Positional("ROOT", &a.root, "the content root");
  o.Text("--public-key", &a.key, "check ROOT/vs.release with this public key (a file, or 64 hex digits)");
  o.Text("--key", &a.privateKey, "write ROOT/vs.release and ROOT/app_version.txt.sig anew, signed with this private "
         "key (KEY.pem)");
  o.Text("--release", &a.number, "the release number to write (with --key; 1 or more, higher than the last)");
}

// zarvo-pack release ROOT --public-key KEY: checks ROOT/vs.release against ROOT's files.
int RunRelease() {
  const std::string &root = a.root, &key = a.key, &privateKey = a.privateKey, &number = a.number;
  // An empty string means the option was not given. Writing needs --key and --release without
  // --public-key, checking needs --public-key alone; a mix or half a pair, such as --key without
  // --release, ends with code 2.
  if (!root.empty() && !privateKey.empty() && !number.empty() && key.empty()) return WriteFor(root, privateKey, number);
  if (root.empty() || key.empty() || !privateKey.empty() || !number.empty()) {
    std::cerr << "zarvo-pack release: ROOT with --public-key KEY (check), or with --key KEY.pem --release N (write)\n";
    return 2;
  }
  std::string record, manifest, publicKey;
  if (!pack::ReadWhole(fs::path(root) / "vs.release", record) ||
      !pack::ReadWhole(fs::path(root) / "vs.bytes", manifest)) {
    std::cerr << "zarvo-pack release: " << root << " has no vs.release or vs.bytes\n";
    return 1;
  }
  // The argument is tried as a file first, and its own text is the key only when that read fails.
  if (!pack::ReadWhole(key, publicKey)) publicKey = key;  // a file, or the 64 hex digits
  const auto read = Zarvo::ReadSignedRelease(record, publicKey);
  if (!read.ok) {
    std::cerr << "zarvo-pack release: " << read.error << "\n";
    return 1;
  }
  const auto entries = Zarvo::ReadManifest(manifest);
  std::string error;
  // From here an empty `error` means all is well so far. The manifest must be the signed one
  // before its entries are compared with the record. The last condition's branch is empty because
  // MatchesManifest fills `error` itself.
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
      // The first bad file ends the loop, and its message also keeps the app_version.txt check
      // below from running.
      if (!error.empty()) break;
    }
  }
  // app_version.txt: hosts offer the package it names only with its signature.
  std::string appVersion, appSignature, why;
  // A missing app_version.txt passes. With a signature file the text must verify; without one it
  // passes only if it holds no '|', so "3" is accepted and "3|x" is not.
  if (error.empty() && pack::ReadWhole(fs::path(root) / "app_version.txt", appVersion)) {
    if (pack::ReadWhole(fs::path(root) / "app_version.txt.sig", appSignature)) {
      if (!Zarvo::VerifySignature(publicKey, appVersion, appSignature, why)) error = "app_version.txt.sig: " + why;
    } else if (appVersion.find('|') != std::string::npos) {
      error = "app_version.txt names a package but has no app_version.txt.sig: hosts would offer no update";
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

ZARVO_PACK_VERB(release,
                "check ROOT/vs.release (its signature, vs.bytes, the SHA-256 of every file) and "
                "ROOT/app_version.txt.sig, or write them anew for a root changed by hand",
                DefineRelease, RunRelease);
