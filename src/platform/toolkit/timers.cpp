/*
 * Keeps two lists, one-shot calls and interval timers, and drives both from a single engine
 * service that is registered on the first request made while the engine runs. Each frame the
 * service first runs the queued calls and then advances the timers. Both walks work on a list
 * taken beforehand, so callbacks are free to add or remove entries.
 */
#include "platform/toolkit/timers.h"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/time.h"

namespace gui {
namespace {
struct Pending {
  std::function<void()> callback;
  ListenerKey key;
};
struct Interval {
  float interval = 0, elapsed = 0;
  int repeat = 0, done = 0;
  std::function<void()> callback;
  ListenerKey key;
  uint64_t serial = 0;
  // Seen by both the live list and the copy Advance walks, so a timer removed by an earlier
  // callback is skipped in the same frame.
  bool removed = false;
};
struct TimerState {
  std::vector<Pending> pending;
  std::vector<std::shared_ptr<Interval>> timers;
  uint64_t serial = 0;
  int service = 0;
};
TimerState& State() {
  static TimerState s;
  return s;
}
}  // namespace

namespace {
// An engine service runs at the start of every frame, so a call made during a frame runs at
// the start of the next one.
void EnsureService() {
  auto& st = State();
  // Requests made before the engine starts are only queued; the next CallLater or Add after the
  // start registers the service for them too.
  if (st.service == 0 && eng::Engine::started()) {
    st.service = eng::Engine::AddService([] {
      Timers::RunDue();
      Timers::Advance(eng::Time::frameDelta());
    });
    eng::Engine::AddResetHook([] { Timers::Reset(); });
  }
}
}  // namespace

void Timers::CallLater(std::function<void()> callback, ListenerKey key) {
  auto& st = State();
  if (!key.empty() && hasCallLater(key)) return;
  st.pending.push_back({std::move(callback), key});
  EnsureService();
}

void Timers::Add(float interval, int repeat, std::function<void()> callback, ListenerKey key) {
  if (!callback) return;
  if (!key.empty()) Remove(key);
  auto t = std::make_shared<Interval>();
  t->interval = interval < 0 ? 0 : interval;
  t->repeat = repeat < 0 ? 0 : repeat;
  t->callback = std::move(callback);
  t->key = key;
  t->serial = ++State().serial;
  State().timers.push_back(std::move(t));
  EnsureService();
}

void Timers::Remove(const ListenerKey& key) {
  if (key.empty()) return;
  for (auto& t : State().timers)
    if (t->key == key) t->removed = true;
  std::erase_if(State().timers, [&](const std::shared_ptr<Interval>& t) { return t->key == key; });
}

bool Timers::Exists(const ListenerKey& key) {
  if (key.empty()) return false;
  for (auto& t : State().timers)
    if (t->key == key && !t->removed) return true;
  return false;
}

size_t Timers::timerCount() { return State().timers.size(); }

void Timers::Advance(float dt) {
  auto list = State().timers;  // callbacks may add and remove timers
  for (auto& t : list) {
    if (t->removed) continue;
    t->elapsed += dt;
    if (t->elapsed < t->interval) continue;
    // Keeps the remainder, not the missed calls: interval 0.5 with 1.3 elapsed calls once and
    // carries 0.3. A zero interval fires on every advance.
    t->elapsed = t->interval > 0 ? std::fmod(t->elapsed, t->interval) : 0;
    ++t->done;
    bool last = t->repeat > 0 && t->done >= t->repeat;
    if (last) {
      // Ended before its callback runs, so Exists is already false there and the callback can add
      // a new timer under the same key.
      t->removed = true;
      std::erase(State().timers, t);
    }
    auto cb = t->callback;
    cb();
  }
}

void Timers::CancelCallLater(const ListenerKey& key) {
  if (key.empty()) return;
  std::erase_if(State().pending, [&](const Pending& p) { return p.key == key; });
}

bool Timers::hasCallLater(const ListenerKey& key) {
  for (auto& p : State().pending)
    if (p.key == key) return true;
  return false;
}

size_t Timers::pendingCount() { return State().pending.size(); }

void Timers::RunDue() {
  // Calls queued by these callbacks wait for the next run; cancelling no longer reaches the calls
  // already taken.
  auto due = std::move(State().pending);
  State().pending.clear();
  for (auto& p : due) p.callback();
}

void Timers::Reset() {
  auto& st = State();
  st.pending.clear();
  st.timers.clear();
  st.service = 0;
}

}  // namespace gui
