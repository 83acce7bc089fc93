// Crash points: named places on the cache's write paths where a crash test has the process
// kill itself (SIGKILL, as the system kills an app that is swapped out or out of battery).
//
// Only for tests, and armed twice over so that no normal run can reach one by accident:
// - the build option ZARVO_CRASH_POINTS (off: every call compiles to nothing), and
// - the environment variable ZARVO_CRASH_POINT, which names exactly one point; it is read only
//   from the environment, never from a settings file shipped with the app. A name that is not
//   a crash point is refused with a warning and nothing is armed.
//
// The value is "<point>" or "<point>@<file>": with a file, the point fires only for a write of
// a path that ends in "/<file>" (for example "temp-written@res/js/core.qvx").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Zarvo::CrashPoint {

// The steps of a content update (the version check).
inline constexpr const char* UpdateStarted = "update-started";
inline constexpr const char* BackupRestored = "backup-restored";
inline constexpr const char* BackupWritten = "backup-written";
inline constexpr const char* RemovalStarted = "removal-started";
inline constexpr const char* FilesRemoved = "files-removed";
inline constexpr const char* BackupRemoved = "backup-removed";
// The steps of one atomic file write (cache saves and the check's own writes).
inline constexpr const char* PartlyWritten = "partly-written";  // half the bytes are written
inline constexpr const char* TempWritten = "temp-written";  // the temporary file holds all bytes
inline constexpr const char* TempSynced = "temp-synced";    // ... and is on the disk
inline constexpr const char* Renamed = "renamed";           // renamed into place, folder not synced

// Every name above, in the order an update reaches them.
const std::vector<std::string>& Names();

// Whether a point is armed at all (a cheap test before work done only for crash tests).
bool Armed();

// Kills the process when `name` (for `path`, when the armed value names a file) is the armed
// point. Any thread. A step point waits first until the cache saves already started have
// landed, the latest and so the hardest moment for the step; a point inside a save does not.
enum class WaitForSaves { No, Yes };
void Reach(const char* name, std::string_view path = {}, WaitForSaves wait = WaitForSaves::No);

}  // namespace Zarvo::CrashPoint
