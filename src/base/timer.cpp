#include "base/timer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/engine/time.h"

namespace Zarvo {

namespace {

struct OrderedStep {
  int order;
  Timer::Step step;
};

// Registered once per process by the subsystems' libraries; never reset (the steps hold no
// state of their own and reach their managers through Inst).
std::vector<OrderedStep>& Steps() {
  static std::vector<OrderedStep> steps;
  return steps;
}

std::vector<Timer::Step>& LateSteps() {
  static std::vector<Timer::Step> steps;
  return steps;
}

}  // namespace

bool Timer::AddFrameStep(FrameStepOrder order, Step step) {
  if (order == FrameStepOrder::Script || !step) return false;
  auto& steps = Steps();
  const int key = int(order);
  auto at = std::upper_bound(steps.begin(), steps.end(), key,
                             [](int k, const OrderedStep& s) { return k < s.order; });
  steps.insert(at, {key, std::move(step)});
  return true;
}

bool Timer::AddLateStep(Step step) {
  if (!step) return false;
  LateSteps().push_back(std::move(step));
  return true;
}

void Timer::OnFrame() {
  bool scriptDone = false;
  auto script = [&] {
    scriptDone = true;
    if (updateAction) updateAction(eng::Time::frameDelta() * 1000.0f);
  };
  // Steps are registered while the libraries load, never from a running step.
  for (const auto& s : Steps()) {
    if (!scriptDone && s.order > int(FrameStepOrder::Script)) script();
    s.step();
  }
  if (!scriptDone) script();
}

void Timer::OnLateFrame() {
  for (const auto& s : LateSteps()) s();
}

}  // namespace Zarvo
