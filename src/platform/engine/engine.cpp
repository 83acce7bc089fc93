#include "platform/engine/engine.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/task.h"
#include "platform/engine/time.h"
#include "platform/engine/window.h"

namespace eng {
namespace {

using Clock = std::chrono::steady_clock;

struct RunningTask {
  Task::Handle handle;
  Component* owner;
  std::weak_ptr<void> ownerLife;
  std::shared_ptr<TaskState> state;
};

struct EngineState {
  EngineOptions options;
  bool started = false;
  bool quit = false;
  bool focused = true;
  int targetFps = 60;
  std::vector<std::unique_ptr<SceneObject>> objects;   // creation order
  std::vector<std::unique_ptr<SceneObject>> graveyard;  // destroyed, freed after the frame
  std::vector<std::unique_ptr<Component>> deadComponents;
  std::vector<SceneObject*> pendingDestroy;
  std::vector<RunningTask> tasks;
  Component* currentOwner = nullptr;  // owner of the task being resumed
  std::mutex postLock;                // guards posted
  std::vector<std::function<void()>> posted;
  std::map<int, std::function<void()>> services;
  std::map<int, Engine::WorkSource> workSources;  // main thread; their wakes are copied below
  std::mutex wakeLock;                            // guards wakes and wakeCount's waiters
  std::condition_variable woken;
  std::map<int, std::function<void()>> wakes;
  std::atomic<uint64_t> wakeCount{0};
  std::atomic<int> workInFlight{0};
  std::vector<std::function<void()>> resetHooks;
  int nextService = 1;
};

EngineState& S() {
  static EngineState s;
  return s;
}

const Clock::time_point g_processStart = Clock::now();

// Runs one engine callback; an escaping exception is logged and the frame goes on.
template <class F>
void Guard(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Exception(e.what(), CurrentStack(2));
  } catch (...) {
    Log::Exception("unknown exception", CurrentStack(2));
  }
}

bool g_resumedByTaskPhase = false;  // see detail::ResumedByTaskPhase

bool Live(const Component* c) {
  return c->alive() && c->sceneObject() && c->sceneObject()->alive() && c->sceneObject()->activeInTree();
}

void Resume(RunningTask& t) {
  auto& s = S();
  Component* previous = s.currentOwner;
  s.currentOwner = t.owner;
  t.handle.resume();
  s.currentOwner = previous;
  if (t.state->done && t.state->error) {
    try {
      std::rethrow_exception(t.state->error);
    } catch (const std::exception& e) {
      Log::Exception(e.what(), CurrentStack(1));
    } catch (...) {
      Log::Exception("unknown exception in a frame task", CurrentStack(1));
    }
  }
}

// Destroys finished and orphaned task frames. Never called while a task runs.
void ReapTasks() {
  auto& s = S();
  std::vector<RunningTask> keep;
  keep.reserve(s.tasks.size());
  auto tasks = std::move(s.tasks);
  s.tasks.clear();
  for (auto& t : tasks) {
    const bool orphan = t.ownerLife.expired();
    if (t.state->done || t.state->killed || orphan) {
      if (!t.state->done) t.state->killed = true;
      t.handle.destroy();
    } else {
      keep.push_back(t);
    }
  }
  // Tasks started while reaping (by destructors) were appended to s.tasks.
  for (auto& t : s.tasks) keep.push_back(t);
  s.tasks = std::move(keep);
}

}  // namespace

namespace detail {
struct SceneAccess {
  static void DestroyComponentNow(Component* c);
  static void DestroyObjectNow(SceneObject* o);
  static void ReleaseGraveyard();
  static std::vector<Component*> LiveComponents();
};
}  // namespace detail

namespace {
using detail::SceneAccess;
}

void SceneAccess::DestroyComponentNow(Component* c) {
  if (c->_destroyed) return;
  Guard([&] {
    if (c->_enabled) c->OnDisable();
  });
  Guard([&] { c->OnDestroy(); });
  c->_destroyed = true;
  c->_lifetime.reset();
}

// ---- Component -------------------------------------------------------------------------------

Component::~Component() = default;

void Component::set_enabled(bool enabled) {
  if (_enabled == enabled || _destroyed) return;
  _enabled = enabled;
  Guard([&] {
    if (enabled) OnEnable();
    else OnDisable();
  });
}

TaskRef Component::StartTask(Task task) {
  auto h = task.release();
  if (!h) return {};
  auto& s = S();
  if (_destroyed) {
    h.destroy();
    return {};
  }
  RunningTask t{h, this, _lifetime, h.promise().state};
  const bool outer = std::exchange(g_resumedByTaskPhase, false);
  Resume(t);
  g_resumedByTaskPhase = outer;
  if (!t.state->done) s.tasks.push_back(t);
  else h.destroy();
  return TaskRef(t.state);
}

void Component::StopAllTasks() {
  for (auto& t : S().tasks)
    if (t.owner == this) t.state->killed = true;
}

bool Task::ChildAwaiter::await_suspend(Handle parent) {
  Component* owner = S().currentOwner;
  auto childHandle = std::exchange(child, {});
  state = childHandle.promise().state;
  if (!owner) {  // not inside a frame task: nothing can resume the parent
    childHandle.destroy();
    state->killed = true;
    return false;
  }
  owner->StartTask(Task(childHandle));
  if (state->done || state->killed) return false;
  auto st = state;
  detail::Park(parent, [st] { return st->done || st->killed; }, true);
  return true;
}

namespace detail {
int CurrentFrame() { return Time::frameCount(); }
bool ResumedByTaskPhase() { return g_resumedByTaskPhase; }
float CurrentTime() { return Time::time(); }

std::vector<Component*> LiveComponents() { return SceneAccess::LiveComponents(); }
}  // namespace detail

std::vector<Component*> detail::SceneAccess::LiveComponents() {
  std::vector<Component*> out;
  for (auto& o : S().objects) {
    if (!o->alive()) continue;
    for (auto& c : o->_components)
      if (!c->_destroyed) out.push_back(c.get());
  }
  return out;
}

// ---- SceneObject ------------------------------------------------------------------------------

SceneObject* SceneObject::Create(std::string name) {
  auto owned = std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
  auto* raw = owned.get();
  S().objects.push_back(std::move(owned));
  return raw;
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->_sceneObject = this;
  _components.push_back(std::move(component));
  Guard([&] { raw->OnCreate(); });
  if (!raw->_destroyed && raw->_enabled) Guard([&] { raw->OnEnable(); });
}

void SceneObject::SetParent(SceneObject* parent) {
  if (_parent) std::erase(_parent->_children, this);
  _parent = parent;
  if (parent) parent->_children.push_back(this);
}

Transform* Transform::parent() const {
  return _sceneObject->parent() ? &_sceneObject->parent()->transform() : nullptr;
}
void Transform::SetParent(Transform* parent) { _sceneObject->SetParent(parent ? parent->sceneObject() : nullptr); }
int Transform::childCount() const { return static_cast<int>(_sceneObject->children().size()); }
Transform* Transform::GetChild(int index) const {
  const auto& children = _sceneObject->children();
  if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
  return &children[index]->transform();
}

void SceneObject::Destroy(SceneObject* object) {
  if (!object || object->_destroyed || object->_destroyPending) return;
  object->_destroyPending = true;
  S().pendingDestroy.push_back(object);
}

void SceneAccess::DestroyObjectNow(SceneObject* o) {
  if (o->_destroyed) return;
  o->_destroyed = true;
  o->_lifetime.reset();
  auto children = o->_children;
  for (auto* child : children) DestroyObjectNow(child);
  for (auto& c : o->_components) DestroyComponentNow(c.get());
  o->SetParent(nullptr);
}

void SceneObject::DestroyNow(SceneObject* object) {
  if (object) SceneAccess::DestroyObjectNow(object);
}

void SceneObject::DestroyNow(Component* component) {
  if (component) SceneAccess::DestroyComponentNow(component);
}

SceneObject* FindObject(const std::string& name) {
  for (auto& o : S().objects)
    if (o->alive() && o->name() == name) return o.get();
  return nullptr;
}

// ---- The task phase ----------------------------------------------------------------------------

namespace {

// One pass over the tasks: each wait that may be tested now is. A wait for a frame, a time or a
// condition is tested from the frame after it began and once per frame; a wait for an operation
// or a child task whenever a pass comes. Tasks started during the pass are tested by the next
// one. Returns whether any task went on.
bool TaskPass() {
  auto& s = S();
  bool resumed = false;
  const int frame = Time::frameCount();
  const size_t count = s.tasks.size();
  for (size_t i = 0; i < count && i < s.tasks.size(); ++i) {
    RunningTask t = s.tasks[i];
    if (t.state->done || t.state->killed || t.ownerLife.expired()) continue;
    auto& p = t.handle.promise();
    if (!p.sameFrame && (p.suspendedFrame >= frame || p.testedFrame == frame)) continue;
    p.testedFrame = frame;
    bool ready = true;
    if (p.resumeWhen) {
      try {
        ready = p.resumeWhen();
      } catch (const std::exception& e) {
        Log::Exception(e.what(), CurrentStack(1));
        t.state->killed = true;
        continue;
      }
    }
    if (ready) {
      p.resumeWhen = nullptr;
      p.sameFrame = false;
      resumed = true;
      const bool outer = std::exchange(g_resumedByTaskPhase, true);
      Resume(t);
      g_resumedByTaskPhase = outer;
    }
  }
  ReapTasks();
  return resumed;
}

// Whether a live task waits on something that may end within the frame.
bool AnyTaskWaitsOnWork() {
  for (auto& t : S().tasks)
    if (!t.state->done && !t.state->killed && !t.ownerLife.expired() && t.handle.promise().sameFrame) return true;
  return false;
}

// Takes up what the work sources have finished; true when any still has work in flight.
bool PollWorkSources(int* waitOn) {
  bool inFlight = false;
  auto sources = S().workSources;
  for (auto& [id, source] : sources) {
    bool busy = false;
    Guard([&] { busy = source.poll && source.poll(); });
    if (busy && !inFlight && waitOn) *waitOn = id;
    inFlight = inFlight || busy;
  }
  return inFlight;
}

// The task phase: passes until one changes nothing; then, while settle time is left and a task
// waits on work in flight, a wait for that work's next result and another pass.
void RunTaskPhase(Clock::time_point frameStart, double settleSeconds) {
  auto& s = S();
  const auto deadline = frameStart + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(std::max(0.0, settleSeconds)));
  constexpr int kMaxPasses = 100000;  // a bound against tasks that never settle
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const uint64_t seen = s.wakeCount.load();
    if (TaskPass()) continue;
    if (settleSeconds <= 0) return;
    int waitOn = 0;
    const bool sourceBusy = PollWorkSources(&waitOn);
    if (TaskPass()) continue;
    if (!AnyTaskWaitsOnWork()) return;
    if (!sourceBusy && s.workInFlight.load() <= 0) return;
    const auto now = Clock::now();
    if (now >= deadline) return;
    const double left = std::chrono::duration<double>(deadline - now).count();
    if (sourceBusy && s.workSources.count(waitOn) && s.workSources[waitOn].wait) {
      // The source's wait also ends at WakeMainThread (a worker's result).
      if (s.wakeCount.load() == seen) Guard([&] { s.workSources[waitOn].wait(left); });
    } else {
      std::unique_lock lock(s.wakeLock);
      s.woken.wait_until(lock, deadline, [&] { return s.wakeCount.load() != seen; });
    }
  }
}

}  // namespace

// ---- Engine ----------------------------------------------------------------------------------

void Engine::Start(const EngineOptions& options) {
  auto& s = S();
  if (s.started) Shutdown();
#ifdef M_ARENA_MAX
  // glibc gives each thread that allocates an arena of its own (up to eight per core), and an
  // arena keeps what its thread freed: the worker pool, the socket thread, the audio thread and
  // V8's workers would each hold pages the main thread cannot reuse. Two arenas are plenty for
  // threads that allocate little and seldom.
  mallopt(M_ARENA_MAX, 2);
#endif
  BindMainThread();
  s.options = options;
  s.started = true;
  s.quit = false;
  s.focused = true;
  s.targetFps = 60;
  Time::s_time = 0;
  Time::s_delta = 0;
  Time::s_frames = 0;
  if (options.window) {
    if (!Window::Open(options.windowWidth, options.windowHeight, options.windowTitle.c_str()))
      Log::Warning("engine: no window, running headless");
  }
}

bool Engine::started() { return S().started; }

void SceneAccess::ReleaseGraveyard() {
  auto& s = S();
  for (auto& o : s.objects) {
    if (!o->alive()) continue;
    // Components destroyed on their own (DestroyNow(component)) leave their object.
    auto& comps = o->_components;
    for (auto it = comps.begin(); it != comps.end();) {
      if ((*it)->_destroyed) {
        s.deadComponents.push_back(std::move(*it));
        it = comps.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::vector<std::unique_ptr<SceneObject>> dead;
  for (auto it = s.objects.begin(); it != s.objects.end();) {
    if (!(*it)->alive()) {
      dead.push_back(std::move(*it));
      it = s.objects.erase(it);
    } else {
      ++it;
    }
  }
  ReapTasks();  // frames that captured dead components go before the components' memory
  dead.clear();
  s.deadComponents.clear();
}

void Engine::Shutdown() {
  auto& s = S();
  if (!s.started) return;
  for (auto& o : s.objects)
    if (!o->_parent) SceneAccess::DestroyObjectNow(o.get());
  for (auto& o : s.objects) SceneAccess::DestroyObjectNow(o.get());
  for (auto& t : s.tasks) t.state->killed = true;
  SceneAccess::ReleaseGraveyard();
  s.tasks.clear();
  s.pendingDestroy.clear();
  s.services.clear();
  s.workSources.clear();
  {
    std::lock_guard guard(s.wakeLock);
    s.wakes.clear();
  }
  {
    std::lock_guard guard(s.postLock);
    s.posted.clear();
  }
  Window::Close();
  while (!s.resetHooks.empty()) {
    auto hook = std::move(s.resetHooks.back());
    s.resetHooks.pop_back();
    Guard(hook);
  }
  s.started = false;
  s.quit = false;
  Time::s_time = 0;
  Time::s_delta = 0;
  Time::s_frames = 0;
}

void Engine::Frame(float delta, double settleSeconds) {
  const auto frameStart = Clock::now();
  auto& s = S();
  Time::s_delta = delta;
  Time::s_time += delta;
  Time::s_frames += 1;

  Window::PumpEvents();
  std::vector<std::function<void()>> posted;
  {
    std::lock_guard guard(s.postLock);
    posted.swap(s.posted);
  }
  for (auto& fn : posted) Guard(fn);
  auto services = s.services;
  for (auto& [id, fn] : services) Guard(fn);

  // Start before the first frame; components added during this frame start next frame.
  auto comps = detail::LiveComponents();
  for (auto* c : comps) {
    if (!c->_started && Live(c) && c->_enabled) {
      c->_started = true;
      Guard([&] { c->OnStart(); });
    }
  }
  for (auto* c : comps)
    if (c->_started && Live(c) && c->_enabled) Guard([&] { c->OnFrame(); });

  RunTaskPhase(frameStart, settleSeconds);

  comps = detail::LiveComponents();
  for (auto* c : comps)
    if (c->_started && Live(c) && c->_enabled) Guard([&] { c->OnLateFrame(); });

  auto pending = std::move(s.pendingDestroy);
  s.pendingDestroy.clear();
  for (auto* o : pending) SceneAccess::DestroyObjectNow(o);
  SceneAccess::ReleaseGraveyard();
}

int Engine::Run(const RunLimits& limits) {
  auto& s = S();
  int frames = 0;
  auto last = Clock::now();
  auto next = last;
  while (!s.quit) {
    const auto now = Clock::now();
    float delta = limits.fixedDelta > 0 ? limits.fixedDelta
                                        : std::chrono::duration<float>(now - last).count();
    if (frames == 0 && limits.fixedDelta <= 0) delta = 1.0f / float(std::max(1, s.targetFps));
    last = now;
    // A paced frame may settle its work in flight during the first half of its period.
    const bool paced = s.targetFps > 0 && !limits.unpaced;
    Frame(delta, paced ? 0.5 / double(s.targetFps) : 0.0);
    ++frames;
    if (limits.frames > 0 && frames >= limits.frames) break;
    if (limits.seconds > 0 && Time::time() >= limits.seconds) break;
    if (s.targetFps > 0 && !limits.unpaced) {
      next += std::chrono::microseconds(1000000 / s.targetFps);
      const auto after = Clock::now();
      if (next > after) std::this_thread::sleep_until(next);
      else next = after;  // late: do not try to catch up with a burst of frames
    }
  }
  NotifyQuit();
  return frames;
}

void Engine::Quit() { S().quit = true; }
bool Engine::quitRequested() { return S().quit; }

void Engine::NotifyQuit() {
  for (auto* c : detail::LiveComponents())
    if (Live(c)) Guard([&] { c->OnQuit(); });
}

int Engine::targetFrameRate() { return S().targetFps; }
void Engine::set_targetFrameRate(int fps) { S().targetFps = fps; }

void Engine::SetFocus(bool focused) {
  S().focused = focused;
  for (auto* c : detail::LiveComponents())
    if (Live(c)) Guard([&] { c->OnFocus(focused); });
}

bool Engine::focused() { return S().focused; }

void Engine::PostToMainThread(std::function<void()> fn) {
  auto& s = S();
  std::lock_guard guard(s.postLock);
  s.posted.push_back(std::move(fn));
}

int Engine::AddService(std::function<void()> fn) {
  auto& s = S();
  s.services[s.nextService] = std::move(fn);
  return s.nextService++;
}

void Engine::RemoveService(int id) { S().services.erase(id); }

int Engine::AddWorkSource(WorkSource source) {
  auto& s = S();
  const int id = s.nextService++;
  {
    std::lock_guard guard(s.wakeLock);
    if (source.wake) s.wakes[id] = source.wake;
  }
  s.workSources[id] = std::move(source);
  return id;
}

void Engine::RemoveWorkSource(int id) {
  auto& s = S();
  s.workSources.erase(id);
  std::lock_guard guard(s.wakeLock);
  s.wakes.erase(id);
}

void Engine::WorkStarted() { S().workInFlight.fetch_add(1); }

void Engine::WorkEnded() {
  S().workInFlight.fetch_sub(1);
  WakeMainThread();
}

void Engine::WakeMainThread() {
  auto& s = S();
  std::lock_guard guard(s.wakeLock);
  s.wakeCount.fetch_add(1);
  s.woken.notify_all();
  for (auto& [id, wake] : s.wakes) wake();
}

const EngineOptions& Engine::options() { return S().options; }

void Engine::AddResetHook(std::function<void()> fn) { S().resetHooks.push_back(std::move(fn)); }

double Time::realSeconds() {
  return std::chrono::duration<double>(Clock::now() - g_processStart).count();
}

}  // namespace eng
