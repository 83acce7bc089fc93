/*
 * Gives tests temporary folders, file helpers and an engine whose frames they run by hand. SetUp
 * creates the folders, fills the options and starts the engine through RestartEngine, which also
 * attaches the log listener. Log lines can come from other threads, so _logs is accessed under
 * _lock.
 */
#include "support/engine_fixture.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "platform/engine/thread_pool.h"

namespace fs = std::filesystem;

namespace zarvo::test {

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    auto p = fs::temp_directory_path() /
             ("zarvo-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    // Returns false when the name is already taken; the loop then tries another random number.
    if (fs::create_directory(p, ec)) {
      _path = p;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(_path, ec);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void EngineTest::SetUp() {
  fs::create_directories(assets());
  fs::create_directories(data());
  options.assetsPath = assets().string();
  options.dataPath = data().string();
  options.window = false;
  RestartEngine();
}

void EngineTest::RestartEngine() {
  // The id 0 means that no listener is attached yet. Lines captured before a restart stay in
  // _logs.
  if (_listener) eng::Log::RemoveListener(_listener);
  eng::Engine::Start(options);
  _listener = eng::Log::AddThreadedListener(
      [this](const std::string& text, const std::string& stack, eng::LogType type) {
        std::lock_guard guard(_lock);
        _logs.push_back({text, stack, type});
      });
}

void EngineTest::TearDown() {
  // Drains the workers first, so that their jobs finish while the engine still exists.
  eng::ThreadPool::Drain();
  eng::Engine::Shutdown();
  eng::ThreadPool::Reset();
  eng::Log::Reset();
  _listener = 0;
}

void EngineTest::Step(int frames, float delta) {
  for (int i = 0; i < frames; ++i) eng::Engine::Frame(delta);
}

// Runs no frame if `done` already holds. It is called more than once per frame, so it should have
// no side effects. The default 3000 frames are 50 seconds of engine time.
bool EngineTest::StepUntil(const std::function<bool()>& done, int maxFrames, float delta) {
  for (int i = 0; i < maxFrames && !done(); ++i) {
    eng::Engine::Frame(delta);
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

std::vector<LogLine> EngineTest::logs() const {
  std::lock_guard guard(_lock);
  return _logs;
}

bool EngineTest::Logged(eng::LogType type, std::string_view part) const {
  std::lock_guard guard(_lock);
  for (auto& l : _logs)
    if (l.type == type && l.text.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace zarvo::test
