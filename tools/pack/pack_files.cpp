/*
 * Reads and writes whole files as byte strings, turning stream exceptions and detailed write
 * errors into a plain false, so callers word their own messages.
 */
#include "pack_files.h"

#include <fstream>
#include <iterator>

#include "platform/engine/atomic_file.h"

namespace pack {

bool ReadWhole(const std::filesystem::path& path, std::string& out) {
  // A folder opens as a stream and then throws on the first read.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The old content of out is replaced, and an empty file gives an empty string and true.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteWhole(const std::filesystem::path& path, const std::string& bytes, FileMode mode) {
  eng::AtomicWrite how;
  how.mode = mode == FileMode::Private ? 0600 : 0644;
  std::string error;
  return eng::WriteFileAtomic(path.string(), bytes.data(), bytes.size(), how, error);
}

}  // namespace pack
