// Frame tasks: C++20 coroutines that the engine resumes once per frame.
//
//   eng::Task Download(...) {
//     co_await eng::NextFrame{};
//     co_await eng::WaitSeconds{1.0f};          // game time
//     co_await eng::WaitCondition{[&] { return ready; }};
//     co_await request;                           // an Operation: until isDone()
//     co_await instruction;                       // a PolledWait: while stillWaiting()
//     co_await OtherTask();                       // runs the child now, waits for its end
//   }
//
// A task is started on a component (Component::StartTask) and dies with it. Waits are tested in
// the engine's task phase (after the per-frame callbacks, before the late ones). A wait for a
// frame, a time or a condition is first tested in the frame after the one in which the task
// suspended, and once per frame. A wait for an operation (or for a child task) may end in the
// frame it began: the task phase tests it again whenever something finished, so a result that is
// there is taken up in the same frame. An exception that escapes a task is logged as an Exception
// and ends that task only. Main thread only.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace eng {

class Component;

// Something with an end the engine can poll: web requests, archive opens, audio loads.
class Operation {
 public:
  virtual ~Operation() = default;
  // Whether it has ended. Cheap: the task phase may ask it several times in one frame.
  virtual bool isDone() const = 0;
  virtual float progress() const { return isDone() ? 1.0f : 0.0f; }
};

// A custom wait, polled once per frame until stillWaiting() is false.
class PolledWait {
 public:
  virtual ~PolledWait() = default;
  virtual bool stillWaiting() = 0;
  // Whether stillWaiting() is asked already in the frame the task begins to wait (a wait whose
  // answer is good at once, like a turn in a per-frame budget): at once when the task phase
  // resumed the task, else (a task started just now, so that a request never ends inside the
  // call that made it) in this frame's task phase; a wait that goes on is asked from the next
  // frame. By default the first ask is in the next frame.
  virtual bool askedAtOnce() const { return false; }
};

struct TaskState {
  bool done = false;
  bool killed = false;
  std::exception_ptr error;
};

class Task {
 public:
  struct promise_type {
    std::function<bool()> resumeWhen;  // set by the awaiter the task is suspended on
    int suspendedFrame = 0;
    int testedFrame = 0;      // the last frame whose task phase tested resumeWhen
    bool sameFrame = false;   // the wait may end in the frame it began (an operation, a child)
    std::shared_ptr<TaskState> state = std::make_shared<TaskState>();

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      state->done = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception() { state->error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : _h(h) {}
  Task(Task&& o) noexcept : _h(std::exchange(o._h, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (_h) _h.destroy();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  ~Task() {
    if (_h) _h.destroy();
  }
  Handle release() { return std::exchange(_h, {}); }
  explicit operator bool() const { return bool(_h); }

  // Awaiting a task starts it on the awaiting task's component and waits for its end; its
  // exception, if any, is rethrown in the awaiting task.
  struct ChildAwaiter {
    Handle child;
    std::shared_ptr<TaskState> state;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Handle parent);  // false: the child ended at once, go on
    void await_resume() {
      if (state && state->error) std::rethrow_exception(state->error);
    }
  };
  ChildAwaiter operator co_await() && { return ChildAwaiter{release(), nullptr}; }

 private:
  Handle _h;
};

// A started task; tells whether it has ended and can stop it.
class TaskRef {
 public:
  TaskRef() = default;
  explicit TaskRef(std::shared_ptr<TaskState> s) : _state(std::move(s)) {}
  bool done() const { return !_state || _state->done || _state->killed; }
  // Stops the task before its next step (its frame is destroyed in the task phase).
  void Stop() {
    if (_state) _state->killed = true;
  }

 private:
  std::shared_ptr<TaskState> _state;
};

namespace detail {
int CurrentFrame();
// Suspends `h` until `when` holds: tested from the next frame on, once per frame; with
// `sameFrame`, also in this frame's task phase and again whenever something finished.
inline void Park(Task::Handle h, std::function<bool()> when, bool sameFrame = false) {
  h.promise().resumeWhen = std::move(when);
  h.promise().suspendedFrame = CurrentFrame();
  h.promise().sameFrame = sameFrame;
}
float CurrentTime();
// Whether the running task was resumed by the task phase (not started just now by StartTask).
bool ResumedByTaskPhase();
}  // namespace detail

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) { detail::Park(h, [] { return true; }); }
  void await_resume() const noexcept {}
};

// Game-time seconds; resumes in the first frame whose time is at least now + seconds.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) {
    const float due = detail::CurrentTime() + seconds;
    detail::Park(h, [due] { return detail::CurrentTime() >= due; });
  }
  void await_resume() const noexcept {}
};

struct WaitCondition {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) { detail::Park(h, std::move(condition)); }
  void await_resume() const noexcept {}
};

// `co_await op;` waits until op.isDone(); the operation must outlive the wait.
inline auto operator co_await(Operation& op) {
  struct Awaiter {
    Operation* op;
    bool await_ready() const { return op->isDone(); }
    void await_suspend(Task::Handle h) {
      detail::Park(h, [o = op] { return o->isDone(); }, true);
    }
    void await_resume() const noexcept {}
  };
  return Awaiter{&op};
}

// `co_await instruction;` waits while instruction.stillWaiting() is true (polled each frame).
inline auto operator co_await(PolledWait& instruction) {
  struct Awaiter {
    PolledWait* y;
    bool await_ready() const { return y->askedAtOnce() && detail::ResumedByTaskPhase() && !y->stillWaiting(); }
    void await_suspend(Task::Handle h) {
      detail::Park(h, [i = y] { return !i->stillWaiting(); });
      // Not asked yet: this frame's task phase asks it (once).
      if (y->askedAtOnce() && !detail::ResumedByTaskPhase()) h.promise().suspendedFrame -= 1;
    }
    void await_resume() const noexcept {}
  };
  return Awaiter{&instruction};
}

}  // namespace eng
