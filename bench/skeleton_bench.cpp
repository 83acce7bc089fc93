// Skeleton animations on the stage against still pictures of the same size, in one run: frames
// of a 1136 x 640 stage showing 24 copies of the demo's critter, each playing "idle" (the
// animation state moves on, the pose is applied, the quads are built and drawn as textured
// triangles), against frames of the same stage showing the same number of quads as the
// toolkit's plain images of the same atlas page, standing still. The ratio ours / peer is what
// animating costs per drawn quad.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/toolkit/renderer.h"
#include "bench_ratio.h"
#include "platform/engine/archive.h"
#include "platform/engine/engine.h"
#include "platform/skeleton/ui_skeleton.h"
#include "platform/toolkit/toolkit.h"

namespace {

namespace fs = std::filesystem;
constexpr int kCritters = 24;

std::vector<uint8_t> FileBytes(const fs::path& p) {
  std::vector<uint8_t> out(fs::file_size(p));
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f || std::fread(out.data(), 1, out.size(), f) != out.size()) {
    std::fprintf(stderr, "bench: cannot read %s\n", p.c_str());
    std::exit(1);
  }
  std::fclose(f);
  return out;
}

struct World {
  fs::path root;
  std::shared_ptr<eng::Archive> archive;
  std::shared_ptr<skel::Rig> data;

  World() {
    root = fs::temp_directory_path() / ("zarvo-bench-skeleton-" + std::to_string(::getpid()));
    fs::create_directories(root);
    eng::EngineOptions options;
    options.dataPath = root.string();
    options.assetsPath = root.string();
    eng::Engine::Start(options);
    const fs::path folder = fs::path(ZARVO_DEMO_DIR) / "content/res/sk/critter.qvx";
    archive = eng::Archive::LoadFromMemory(eng::Archive::Write({
        {"critter.skel", eng::ArchiveAssetKind::Skeleton, FileBytes(folder / "critter.skel")},
        {"critter.atlas", eng::ArchiveAssetKind::Text, FileBytes(folder / "critter.atlas")},
        {"critter.png", eng::ArchiveAssetKind::Texture, FileBytes(folder / "critter.png")},
    }));
    auto all = archive ? skel::Rig::LoadAll(*archive) : std::vector<std::shared_ptr<skel::Rig>>{};
    if (all.empty()) {
      std::fprintf(stderr, "bench: the demo's critter did not read\n");
      std::exit(1);
    }
    data = all[0];
    auto* stage = gui::Stage::Inst();
    stage->SetOffscreenSize(1136, 640);
    stage->SetContentScale(1136, 640);
  }
  ~World() {
    data.reset();
    archive.reset();
    eng::Engine::Shutdown();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

World* g_world = nullptr;  // made on first use, gone before the process ends

World& TheWorld() {
  if (!g_world) g_world = new World;
  return *g_world;
}

size_t QuadsOf(const skel::UiSkeleton& sk) {
  size_t n = 0;
  for (auto& batch : sk.display()->mesh()) n += batch.vertices.size() / 4;
  return n;
}

void BM_AnimatedSkeletons(benchmark::State& state) {
  auto& world = TheWorld();
  auto screen = gui::New<gui::Component>();
  screen->SetSize(1136, 640);
  size_t quads = 0;
  for (int i = 0; i < kCritters; ++i) {
    auto sk = gui::New<skel::UiSkeleton>();
    sk->set_skeletonData(world.data);
    sk->loop = true;
    sk->set_animationName("idle");
    sk->SetPosition(60 + (i % 8) * 140.0f, 150 + (i / 8) * 200.0f);
    sk->SetScale(2, 2);
    quads += QuadsOf(*sk);
    screen->AddChild(sk);
  }
  gui::Stage::Inst()->AddChild(screen);
  // Drawn every time: the row measures drawing (an unchanged frame is not drawn again).
  for (auto _ : state) {
    gui::Renderer::Invalidate();
    eng::Engine::Frame(1.0f / 60);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(quads));
  screen->Dispose();
}

void BM_StillImages(benchmark::State& state) {
  auto& world = TheWorld();
  auto page = std::make_shared<gui::Texture>(world.data->atlases()[0]->materials()[0]->texture());
  auto screen = gui::New<gui::Component>();
  screen->SetSize(1136, 640);
  size_t quads = 0;
  for (int i = 0; i < kCritters; ++i)
    for (auto& slot : world.data->slots()) {
      if (slot.attachment < 0) continue;
      const auto& r = world.data->regions()[slot.attachment];
      auto img = gui::New<gui::Image>();
      img->set_texture(std::make_shared<gui::Texture>(page, gui::Rect{r.x, r.y, r.width, r.height}));
      img->SetPosition(60 + (i % 8) * 140.0f - r.pivotX * 2, 150 + (i / 8) * 200.0f - r.pivotY * 2);
      img->SetSize(r.width * 2, r.height * 2);
      screen->AddChild(img);
      ++quads;
    }
  gui::Stage::Inst()->AddChild(screen);
  // Drawn every time: the row measures drawing (an unchanged frame is not drawn again).
  for (auto _ : state) {
    gui::Renderer::Invalidate();
    eng::Engine::Frame(1.0f / 60);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(quads));
  screen->Dispose();
}

}  // namespace

BENCHMARK(BM_AnimatedSkeletons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StillImages)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const int rc = bench::RunWithRatios(argc, argv, {{"BM_AnimatedSkeletons", "BM_StillImages"}});
  delete g_world;
  return rc;
}
