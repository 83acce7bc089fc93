#include "base/loom.h"

#include <chrono>
#include <memory>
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
      FreeItems(_actions.exchange(nullptr));
      FreeItems(_carried);
      _carried = nullptr;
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
    QueuedItem* queued = TakeSpare();
    new (queued->storage) NoDelayedQueueItem{std::move(action), std::move(param)};
    QueuedItem* head = _actions.load(std::memory_order_relaxed);
    do {
      queued->next = head;
    } while (!_actions.compare_exchange_weak(head, queued, std::memory_order_release, std::memory_order_relaxed));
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

thread_local Loom::SpareStock Loom::_stock;

void Loom::GiveSpare(QueuedItem* first, QueuedItem* last) {
  first->last = last;
  // Pushed whole; producers only ever take the whole list, so no item is seen twice.
  QueuedItem* head = _spare.load(std::memory_order_relaxed);
  do {
    last->next = head;
  } while (!_spare.compare_exchange_weak(head, first, std::memory_order_release, std::memory_order_relaxed));
}

void Loom::FreeItems(QueuedItem* list) {
  if (!list) return;
  QueuedItem* last = list;
  for (QueuedItem* q = list; q; q = q->next) {
    q->item().~NoDelayedQueueItem();
    last = q;
  }
  GiveSpare(list, last);
}

Loom::QueuedItem* Loom::TakeSpare() {
  if (!_stock.items) {
    QueuedItem* taken = _spare.exchange(nullptr, std::memory_order_acquire);
    if (taken) {
      // The last item of all: from list to list handed back, one step per list.
      QueuedItem* last = taken->last;
      while (last->next) last = last->next->last;
      _stock.items = taken;
      _stock.last = last;
    }
  }
  if (QueuedItem* q = _stock.items) {
    _stock.items = q->next;
    if (!_stock.items) _stock.last = nullptr;
    q->next = nullptr;
    return q;
  }
  // None spare: a run of new ones, kept for good (the storage of the most items ever queued at
  // once is all that is ever made).
  constexpr size_t kRun = 64;
  auto* run = new QueuedItem[kRun];
  for (size_t i = 1; i + 1 < kRun; ++i) run[i].next = &run[i + 1];
  _stock.items = &run[1];
  _stock.last = &run[kRun - 1];
  return &run[0];
}

Loom::SpareStock::~SpareStock() {
  if (items) GiveSpare(items, last);
}

void Loom::OnFrame() {
  if (_carried || _actions.load(std::memory_order_relaxed)) {
    // Everything queued so far, taken at once and turned oldest first, after what an earlier
    // drain left.
    QueuedItem* taken = _actions.exchange(nullptr, std::memory_order_acquire);
    QueuedItem* batch = nullptr;
    while (taken) {
      QueuedItem* next = taken->next;
      taken->next = batch;
      batch = taken;
      taken = next;
    }
    if (_carried) {
      QueuedItem* last = _carried;
      while (last->next) last = last->next;
      last->next = batch;
      batch = _carried;
      _carried = nullptr;
    }
    QueuedItem* const first = batch;
    for (QueuedItem* current = first; current; current = current->next) {
      try {
        current->item().action(std::move(current->item().param));
      } catch (...) {
        // The error goes on to the engine log; the rest of the batch stays queued, ahead of
        // anything queued since, and runs at the next drain. Nothing queued is lost.
        _carried = current->next;
        current->next = nullptr;
        FreeItems(first);
        throw;
      }
    }
    FreeItems(first);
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
  // Main thread: the drain, the only one to take items off, is not running. Producers only
  // push new heads, so the list below the head read here stays as it is.
  size_t n = 0;
  for (const QueuedItem* q = _actions.load(std::memory_order_acquire); q; q = q->next) ++n;
  for (const QueuedItem* q = _carried; q; q = q->next) ++n;
  return n;
}

size_t Loom::delayedCount() {
  std::lock_guard guard(_delayedLock);
  return _delayed.size();
}

}  // namespace Zarvo
