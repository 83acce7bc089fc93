#include "log/logger.h"

#include <vector>

#include "host/global.h"
#include "host/loom.h"
#include "host/settings.h"
#include "net/http_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/main_thread.h"
#include "version/version_manager.h"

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
  return VersionManager::HasInstance() ? VersionManager::Inst().resVersion : std::string();
}

}  // namespace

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
  if (eng::IsMainThread() && t_posting == 0) {
    Post(error, time);
    return;
  }
  auto carry = [error, time] { Logger::Inst().Post(error, time); };
  if (Loom::initialized) Loom::QueueOnMainThread(std::function<void()>(carry));
  else eng::Engine::PostToMainThread(carry);
}

LogObject Logger::MakeReport(const std::string& error, std::string time) const {
  LogObject record;
  record.time = std::move(time);
  // Masked before it is cut: a secret across the cut must not leave half of itself.
  record.msg = eng::Log::Bounded(MaskSecrets(error), MaxMessageBytes);
  record.uid = eng::Log::Bounded(uid, MaxUidBytes);
  record.version = eng::Application::version();
  record.resVersion = eng::Log::Bounded(ResourceVersion(), 1024);
  return record;
}

// Main thread only.
void Logger::Post(const std::string& error, const std::string& time) {
  const LogObject record = MakeReport(error, time);
  if (Global::LogUrl.empty()) {
    // Kept on this machine at least (a warning is never reported itself).
    eng::Log::Warning("error report not sent (no report address): " + record.msg);
    return;
  }
  const std::string body = record.ToJson();
  ++_posted;
  ++t_posting;
  // The HTTP layer's own tries; no completion callback, the response is not looked at.
  HttpManager::Post(Global::LogUrl, body);
  --t_posting;
}

}  // namespace Zarvo
