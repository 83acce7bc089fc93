// Logger: error reports to the collection server.
//
// The log hook (LogHandler) listens to both events of the engine log and reports every distinct
// message of type Error, Assert or Exception once per run; explicit reports (ReportError) are
// never de-duplicated. A report is a LogObject posted as JSON to Global::LogUrl. Reports raised
// on other threads are carried to the main thread (through Loom) and posted there; the record is
// completed on the main thread, where uid and the resource version live. A report never carries
// a secret setting's value: one that appears in the text is masked.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/singleton.h"
#include "log/log_object.h"
#include "platform/engine/log.h"

namespace Zarvo {

class Logger : public Singleton<Logger> {
 public:
  static constexpr const char* FullName = "Zarvo.Logger";
  // A report's message is cut to this many bytes, its uid to MaxUidBytes (eng::Log::Bounded),
  // so the body of one report stays below about 100 KiB whatever the error or the scripts give.
  static constexpr size_t MaxMessageBytes = 32 * 1024;
  static constexpr size_t MaxUidBytes = 256;
  // The player's id, set by the game scripts; empty until they set it. Main thread only.
  std::string uid;
  // Where reports take the resource version from (the version check's, set by the app's
  // start-up); unset, reports carry an empty one. Main thread only.
  static inline std::function<std::string()> resourceVersion;

  ~Logger();

  // Attaches LogHandler to the engine log's main-thread and every-thread events (once).
  void Init();
  // The log hook. Any thread.
  void LogHandler(const std::string& logString, const std::string& stackTrace, eng::LogType type);
  // Posts one report of `error`. Any thread: off the main thread the report is queued for the
  // main thread and posted in a following frame.
  void ReportError(const std::string& error);

  // The report record for `error` as the main thread would post it now (time = now).
  LogObject MakeReport(const std::string& error, std::string time = LogObject::Now(), long long when = 0) const;

  // Sends the reports queued in the data folder by earlier runs (once; Init calls it).
  void SendQueued();
  // The reports queued now (file paths, oldest first).
  static std::vector<std::string> Queued();

  static constexpr int kBurst = 5;
  static constexpr double kWindowSeconds = 60;
  static constexpr size_t kQueued = 64;
  // The session id of this run.
  static const std::string& Session();

  // Reports posted so far in this run (for inspection).
  int reportsPosted() const { return _posted; }

 private:
  void Post(const std::string& error, const std::string& time, long long when);
  void Send(const std::string& body, const std::string& queuedFile);
  static void Queue(const std::string& body);
  struct Burst {
    double start = 0;
    int count = 0, held = 0;
  };
  std::unordered_map<std::string, Burst> _bursts;  // main thread only
  bool _sentQueued = false;

  std::mutex _tempLock;                  // guards _temp
  std::unordered_set<std::string> _temp;  // messages the hook has reported; never cleared
  int _mainListener = 0;
  int _threadListener = 0;
  int _posted = 0;  // main thread only
};

}  // namespace Zarvo
