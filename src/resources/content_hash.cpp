/*
 * Compares content with the digests and sizes of a release and remembers which cached copies have
 * already passed. Use fills the expected table from the record, then the verified table from the
 * state file; Check and CheckDigest answer from the first, IsVerified from the second.
 * MarkVerified adds to the second and appends to the file, which the next Use reads back. HashFile
 * touches none of this state.
 */
#include "resources/content_hash.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/engine/log.h"
#include "resources/file_utils.h"

namespace Zarvo {

namespace {

// The verified state is read only up to this size; a larger file is garbage and starts anew.
constexpr size_t kMaxStateBytes = 64u << 20;

// Fails for a missing file and for anything but a regular file, leaving the outputs untouched. The
// time is folded into one number: 2 s and 5 ns give 2000000005.
bool StatOf(const std::string& file, uint64_t& size, int64_t& mtimeNs) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = uint64_t(st.st_size);
  mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// The path comes last because it may contain spaces: the reader takes the rest of the line as the
// path.
std::string StateLine(const std::string& path, const Sha256& digest, uint64_t size, int64_t mtimeNs) {
  return HexOf(digest) + " " + std::to_string(size) + " " + std::to_string(mtimeNs) + " " + path + "\n";
}

}  // namespace

ContentHash& ContentHash::Inst() {
  static ContentHash inst;
  return inst;
}

bool ContentHash::IsVersionFile(const std::string& path) {
  return path == "app_version.txt" || path == "app_version.txt.sig" || path == "version.txt" ||
         path == "vs.bytes" || path == "vs.bytes.sig" || path == "vs.release";
}

void ContentHash::Clear() {
  _active = false;
  _release = 0;
  _expected.clear();
  _verified.clear();
  _root.clear();
}

void ContentHash::Use(const ReleaseRecord& record, const std::string& localRoot) {
  // Entries of an earlier release must not survive. The early returns below then leave the release
  // active with nothing verified, so cached copies are merely hashed again.
  Clear();
  _active = true;
  _release = record.release;
  _root = localRoot;
  _expected.reserve(record.files.size());
  for (const auto& f : record.files) _expected.emplace(f.path, Expected{f.sha256, f.size});

  // Joined without a separator, so localRoot has to end with one.
  const std::string stateFile = _root + StateFile;
  std::vector<uint8_t> bytes;
  struct stat st {};
  if (::stat(stateFile.c_str(), &st) != 0) return;
  if (size_t(st.st_size) > kMaxStateBytes || !FileUtils::ReadAllBytes(stateFile, bytes)) {
    FileUtils::DeleteFile(stateFile);
    return;
  }
  // "digest size mtime path" lines; a later line for a path wins. Only lines that carry the
  // release's digest are kept.
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t lines = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) break;  // a line cut by a kill
    std::string line(text.substr(0, nl));
    text.remove_prefix(nl + 1);
    ++lines;
    std::istringstream in(line);
    std::string hex, path;
    uint64_t size = 0;
    int64_t mtime = 0;
    // get() takes just the one separating space, so getline keeps the path exactly as written. A
    // malformed line is skipped but already counted, which forces the rewrite below.
    if (!(in >> hex >> size >> mtime) || in.get() != ' ' || !std::getline(in, path)) continue;
    const auto it = _expected.find(path);
    if (it == _expected.end() || HexOf(it->second.sha256) != hex || it->second.size != size) {
      // The later line wins here too: an earlier good entry for this path is dropped.
      _verified.erase(path);
      continue;
    }
    _verified[path] = Seen{size, mtime};
  }
  // More lines than entries means some were superseded or dropped. Five lines, two of them for one
  // path, leave four entries, and the file is rewritten with four lines.
  if (lines != _verified.size()) {
    std::string kept;
    for (const auto& [path, seen] : _verified) kept += StateLine(path, _expected[path].sha256, seen.size, seen.mtimeNs);
    // If the rewrite fails the old file goes too; this run keeps its entries in memory and the
    // next start begins without any.
    if (!FileUtils::WriteFileAtomic(stateFile, kept.data(), kept.size())) FileUtils::DeleteFile(stateFile);
  }
}

ContentHash::Verdict ContentHash::CheckDigest(const std::string& path, const Sha256& digest, uint64_t size) const {
  if (!_active || IsVersionFile(path)) return Verdict::NotChecked;
  const auto it = _expected.find(path);
  if (it == _expected.end()) return Verdict::Unlisted;
  return it->second.size == size && it->second.sha256 == digest ? Verdict::Match : Verdict::Mismatch;
}

ContentHash::Verdict ContentHash::Check(const std::string& path, const void* data, size_t size) const {
  if (!_active || IsVersionFile(path)) return Verdict::NotChecked;
  // Looked up before hashing, so an unlisted path does not cost a SHA-256 over its bytes.
  if (_expected.find(path) == _expected.end()) return Verdict::Unlisted;
  return CheckDigest(path, Sha256Of(std::string_view(static_cast<const char*>(data), size)), size);
}

// Compares only size and modification time and never reads the content, which keeps it cheap
// enough to ask on each load.
bool ContentHash::IsVerified(const std::string& path, const std::string& file) const {
  if (!_active || IsVersionFile(path)) return true;
  const auto it = _verified.find(path);
  if (it == _verified.end()) return false;
  uint64_t size = 0;
  int64_t mtime = 0;
  return StatOf(file, size, mtime) && size == it->second.size && mtime == it->second.mtimeNs;
}

// Does not hash: the caller must already have a Match for this very file, as only its size is
// compared here.
void ContentHash::MarkVerified(const std::string& path, const std::string& file) {
  if (!_active || IsVersionFile(path)) return;
  const auto it = _expected.find(path);
  uint64_t size = 0;
  int64_t mtime = 0;
  if (it == _expected.end() || !StatOf(file, size, mtime) || size != it->second.size) return;
  // Entered in memory first, so the copy counts as verified for this run even if the append fails.
  _verified[path] = Seen{size, mtime};
  // Appended: a start reads the last line of each path. A failed write only costs a new hash.
  std::ofstream out(_root + StateFile, std::ios::app | std::ios::binary);
  out << StateLine(path, it->second.sha256, size, mtime);
}

// Reads 64 KiB at a time, so memory use does not grow with the file. The size is the count of
// bytes hashed, and the outputs are meaningful only when the result is true.
bool ContentHash::HashFile(const std::string& file, Sha256& digest, uint64_t& size) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
  std::vector<unsigned char> buffer(1 << 16);
  size = 0;
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f.get())) > 0) {
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1) return false;
    size += n;
  }
  // fread returns 0 at the end and on an error alike; without this test a half-read file would
  // yield the digest of its first part.
  if (std::ferror(f.get())) return false;
  unsigned int len = 0;
  return EVP_DigestFinal_ex(ctx.get(), digest.data(), &len) == 1 && len == digest.size();
}

}  // namespace Zarvo
