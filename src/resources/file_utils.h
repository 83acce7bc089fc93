// FileUtils: the file operations of the resource pipeline.
//
// Cache writes never leave a partly written file: SaveFileLocal writes beside the target and
// renames into place. A save that lands after a later DeleteFile or a later save of the same
// path is dropped, so a delete is never undone by an older write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Zarvo {

class FileUtils {
 public:
  static constexpr const char* FullName = "Zarvo.FileUtils";

  // Removes every "file://" from path, then tests whether a file exists there.
  static bool Exists(const std::string& path);
  // Deletes the file if there is one; errors are swallowed (a file left in place is noted, see
  // IsUndeletable). Any thread; it orders itself after the saves already started for the path.
  static void DeleteFile(const std::string& path);
  // A DeleteFile of path in this run left the file in place (a read-only folder): its content
  // is not to be read as current; loads go past it. A later write of the path clears this.
  static bool IsUndeletable(const std::string& path);
  // Deletes the directory if there is one (with its contents when recursive); errors are
  // swallowed.
  static void DeleteDir(const std::string& path, bool recursive);
  // Saves on a worker (Loom::RunAsync) and returns at once: makes the parent folders, writes a
  // temporary file beside localPath, syncs it and renames it into place (as WriteFileAtomic).
  // onFinish (may be empty) gets true or false on the main thread; a failure is also logged as
  // a warning with its reason. Main thread.
  static void SaveFileLocal(const std::string& localPath, std::vector<uint8_t> bytes,
                            std::function<void(bool)> onFinish = {});

  // Writes bytes to path at once: a temporary file beside it, synced, then renamed into place,
  // so that the path holds either its old content or all of the new. Saves of the path still in
  // flight do not land over it. Any thread. False (with `error`) on failure, nothing left then.
  static bool WriteFileAtomic(const std::string& path, const void* data, size_t size,
                              std::string* error = nullptr);

  // Renames `from` to `to` (same folder or file system), replacing `to`; saves of either path
  // still in flight do not land after it. Needs no free space. Any thread. False (with `error`)
  // on failure.
  static bool MoveFile(const std::string& from, const std::string& to, std::string* error = nullptr);

  // Removes, anywhere under root, the temporary files of writes that an earlier run did not
  // finish (it was killed between writing and renaming). Those of this run stay. Any thread.
  static void RemoveLeftovers(const std::string& root);

  // Reads a whole file; false when it cannot be read.
  static bool ReadAllBytes(const std::string& path, std::vector<uint8_t>& out);

  // A relative url that stays inside the folder it is joined to: not empty, no "..", "."
  // or empty segment reaching out, no leading "/", no backslash, no NUL. `why` gets the reason
  // when it is refused.
  static bool IsSafeRelativePath(std::string_view url, std::string* why = nullptr);

  // Saves started and not yet landed (tests, shutdown).
  static int PendingSaves();
};

}  // namespace Zarvo
