#include "base/loom.h"

#include <chrono>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/thread_pool.h"
#include "platform/engine/time.h"

namespace Zarvo {

void Loom::Initialize() {
  if (initialized) return;
  initialized = true;
  auto* object = eng::SceneObject::Create("Loom");
  object->set_listing(eng::SceneListing::Unlisted);
  _current = object->AddComponent<Loom>();
  object->KeepAcrossScenes();
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    eng::Engine::AddResetHook([] {
      _current = nullptr;
      initialized = false;
      maxThreads = 8;
      hooked = false;
      {
        std::lock_guard guard(_actionsLock);
        _actions.clear();
        _actionCount = 0;
      }
      std::lock_guard guard(_delayedLock);
      _delayed.clear();
      _delayedCount = 0;
    });
  }
}

// Main thread (it may create the queue); other threads only queue into an existing one.
Loom* Loom::Current() {
  Initialize();
  return _current.load();
}

void Loom::OnCreate() {
  _current = this;
  initialized = true;
}

void Loom::OnDisable() {
  Loom* self = this;
  _current.compare_exchange_strong(self, nullptr);
}

void Loom::QueueOnMainThread(Action action) { QueueOnMainThread(std::move(action), {}, 0); }

void Loom::QueueOnMainThread(Action action, std::any param) {
  QueueOnMainThread(std::move(action), std::move(param), 0);
}

void Loom::QueueOnMainThread(Action action, std::any param, float time) {
  if (!initialized && eng::IsMainThread()) Initialize();
  // The app is ending (or never made its queue): the item has nobody to run it.
  if (!_current.load()) return;
  if (time == 0) {
    std::lock_guard guard(_actionsLock);
    _actions.push_back({std::move(action), std::move(param)});
    _actionCount = _actions.size();
  } else {
    std::lock_guard guard(_delayedLock);
    _delayed.push_back({eng::Time::time() + time, std::move(action), std::move(param), ++_seq});
    _delayedCount = _delayed.size();
  }
}

void Loom::RunAsync(std::function<void()> a) {
  Initialize();
  while (numThreads.load() >= maxThreads) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ++numThreads;
  eng::ThreadPool::Submit([a = std::move(a)] { RunAction(a); });
}

namespace {
void ReportWorkerFailure(const std::string& message) {
  if (Loom::onWorkerFailure) Loom::onWorkerFailure(message);
  else eng::Log::Warning("worker job failed: " + message);
}
}  // namespace

void Loom::RunAction(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    // Reports are posted from the main thread; carry the message there.
    std::string message = e.what();
    QueueOnMainThread([message] { ReportWorkerFailure(message); });
  } catch (...) {
    QueueOnMainThread([] { ReportWorkerFailure("worker job failed"); });
  }
  --numThreads;
}

void Loom::OnFrame() {
  if (_actionCount.load() > 0) {
    {
      std::lock_guard guard(_actionsLock);
      _currentActions.clear();
      _currentActions.swap(_actions);
      _actionCount = 0;
    }
    for (size_t i = 0; i < _currentActions.size(); ++i) {
      try {
        _currentActions[i].action(_currentActions[i].param);
      } catch (...) {
        // The error goes on to the engine log; the rest of the batch stays queued, ahead of
        // anything queued since, and runs at the next drain. Nothing queued is lost.
        std::lock_guard guard(_actionsLock);
        _actions.insert(_actions.begin(), std::make_move_iterator(_currentActions.begin() + i + 1),
                        std::make_move_iterator(_currentActions.end()));
        _actionCount = _actions.size();
        _currentActions.clear();
        throw;
      }
    }
    _currentActions.clear();
  }
  if (_delayedCount.load() > 0) {
    const float now = eng::Time::time();
    {
      std::lock_guard guard(_delayedLock);
      _currentDelayed.clear();
      for (auto it = _delayed.begin(); it != _delayed.end();) {
        if (it->time <= now) {
          _currentDelayed.push_back(std::move(*it));
          it = _delayed.erase(it);
        } else {
          ++it;
        }
      }
      _delayedCount = _delayed.size();
    }
    for (size_t i = 0; i < _currentDelayed.size(); ++i) {
      try {
        _currentDelayed[i].action(_currentDelayed[i].param);
      } catch (...) {
        std::lock_guard guard(_delayedLock);
        _delayed.insert(_delayed.begin(), std::make_move_iterator(_currentDelayed.begin() + i + 1),
                        std::make_move_iterator(_currentDelayed.end()));
        _delayedCount = _delayed.size();
        _currentDelayed.clear();
        throw;
      }
    }
    _currentDelayed.clear();
  }
}

size_t Loom::pendingCount() {
  std::lock_guard guard(_actionsLock);
  return _actions.size();
}

size_t Loom::delayedCount() {
  std::lock_guard guard(_delayedLock);
  return _delayed.size();
}

}  // namespace Zarvo
