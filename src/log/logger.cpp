#include "log/logger.h"

#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "base/global.h"
#include "base/loom.h"
#include "base/settings.h"
#include "net/http_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/main_thread.h"

namespace Zarvo {
namespace {

// Posting a report may itself write errors to the log (the HTTP layer); such a report is
// queued instead of posted inside the post that caused it.
thread_local int t_posting = 0;

// Secrets shorter than this are not masked: masking "1" would mangle every report.
constexpr size_t kMinMaskedSecret = 4;

std::string MaskSecrets(std::string text) {
  for (const auto& secret : Settings::SecretValues()) {
    if (secret.size() < kMinMaskedSecret) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

// The resource version of the version check; empty until "version.txt" has been read.
std::string ResourceVersion() {
  return Logger::resourceVersion ? Logger::resourceVersion() : std::string();
}

std::string Hex16() {
  std::random_device device;
  std::mt19937_64 pick((uint64_t(device()) << 32) ^ device() ^
                       uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(pick()));
  return text;
}

struct System {
  std::string device, os;
};

const System& ThisSystem() {
  static const System system = [] {
    System s{"desktop", "unknown"};
    utsname u{};
    if (uname(&u) == 0) {
      s.device = std::string("desktop (") + u.machine + ")";
      s.os = std::string(u.sysname) + " " + u.release;
    }
    return s;
  }();
  return system;
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string QueueFolder() { return Global::LocalRoot.empty() ? std::string() : Global::LocalRoot + ".reports/"; }

}  // namespace

const std::string& Logger::Session() {
  static const std::string id = Hex16();
  return id;
}

Logger::~Logger() {
  if (_mainListener) eng::Log::RemoveListener(_mainListener);
  if (_threadListener) eng::Log::RemoveListener(_threadListener);
}

void Logger::Init() {
  if (_mainListener) return;
  auto hook = [this](const std::string& text, const std::string& stack, eng::LogType type) {
    LogHandler(text, stack, type);
  };
  _mainListener = eng::Log::AddMainThreadListener(hook);
  _threadListener = eng::Log::AddThreadedListener(hook);
  SendQueued();
}

std::vector<std::string> Logger::Queued() {
  std::vector<std::string> files;
  const std::string folder = QueueFolder();
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return files;
  for (const auto& f : std::filesystem::directory_iterator(folder, ec))
    if (f.is_regular_file() && f.path().extension() == ".json") files.push_back(f.path().string());
  std::sort(files.begin(), files.end());  // named by time: oldest first
  return files;
}

void Logger::Queue(const std::string& body) {
  const std::string folder = QueueFolder();
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto files = Queued();
  // Bounded: the oldest go first.
  while (files.size() >= kQueued) {
    std::filesystem::remove(files.front(), ec);
    files.erase(files.begin());
  }
  static int seq = 0;
  char name[64];
  std::snprintf(name, sizeof name, "%020lld-%06d.json",
                static_cast<long long>(std::chrono::system_clock::now().time_since_epoch().count()), ++seq % 1000000);
  const std::string file = folder + name, tmp = file + ".part";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << body;
    if (!out) return;
  }
  std::filesystem::rename(tmp, file, ec);
}

void Logger::SendQueued() {
  if (_sentQueued || Global::LogUrl.empty()) return;
  _sentQueued = true;
  for (const auto& file : Queued()) {
    std::ifstream in(file, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Send(body, file);
  }
}

// Main thread only.
void Logger::Send(const std::string& body, const std::string& queuedFile) {
  ++_posted;
  ++t_posting;
  HttpManager::Post(Global::LogUrl, body, [body, queuedFile](const std::shared_ptr<HttpResponse>& response) {
    const int code = response ? std::atoi(response->code.c_str()) : 0;
    const bool delivered = response && (response->IsSuccess() || (code >= 200 && code < 500));
    std::error_code ec;
    if (delivered) {
      if (!queuedFile.empty()) std::filesystem::remove(queuedFile, ec);  // sent at last
    } else if (queuedFile.empty()) {
      Queue(body);  // kept for the next start
    }
  }, ResponseType::Text);
  --t_posting;
}

void Logger::LogHandler(const std::string& logString, const std::string& stackTrace, eng::LogType type) {
  if (type == eng::LogType::Warning || type == eng::LogType::Log) return;
  if (logString.find("CRC Mismatch") != std::string::npos) return;
  {
    // The test and the insertion are one step: two threads logging the same message report once.
    std::lock_guard guard(_tempLock);
    if (!_temp.insert(logString).second) return;
  }
  std::string text;
  text.reserve(logString.size() + stackTrace.size() + 20);
  text.append("[").append(eng::LogTypeName(type)).append("]");
  text.append(logString).append("\n[Stack]").append(stackTrace);
  ReportError(text);
}

void Logger::ReportError(const std::string& error) {
  std::string time = LogObject::Now();
  const long long when = static_cast<long long>(std::time(nullptr));
  if (eng::IsMainThread() && t_posting == 0) {
    Post(error, time, when);
    return;
  }
  auto carry = [error, time, when] { Logger::Inst().Post(error, time, when); };
  if (Loom::initialized) Loom::QueueOnMainThread(std::function<void()>(carry));
  else eng::Engine::PostToMainThread(carry);
}

LogObject Logger::MakeReport(const std::string& error, std::string time, long long when) const {
  LogObject record;
  record.time = std::move(time);
  record.SetMoment(when ? when : static_cast<long long>(std::time(nullptr)));
  record.session = Session();
  record.device = ThisSystem().device;
  record.os = ThisSystem().os;
  // Masked before it is cut: a secret across the cut must not leave half of itself.
  record.msg = eng::Log::Bounded(MaskSecrets(error), MaxMessageBytes);
  record.uid = eng::Log::Bounded(uid, MaxUidBytes);
  record.version = eng::Application::version();
  record.resVersion = eng::Log::Bounded(ResourceVersion(), 1024);
  return record;
}

// Main thread only.
void Logger::Post(const std::string& error, const std::string& time, long long when) {
  LogObject record = MakeReport(error, time, when);
  // Repeats of one text are held back beyond a burst per window.
  const double now = Seconds();
  Burst& burst = _bursts[error];
  if (burst.count == 0 || now - burst.start >= kWindowSeconds) {
    if (burst.held > 0) record.repeats = std::to_string(burst.held);
    burst = Burst{now, 0, 0};
  }
  if (++burst.count > kBurst) {
    ++burst.held;
    return;
  }
  if (Global::LogUrl.empty()) {
    // Kept on this machine at least (a warning is never reported itself).
    eng::Log::Warning("error report not sent (no report address): " + record.msg);
    return;
  }
  SendQueued();
  // The HTTP layer's own tries; a report it cannot deliver is queued for the next start.
  Send(record.ToJson(), "");
}

}  // namespace Zarvo
