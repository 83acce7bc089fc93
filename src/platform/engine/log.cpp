/*
 * Writes typed messages to stderr and an optional file, then passes them to registered listeners.
 * One LogState holds the listeners, the file and the filter settings, and its mutex is taken for
 * every access, so messages from several threads do not interleave. Write bounds the text first,
 * prints under the lock, and calls the listeners from a copy after releasing it. CurrentStack
 * touches none of that state; it turns the calling thread's frames into text fit to pass as a
 * stack.
 */
#include "platform/engine/log.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/main_thread.h"

namespace eng {
namespace {

struct Entry {
  int id;
  bool threaded;
  LogListener fn;
};

struct LogState {
  std::mutex lock;  // guards listeners and the file
  std::vector<Entry> listeners;
  int nextId = 1;
  FILE* file = nullptr;
  bool quiet = false;
  int threshold = 0;  // Severity() of the lowest kind written
};

// Ranks kinds for the threshold, since the enum's own values are not in severity order (Error is
// 0, Log is 3). Error, Assert and Exception all rank 2, so as a threshold they are
// interchangeable.
int Severity(LogType type) {
  switch (type) {
    case LogType::Log: return 0;
    case LogType::Warning: return 1;
    default: return 2;
  }
}

// "2026-12-25T18:50:00.123Z"
std::string UtcStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // Taken from the same `now` as the seconds, so both parts belong to one instant; 7 ms prints as
  // ".007Z".
  const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char text[40];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + n, sizeof text - n, ".%03dZ", ms);
  return text;
}

// Built on first use, so code that logs during static initialisation finds it ready.
LogState& State() {
  static LogState state;
  return state;
}

}  // namespace

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

std::string Log::Bounded(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  // text[cut] is in range because the text is longer than max. With max 4, "abc€" (6 bytes) has a
  // continuation byte at 4, so cut steps back to 3 and the result is "abc… (3 more bytes)". The
  // suffix comes on top of max.
  size_t cut = max;
  // Not inside a UTF-8 sequence: back over continuation bytes to the start of the character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\xE2\x80\xA6 (" + std::to_string(text.size() - cut) + " more bytes)";
}

void Log::Write(LogType type, std::string_view fullText, std::string_view fullStack) {
  // Text that fits is not copied here. Empty means "use the original", which is unambiguous
  // because a cut text carries at least its suffix.
  const std::string boundedText = fullText.size() > MaxTextBytes ? Bounded(fullText, MaxTextBytes) : std::string();
  const std::string boundedStack = fullStack.size() > MaxTextBytes ? Bounded(fullStack, MaxTextBytes) : std::string();
  const std::string_view text = boundedText.empty() ? fullText : std::string_view(boundedText);
  const std::string_view stack = boundedStack.empty() ? fullStack : std::string_view(boundedStack);
  auto& s = State();
  std::vector<Entry> targets;
  {
    std::lock_guard guard(s.lock);
    const bool written = Severity(type) >= s.threshold;
    // Quiet silences only plain Log lines, and only on stderr; the file still gets them.
    if (written && (!s.quiet || type != LogType::Log)) {
      // A string_view need not end in a null, so the length goes in as the precision. That must be
      // an int, which the bound above keeps small.
      std::fprintf(stderr, "[%s] %.*s\n", LogTypeName(type), int(text.size()), text.data());
      if (!stack.empty() && type == LogType::Exception)
        std::fprintf(stderr, "%.*s\n", int(stack.size()), stack.data());
    }
    if (s.file && written) {
      std::fprintf(s.file, "%s [%s] %.*s\n", UtcStamp().c_str(), LogTypeName(type), int(text.size()), text.data());
      // The file records the stack of any kind, while stderr shows it for exceptions only.
      if (!stack.empty()) std::fprintf(s.file, "%.*s\n", int(stack.size()), stack.data());
      std::fflush(s.file);
    }
    // The mutex is not recursive, so a listener that logs, or adds or removes a listener, would
    // deadlock under it. Changes made during delivery apply from the next message.
    targets = s.listeners;  // listeners run without the lock held
  }
  const std::string t(text), st(stack);
  const bool onMain = IsMainThread();
  for (auto& e : targets) {
    // Off the main thread, main-thread listeners are skipped for this message; it is not queued
    // for them.
    if (e.threaded || onMain) e.fn(t, st, type);
  }
}

void Log::Exception(std::string_view message, std::string_view stack) {
  Write(LogType::Exception, message, stack);
}

int Log::AddMainThreadListener(LogListener listener) {
  auto& s = State();
  std::lock_guard guard(s.lock);
  s.listeners.push_back({s.nextId, false, std::move(listener)});
  return s.nextId++;
}

int Log::AddThreadedListener(LogListener listener) {
  auto& s = State();
  std::lock_guard guard(s.lock);
  s.listeners.push_back({s.nextId, true, std::move(listener)});
  return s.nextId++;
}

// An unknown id changes nothing. A Write already delivering on another thread holds its own copy,
// so it may still call the listener after this returns.
void Log::RemoveListener(int id) {
  auto& s = State();
  std::lock_guard guard(s.lock);
  std::erase_if(s.listeners, [id](const Entry& e) { return e.id == id; });
}

bool Log::OpenFile(const std::string& path) {
  auto& s = State();
  std::lock_guard guard(s.lock);
  // The old file is closed before the new one is tried, so a failed open leaves no file at all.
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  if (path.empty()) return true;
  s.file = std::fopen(path.c_str(), "a");
  return s.file != nullptr;
}

void Log::set_quiet(Quiet quiet) {
  auto& s = State();
  std::lock_guard guard(s.lock);
  s.quiet = quiet == Quiet::Yes;
}

void Log::set_threshold(LogType lowest) {
  auto& s = State();
  std::lock_guard guard(s.lock);
  s.threshold = Severity(lowest);
}

// nextId keeps counting, so an id from before the reset cannot remove a listener added later.
void Log::Reset() {
  auto& s = State();
  std::lock_guard guard(s.lock);
  s.listeners.clear();
  s.threshold = 0;
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

std::string CurrentStack(int skip) {
  void* frames[48];
  const int n = backtrace(frames, 48);
  // backtrace_symbols allocates one block for the array and its strings, so a single free releases
  // both. If it returns null the loop does not run and the result is empty.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, n), &std::free);
  std::string out;
  // The default skip of 1 leaves out this function's own frame.
  for (int i = skip; i < n && symbols; ++i) {
    std::string line = symbols.get()[i];
    // "binary(mangled+0x12) [0x...]" -> demangle the middle part when possible.
    const auto open = line.find('('), plus = line.find('+', open == std::string::npos ? 0 : open);
    // "app(_Z3foov+0x12) [0x55]" yields "_Z3foov", then "foo()". A name that does not demangle,
    // such as "main", is shown as it is.
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      const std::string mangled = line.substr(open + 1, plus - open - 1);
      int status = 0;
      std::unique_ptr<char, decltype(&std::free)> plain(
          abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
      if (status == 0 && plain) line = plain.get();
      else line = mangled;
    } else if (open != std::string::npos) {
      // "/abs/folder/zarvo-host(+0x8887d) [0x55d1...]": the file's name and offset only.
      const auto slash = line.rfind('/', open);
      line = line.substr(slash == std::string::npos ? 0 : slash + 1);
      const auto addr = line.find(" [0x");
      if (addr != std::string::npos) line.erase(addr);
    }
    out += "  at " + line + "\n";
  }
  return out;
}

}  // namespace eng
