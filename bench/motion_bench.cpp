// The toolkit's motion model per frame, each against a bare loop doing the same arithmetic on
// plain structs (the limit):
//   gears    500 objects with a position gear and a look gear switching page every frame; a
//            second limit does the same arithmetic on separately allocated objects reached
//            through pointers, each with a separately allocated display record that follows
//            (the least an object model of separate objects with display objects does)
//   tweens   2,000 tweens of a value (quad-out ease, repeating) advanced by one frame
#include <cmath>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "platform/engine/engine.h"
#include "platform/toolkit/toolkit.h"

namespace {

constexpr int kObjects = 500, kTweens = 2000;
constexpr float kDt = 1.0f / 60;

void BM_GearsSwitchPage(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  eng::Engine::Start({});
  {
    auto owner = gui::New<gui::Component>();
    auto* c = owner->AddController("c");
    c->AddPage("a", "a");
    c->AddPage("b", "b");
    for (int i = 0; i < kObjects; ++i) {
      auto g = gui::New<gui::Graph>();
      owner->AddChild(g);
      auto* xy = g->GetGear(gui::GearKind::XY);
      xy->set_controller(c);
      xy->SetPageValue("a", {static_cast<float>(i), static_cast<float>(i * 2)});
      xy->SetPageValue("b", {static_cast<float>(i * 3), static_cast<float>(i + 7)});
      auto* look = g->GetGear(gui::GearKind::Look);
      look->set_controller(c);
      look->SetPageValue("a", {1, 0, 0, 0, false, true});
      look->SetPageValue("b", {0.5f, 0, 0, 0, false, true});
    }
    int page = 0;
    for (auto _ : state) {
      page ^= 1;
      c->set_selectedIndex(page);
    }
    benchmark::DoNotOptimize(owner->GetChildAt(kObjects - 1)->x());
    state.SetItemsProcessed(state.iterations() * kObjects);
  }
  eng::Engine::Shutdown();
}

// The limit: the same per-page values picked and stored for each object.
void BM_PlainPageSwitch(benchmark::State& state) {
  struct Obj {
    float x = 0, y = 0, alpha = 1;
    bool grayed = false, touchable = true;
    float values[2][3];
  };
  std::vector<Obj> objs(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    objs[static_cast<size_t>(i)].values[0][0] = static_cast<float>(i);
    objs[static_cast<size_t>(i)].values[0][1] = static_cast<float>(i * 2);
    objs[static_cast<size_t>(i)].values[0][2] = 1;
    objs[static_cast<size_t>(i)].values[1][0] = static_cast<float>(i * 3);
    objs[static_cast<size_t>(i)].values[1][1] = static_cast<float>(i + 7);
    objs[static_cast<size_t>(i)].values[1][2] = 0.5f;
  }
  int page = 0;
  for (auto _ : state) {
    page ^= 1;
    for (auto& o : objs) {
      o.x = o.values[page][0];
      o.y = o.values[page][1];
      o.alpha = o.values[page][2];
      o.grayed = false;
      o.touchable = true;
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(objs.back().x);
  state.SetItemsProcessed(state.iterations() * kObjects);
}

// The second limit: the same values, picked and stored through a pointer to each object, which
// passes position, alpha and touchable on to its own display record.
void BM_PlainObjectsPageSwitch(benchmark::State& state) {
  struct Display {
    float x = 0, y = 0, alpha = 1;
    bool touchable = true;
  };
  struct Obj {
    float x = 0, y = 0, alpha = 1;
    bool grayed = false, touchable = true;
    float values[2][3];
    std::unique_ptr<Display> display;
  };
  std::vector<std::unique_ptr<Obj>> objs;
  for (int i = 0; i < kObjects; ++i) {
    auto o = std::make_unique<Obj>();
    o->values[0][0] = static_cast<float>(i);
    o->values[0][1] = static_cast<float>(i * 2);
    o->values[0][2] = 1;
    o->values[1][0] = static_cast<float>(i * 3);
    o->values[1][1] = static_cast<float>(i + 7);
    o->values[1][2] = 0.5f;
    o->display = std::make_unique<Display>();
    objs.push_back(std::move(o));
  }
  int page = 0;
  for (auto _ : state) {
    page ^= 1;
    for (auto& p : objs) {
      Obj& o = *p;
      o.x = o.values[page][0];
      o.y = o.values[page][1];
      o.alpha = o.values[page][2];
      o.grayed = false;
      o.touchable = true;
      Display& d = *o.display;
      d.x = o.x;
      d.y = o.y;
      d.alpha = o.alpha;
      d.touchable = o.touchable;
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(objs.back()->display->x);
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_TweensRunning(benchmark::State& state) {
  std::vector<std::shared_ptr<gui::Tween>> tweens;
  for (int i = 0; i < kTweens; ++i) {
    auto t = gui::Tween::To(0.0f, 100.0f + static_cast<float>(i), 0.5f + static_cast<float>(i % 7) * 0.1f);
    t->SetEase(gui::Easing::QuadOut).SetRepeat(-1);
    tweens.push_back(t);
  }
  for (auto _ : state) gui::Tween::UpdateAll(kDt);
  benchmark::DoNotOptimize(tweens.back()->value().x);
  state.SetItemsProcessed(state.iterations() * kTweens);
  gui::Tween::Clear();
}

// The limit: the same timing, ease and value on plain structs.
void BM_PlainTweens(benchmark::State& state) {
  struct T {
    float start, end, duration, elapsed = 0, value = 0;
  };
  std::vector<T> ts;
  for (int i = 0; i < kTweens; ++i)
    ts.push_back({0.0f, 100.0f + static_cast<float>(i), 0.5f + static_cast<float>(i % 7) * 0.1f});
  for (auto _ : state) {
    for (auto& t : ts) {
      t.elapsed += kDt;
      float run = std::floor(t.elapsed / t.duration);
      float p = (t.elapsed - run * t.duration) / t.duration;
      float e = 1 - (1 - p) * (1 - p);
      t.value = t.start + (t.end - t.start) * e;
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(ts.back().value);
  state.SetItemsProcessed(state.iterations() * kTweens);
}

}  // namespace

BENCHMARK(BM_GearsSwitchPage);
BENCHMARK(BM_PlainPageSwitch);
BENCHMARK(BM_PlainObjectsPageSwitch);
BENCHMARK(BM_TweensRunning);
BENCHMARK(BM_PlainTweens);

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_GearsSwitchPage", "BM_PlainPageSwitch"},
                               {"BM_GearsSwitchPage", "BM_PlainObjectsPageSwitch"},
                               {"BM_TweensRunning", "BM_PlainTweens"}});
}
