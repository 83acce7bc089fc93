// The engine log: typed messages, written from any thread, with two events.
//
// The main-thread event fires for messages written on the main thread; the every-thread event
// fires for every message, on the writer's thread. Listeners must not write to the log while
// they run from the every-thread event on a thread they do not own (no lock is held, but a
// listener that logs recursively will recurse).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace eng {

enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

// (text, stack, type)
using LogListener = std::function<void(const std::string&, const std::string&, LogType)>;

class Log {
 public:
  // Any thread. Writes the line to stderr (and the log file, when one is open), then fires the
  // events. `stack` may be empty.
  // The text and the stack are each cut to MaxTextBytes (at a UTF-8 character boundary, with
  // "… (N more bytes)" appended), so no input can make one line of any size.
  static void Write(LogType type, std::string_view text, std::string_view stack = {});
  static constexpr size_t MaxTextBytes = 16 * 1024;
  // `text` cut to at most `max` bytes as above; unchanged when it fits. Any thread.
  static std::string Bounded(std::string_view text, size_t max);
  static void Info(std::string_view text) { Write(LogType::Log, text); }
  static void Warning(std::string_view text) { Write(LogType::Warning, text); }
  static void Error(std::string_view text) { Write(LogType::Error, text); }
  // An exception caught by the engine: message and the stack where it was caught.
  static void Exception(std::string_view message, std::string_view stack);

  // Listener registration; the id removes it again. Main thread only.
  static int AddMainThreadListener(LogListener listener);
  static int AddThreadedListener(LogListener listener);
  static void RemoveListener(int id);

  // Also write every line to this file (appending). Empty closes it.
  static bool OpenFile(const std::string& path);
  // Lines of these types and above (by severity: Log < Warning < Error) go to stderr. Tests
  // keep stderr quiet with Quiet::Yes.
  enum class Quiet { No, Yes };
  static void set_quiet(Quiet quiet);
  // Lines below this kind (by severity: Log < Warning < Error, Assert and Exception) go neither
  // to stderr nor to the file; listeners still get every line. Default Log: all.
  static void set_threshold(LogType lowest);
  // Each line of the file starts with its UTC time, ISO 8601 with milliseconds
  // ("2026-12-25T18:50:00.123Z [Error] ...").

  // Forgets every listener and closes the file; a fresh process's state.
  static void Reset();
};

// The current call stack as readable text, one frame per line (best effort).
std::string CurrentStack(int skip = 1);

}  // namespace eng
