#include "platform/toolkit/timers.h"

#include <vector>

#include "platform/engine/engine.h"

namespace gui {
namespace {
struct Pending {
  std::function<void()> callback;
  ListenerKey key;
};
struct TimerState {
  std::vector<Pending> pending;
  int service = 0;
};
TimerState& State() {
  static TimerState s;
  return s;
}
}  // namespace

void Timers::CallLater(std::function<void()> callback, ListenerKey key) {
  auto& st = State();
  if (!key.empty() && hasCallLater(key)) return;
  st.pending.push_back({std::move(callback), key});
  // An engine service runs at the start of every frame, so a call made during a frame runs at
  // the start of the next one.
  if (st.service == 0 && eng::Engine::started()) {
    st.service = eng::Engine::AddService([] { Timers::RunDue(); });
    eng::Engine::AddResetHook([] { Timers::Reset(); });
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
  auto due = std::move(State().pending);
  State().pending.clear();
  for (auto& p : due) p.callback();
}

void Timers::Reset() {
  auto& st = State();
  st.pending.clear();
  st.service = 0;
}

}  // namespace gui
