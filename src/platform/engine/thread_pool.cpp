/*
 * Jobs pass through one locked queue: Submit appends, a worker pops the front, runs it unlocked,
 * then signals idle once the queue is empty and no job is running, which is what Drain waits for.
 * Workers start with the first queued job, and Reset lets them empty the queue before joining
 * them.
 */
#include "platform/engine/thread_pool.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/log.h"

namespace eng {
namespace {

struct Pool {
  std::mutex lock;  // guards everything below
  std::condition_variable wake, idle;
  std::deque<std::function<void()>> jobs;
  std::vector<std::thread> workers;
  // Jobs popped but not yet finished; an empty queue alone does not mean the work is done.
  int busy = 0;
  bool stop = false;
  ThreadPool::Mode mode = ThreadPool::Mode::Threads;
};

Pool& P() {
  static Pool p;
  return p;
}

// SDL keeps per-thread state (the error text of SDL_SetError, set by a failed decode) that it
// frees only for threads it made itself; a worker gives its share back when it ends.
struct SdlThreadState {
  ~SdlThreadState() { SDL_TLSCleanup(); }
};

void WorkerLoop() {
  const SdlThreadState sdlState;
  auto& p = P();
  std::unique_lock guard(p.lock);
  for (;;) {
    p.wake.wait(guard, [&] { return p.stop || !p.jobs.empty(); });
    if (p.jobs.empty()) return;  // stopping and nothing left
    auto job = std::move(p.jobs.front());
    p.jobs.pop_front();
    ++p.busy;
    guard.unlock();
    // An exception leaving a thread's function would terminate the process, so it is logged and
    // the worker carries on.
    try {
      job();
    } catch (const std::exception& e) {
      Log::Exception(e.what(), "");
    } catch (...) {
      Log::Exception("unknown exception in a worker job", "");
    }
    guard.lock();
    --p.busy;
    if (p.jobs.empty() && p.busy == 0) p.idle.notify_all();
  }
}

// hardware_concurrency may return 0 when unknown, which gives 8; 16 gives 16.
int WantedThreads() { return std::max(8, int(std::thread::hardware_concurrency())); }

}  // namespace

void ThreadPool::Submit(std::function<void()> job) {
  auto& p = P();
  std::unique_lock guard(p.lock);
  if (p.mode == Mode::Synchronous) {
    // The mutex is not recursive, and the job may call Submit itself.
    guard.unlock();
    job();
    return;
  }
  if (p.workers.empty()) {
    p.stop = false;
    for (int i = 0; i < WantedThreads(); ++i) p.workers.emplace_back(WorkerLoop);
  }
  p.jobs.push_back(std::move(job));
  p.wake.notify_one();
}

int ThreadPool::threadCount() { return WantedThreads(); }

void ThreadPool::set_mode(Mode mode) {
  auto& p = P();
  std::lock_guard guard(p.lock);
  p.mode = mode;
}

void ThreadPool::Drain() {
  auto& p = P();
  std::unique_lock guard(p.lock);
  p.idle.wait(guard, [&] { return p.jobs.empty() && p.busy == 0; });
}

void ThreadPool::Reset() {
  auto& p = P();
  std::vector<std::thread> workers;
  {
    std::lock_guard guard(p.lock);
    p.stop = true;
    workers.swap(p.workers);
  }
  p.wake.notify_all();
  // Joined without the lock, because workers need it to take the remaining jobs and leave.
  for (auto& t : workers) t.join();
  std::lock_guard guard(p.lock);
  p.stop = false;
  p.mode = Mode::Threads;
}

}  // namespace eng
