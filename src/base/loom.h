// Loom: the main-thread queue, and the gate to the worker pool.
//
// Any thread may queue work for the main thread (time 0); the queue's component drains it once
// per frame. Worker jobs run on the platform's pool, at most `maxThreads` at once; their results
// come back only through QueueOnMainThread.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/scene_object.h"

namespace Zarvo {

class Loom : public eng::Component {
 public:
  static constexpr const char* FullName = "Zarvo.Loom";
  using Action = std::function<void(std::any)>;

  struct NoDelayedQueueItem {
    Action action;
    std::any param;
  };
  struct DelayedQueueItem {
    float time;
    Action action;
    std::any param;
    int seq;  // identity: stands in for comparing the action and parameter objects
    bool operator==(const DelayedQueueItem& o) const { return seq == o.seq; }
  };

  // Hook: a worker job failed (its message); called on the main thread. The app's start-up
  // sends it to the error reports; unset, the failure goes to the engine log as a warning.
  static inline std::function<void(const std::string&)> onWorkerFailure;

  static inline int maxThreads = 8;
  static inline std::atomic<int> numThreads{0};
  static inline bool initialized = false;

  // Creates the queue's hidden, persistent scene object once.
  static void Initialize();
  static Loom* Current();

  // Any thread (time 0); main thread only for a non-zero time, which goes to the delayed list
  // due at the frame time now + time (negative too).
  static void QueueOnMainThread(Action action);
  static void QueueOnMainThread(Action action, std::any param);
  static void QueueOnMainThread(Action action, std::any param, float time);
  // Convenience for work without a parameter (any callable taking no arguments).
  template <class F>
    requires(std::is_invocable_v<F&> && !std::is_invocable_v<F&, std::any>)
  static void QueueOnMainThread(F&& action) {
    QueueOnMainThread(Action([a = std::forward<F>(action)](std::any) mutable { a(); }));
  }

  // Runs `a` on a worker. Holds the calling thread, in 100 ms steps, while maxThreads jobs run.
  static void RunAsync(std::function<void()> a);
  // The worker-side wrapper: runs the job, reports a failure, frees the slot.
  static void RunAction(const std::function<void()>& action);

  void OnCreate() override;
  void OnFrame() override;  // the drain
  void OnDisable() override;

  // For tests: items waiting in each list.
  size_t pendingCount();
  size_t delayedCount();

 private:
  // The queue's component; cleared when it is disabled at the end of the app.
  static inline std::atomic<Loom*> _current{nullptr};
  static inline int _seq = 0;

  // An immediate item in a list linked through `next`. Its storage is reused: a run item goes
  // back to _spare, and a producer takes all the spare ones at once into its own stock.
  // One cache line each, made in runs of adjacent lines, so a drain reads them in few steps.
  struct alignas(64) QueuedItem {
    alignas(NoDelayedQueueItem) unsigned char storage[sizeof(NoDelayedQueueItem)];
    QueuedItem* next = nullptr;
    // In _spare, on the first item of each list handed back: that list's last item, whose
    // `next` is the first item of the list handed back before it.
    QueuedItem* last = nullptr;
    NoDelayedQueueItem& item() { return *std::launder(reinterpret_cast<NoDelayedQueueItem*>(storage)); }
  };
  static QueuedItem* TakeSpare();
  // Ends the items of a list and hands their storage back to _spare (main thread).
  static void FreeItems(QueuedItem* list);
  // Hands the list first..last back to _spare.
  static void GiveSpare(QueuedItem* first, QueuedItem* last);
  static inline std::atomic<QueuedItem*> _spare{nullptr};
  // A thread's stock of spare storage; what is left when the thread ends goes back to _spare.
  struct SpareStock {
    QueuedItem* items = nullptr;
    QueuedItem* last = nullptr;
    ~SpareStock();
  };
  static thread_local SpareStock _stock;

  // The pending lists live as long as the process, not as long as the component: a worker
  // that queues its completion while the app shuts down must never touch freed memory.
  // Immediate items: a lock-free list, newest first, that producers push onto one at a time
  // and the drain takes whole with one exchange, so the order of the pushes is the order run.
  static inline std::atomic<QueuedItem*> _actions{nullptr};
  // The rest of a batch after an item threw, oldest first: run before anything queued since.
  static inline QueuedItem* _carried = nullptr;  // main thread only
  static inline std::mutex _delayedLock;  // guards _delayed
  static inline std::vector<DelayedQueueItem> _delayed;
  static inline std::atomic<size_t> _delayedCount{0};
  std::vector<DelayedQueueItem> _currentDelayed;    // main thread only
};

}  // namespace Zarvo
