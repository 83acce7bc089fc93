/*
 * Replaces a file in two steps: write and sync a temporary file beside it, then rename that over
 * the target and sync the folder. The temporary name passed between the halves doubles as the
 * success sign, empty meaning failure. On each failure the error text is built before any cleanup,
 * because closing or removing a file may change errno.
 */
#include "platform/engine/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace eng {

namespace {

// Together with the process id this keeps concurrent writes in one process, even of the same path,
// on separate temporary files.
std::atomic<uint64_t> g_tempSeq{0};

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

void Reach(const AtomicWrite& how, WriteStage stage) {
  if (how.onStage) how.onStage(stage);
}

}  // namespace

std::string WriteTempFile(const std::string& path, const void* data, size_t size, const AtomicWrite& how,
                          std::string& error) {
  std::error_code ec;
  const std::filesystem::path target(path);
  // The error is ignored here because a missing folder makes the open below fail, which is
  // reported.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  // The process id in the name tells this run's writes from those an earlier, killed run left.
  const std::string temp = path + TempFileMark + std::to_string(getpid()) + "-" + std::to_string(++g_tempSeq);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, how.mode);
  if (fd < 0) {
    error = ErrnoText("cannot create the file");
    return {};
  }
  const char* at = static_cast<const char*>(data);
  size_t left = size;
  // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on from
  // where it stopped. An empty file skips it.
  while (left > 0) {
    // Only the first write is halved: 7 bytes go as 3 and then 4. A single byte cannot be split.
    const size_t chunk = how.splitWrite && left == size && size > 1 ? size / 2 : left;
    const ssize_t n = ::write(fd, at, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = ErrnoText("cannot write");
      ::close(fd);
      RemoveQuietly(temp);
      return {};
    }
    at += n;
    left -= size_t(n);
    if (how.splitWrite && left > 0) Reach(how, WriteStage::PartlyWritten);
  }
  Reach(how, WriteStage::TempWritten);
  // Renamed without a sync, the name could reach the disk before the bytes do: after a power
  // loss the target would have the right name and the wrong content.
  if (::fsync(fd) != 0) {
    error = ErrnoText("cannot sync");
    ::close(fd);
    RemoveQuietly(temp);
    return {};
  }
  if (::close(fd) != 0) {
    error = ErrnoText("cannot close");
    RemoveQuietly(temp);
    return {};
  }
  Reach(how, WriteStage::TempSynced);
  return temp;
}

bool RenameTempFile(const std::string& temp, const std::string& path, const AtomicWrite& how, std::string& error) {
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = ErrnoText("cannot rename into place");
    RemoveQuietly(temp);
    return false;
  }
  Reach(how, WriteStage::Renamed);
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already happened, so a folder that cannot be opened or synced does not turn the
  // result into a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, const AtomicWrite& how,
                     std::string& error) {
  const std::string temp = WriteTempFile(path, data, size, how, error);
  return !temp.empty() && RenameTempFile(temp, path, how, error);
}

}  // namespace eng
