// EngineTest: a fresh engine per test, with a manual clock, an empty built-in assets folder and
// an empty data folder under a temporary directory, and the engine log captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace zarvo::test {

struct LogLine {
  std::string text;
  std::string stack;
  eng::LogType type;
};

// A temporary folder removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return _path; }
  std::string str() const { return _path.string(); }

 private:
  std::filesystem::path _path;
};

// Writes `bytes` to `path`, making parent folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `frames` frames of `delta` seconds each.
  void Step(int frames = 1, float delta = 1.0f / 60.0f);
  // Runs frames of `delta` until `done()` holds or `maxFrames` ran; returns done().
  // For waits on real I/O (loopback servers, worker threads) it sleeps a little per frame.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 3000, float delta = 1.0f / 60.0f);

  // Log lines captured since SetUp (any thread).
  std::vector<LogLine> logs() const;
  // True when a captured line of `type` contains `part`.
  bool Logged(eng::LogType type, std::string_view part) const;

  std::filesystem::path assets() const { return _root.path() / "assets"; }
  std::filesystem::path data() const { return _root.path() / "data"; }

  // Options used by SetUp; a test may change them before calling RestartEngine.
  eng::EngineOptions options;
  void RestartEngine();

 private:
  TempDir _root;
  mutable std::mutex _lock;
  std::vector<LogLine> _logs;
  int _listener = 0;
};

}  // namespace zarvo::test
