// Atomic file writes: the bytes go to a temporary file beside the target, are synced to the
// disk, and the file is renamed over the target; then the folder is synced so the new name
// lasts. A crash at any point leaves either the old file or the new one, never a torn one (and
// at worst a temporary file, named <path>.part-<process id>-<n>, which a later run may remove).
//
//   std::string error;
//   if (!eng::WriteFileAtomic("out/vs.bytes", bytes.data(), bytes.size(), {}, error)) ...
//
// Any thread; writes of different paths do not meet. A caller that must order its renames
// (one lock around them) uses the two halves, WriteTempFile and RenameTempFile.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace eng {

// The points of a write, in order, for a caller that watches them (crash tests).
enum class WriteStage { PartlyWritten, TempWritten, TempSynced, Renamed };

struct AtomicWrite {
  unsigned mode = 0644;  // the new file's permissions (0600 for a private key)
  // Called at each stage; PartlyWritten only with splitWrite. May end the process.
  std::function<void(WriteStage)> onStage;
  bool splitWrite = false;  // the bytes go in two halves, PartlyWritten between them
};

// Marks the names of temporary files: <path> + TempFileMark + <process id> + "-" + <n>.
inline constexpr const char* TempFileMark = ".part-";

// Writes all of `data` to a new temporary file beside `path` (making its folders) and syncs it.
// Returns the temporary file's name, or empty with `error` set (nothing is left behind).
std::string WriteTempFile(const std::string& path, const void* data, size_t size, const AtomicWrite& how,
                          std::string& error);
// Renames the synced temporary file over `path` and syncs the folder. On failure the temporary
// file is removed and `error` set.
bool RenameTempFile(const std::string& temp, const std::string& path, const AtomicWrite& how, std::string& error);
// Both halves.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size, const AtomicWrite& how,
                     std::string& error);

}  // namespace eng
