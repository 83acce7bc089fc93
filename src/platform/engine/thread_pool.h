// The platform's worker pool: a fixed set of threads that run submitted jobs in order of
// submission. Jobs must not touch scripts, UI or scene objects; their results go back to the
// main thread through a queue. Any thread may submit.
#pragma once

#include <functional>

namespace eng {

class ThreadPool {
 public:
  // Queues `job`. In synchronous mode (tests that ask for it) the job runs before this returns.
  static void Submit(std::function<void()> job);
  // Workers made on first Submit; at least 8, so a host limit of 8 concurrent jobs is reachable.
  static int threadCount();

  enum class Mode { Threads, Synchronous };
  static void set_mode(Mode mode);
  // Waits until every queued job has run (tests, shutdown).
  static void Drain();
  // Drains, joins the workers and forgets the mode; the next Submit starts fresh ones.
  static void Reset();
};

}  // namespace eng
