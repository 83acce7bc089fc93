// The host's image class against the toolkit's own, in one run: a screen of 500 images built
// from a package and shown on the stage, then taken off and dropped.
//  - ours: the background package "bg", whose images take their shared atlas from the load
//    manager (loaded once before the measure and kept referenced, so every construction finds
//    it loaded: the handler runs at once, the item's region texture is reused);
//  - the peer: the same screen from a package "plain" built by the toolkit's own image class,
//    its atlas taken from the package.
// The ratio ours / peer is the cost of the host's behaviour per screen.
#include <filesystem>
#include <string>

#include "base/global.h"
#include "base/loom.h"
#include "bench_ratio.h"
#include "pack_ui_compiler.h"
#include "platform/engine/archive.h"
#include "platform/engine/engine.h"
#include "platform/engine/thread_pool.h"
#include "platform/toolkit/toolkit.h"
#include "resources/load_manager.h"
#include "ui/components/ui_classes.h"

namespace {

namespace fs = std::filesystem;
constexpr int kImages = 500;

std::string Source(const std::string& id, const std::string& name) {
  std::string s = R"({"id": ")" + id + R"(", "name": ")" + name + R"(",
    "images": [
      {"id": "sky0", "name": "sky", "color": "#0000FF", "width": 64, "height": 32},
      {"id": "sun0", "name": "sun", "color": "#FFFF00", "width": 16, "height": 16}],
    "components": [{"id": "scr0", "name": "Screen", "width": 1136, "height": 640, "children": [)";
  for (int i = 0; i < kImages; ++i) {
    if (i) s += ",";
    s += R"({"type": "image", "src": ")" + std::string(i % 2 ? "sun" : "sky") + R"(", "x": )" +
         std::to_string((i * 37) % 1000) + R"(, "y": )" + std::to_string((i * 53) % 600) + "}";
  }
  return s + "]}]}";
}

struct World {
  fs::path root;
  std::shared_ptr<gui::Object> keeper;  // a bg screen kept on the stage: the atlas stays loaded

  World() {
    root = fs::temp_directory_path() / ("zarvo-bench-components-" + std::to_string(::getpid()));
    fs::create_directories(root / "data");
    fs::create_directories(root / "assets");
    eng::EngineOptions options;
    options.dataPath = (root / "data").string();
    options.assetsPath = (root / "assets").string();
    eng::Engine::Start(options);
    Zarvo::Global::LocalRoot = options.dataPath + "/";
    Zarvo::Global::StreamPath = options.assetsPath + "/";
    Zarvo::Global::CdnRoot = "http://127.0.0.1:9/res/";  // never reached: the atlas is cached
    Zarvo::Loom::Initialize();
    Add(Source("bgpk0001", "bg"), /*atlasFromLoadManager=*/true);
    Add(Source("plnp0001", "plain"), false);
    Zarvo::RegisterUiClasses();
    keeper = gui::Package::CreateObject("bg", "Screen");
    gui::Stage::Inst()->AddChild(keeper);
    for (int i = 0; i < 600 && Zarvo::LoadManager::Inst().HasCleared("res/ui/bg/bg_atlas0.png"); ++i)
      eng::Engine::Frame(1.0f / 60);
  }
  ~World() {
    keeper.reset();
    eng::ThreadPool::Drain();
    eng::Engine::Shutdown();
    eng::ThreadPool::Reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void Add(const std::string& source, bool atlasFromLoadManager) {
    pack::CompiledPackage compiled;
    std::string error;
    if (!pack::CompileUiPackage(source, root, compiled, error)) {
      std::fprintf(stderr, "bench: %s\n", error.c_str());
      std::exit(1);
    }
    auto files = std::make_shared<std::map<std::string, std::vector<uint8_t>>>();
    std::vector<uint8_t> description;
    for (auto& f : compiled.files) {
      if (f.isDescription) {
        description = f.bytes;
      } else if (atlasFromLoadManager) {
        // The cached copy the load manager reads: "res/ui/bg/" + atlas file, as an archive.
        auto bytes = eng::Archive::Write({{f.name, eng::ArchiveAssetKind::Texture, f.bytes}});
        fs::create_directories(root / "data/res/ui/bg");
        std::FILE* out = std::fopen((root / "data/res/ui/bg" / (f.name + ".qvx")).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
      } else {
        (*files)[f.name] = f.bytes;
      }
    }
    gui::Package::AddPackage(gui::ByteBuffer(description),
                               [files](const std::string& n) -> std::optional<std::vector<uint8_t>> {
                                 auto it = files->find(n);
                                 if (it == files->end()) return std::nullopt;
                                 return it->second;
                               });
  }
};

World* g_world = nullptr;

World& TheWorld() {
  if (!g_world) g_world = new World();
  return *g_world;
}

void ShowScreen(benchmark::State& state, const char* package) {
  TheWorld();
  for (auto _ : state) {
    auto screen = gui::Package::CreateObject(package, "Screen");
    gui::Stage::Inst()->AddChild(screen);
    benchmark::DoNotOptimize(screen->width());
    screen->RemoveFromParent();
    screen->Dispose();
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

void BM_HostImages(benchmark::State& state) {
  Zarvo::RegisterUiClasses();
  ShowScreen(state, "bg");
}

void BM_ToolkitImages(benchmark::State& state) {
  gui::ObjectFactory::SetObjectCreator(gui::ObjectKind::Image,
                                         [] { return std::static_pointer_cast<gui::Object>(gui::New<gui::Image>()); });
  ShowScreen(state, "plain");
  Zarvo::RegisterUiClasses();
}

BENCHMARK(BM_HostImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToolkitImages)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const int rc = bench::RunWithRatios(argc, argv, {{"BM_HostImages", "BM_ToolkitImages"}});
  delete g_world;
  return rc;
}
