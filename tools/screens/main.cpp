// zarvo-screens: pictures of the boot screens, drawn headless from the real boot package.
//
//   zarvo-screens BUILTIN_DIR OUT_DIR
//
// BUILTIN_DIR holds the compiled "ui/a_qvx"; OUT_DIR gets one PNG per screen and screen shape:
// the update screen at 42%, the package dialog, the message box counting down and a toast, at
// 1136 x 640 and at the phone shapes 19.5:9 (2340 x 1080) and 4:3 (1024 x 768).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "base/global.h"
#include "host/app.h"
#include "host/ui_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/thread_pool.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/renderer.h"
#include "screens/app_update_view.h"
#include "screens/lan.h"
#include "screens/msg_box_view.h"
#include "screens/msg_text.h"
#include "screens/res_update_view.h"

namespace fs = std::filesystem;
using namespace Zarvo;

namespace {

struct Shape {
  const char* name;
  int width, height;
};

// Runs one full engine lifetime per picture, from Start to Shutdown, so each screen begins on a
// newly started engine with an empty data folder. `show` is called once, after the app and the UI
// manager are up and before the first frame. Returns whether the PNG was saved.
bool Picture(const fs::path& builtin, const fs::path& out, const Shape& shape, const char* screen,
             const std::function<void()>& show, int frames, float dt) {
  // The process id in the name keeps runs going on at the same time out of each other's data.
  const fs::path data = fs::temp_directory_path() / ("zarvo-screens-" + std::to_string(getpid()));
  fs::create_directories(data);
  eng::EngineOptions options;
  options.assetsPath = builtin.string();
  options.dataPath = data.string();
  eng::Engine::Start(options);
  Global::LocalRoot = data.string() + "/";
  gui::Stage::Inst()->SetOffscreenSize(shape.width, shape.height);
  gui::Renderer::set_keepLastFrame(true);
  App::Inst().Run();
  UiManager::Inst().Init();
  show();
  // The step is fixed, not measured, so the moment pictured doesn't depend on drawing speed: 60
  // frames of 1/60 bring a screen to one second, 30 to half a second.
  for (int i = 0; i < frames; ++i) eng::Engine::Frame(dt);
  const auto file = out / (std::string(screen) + "-" + shape.name + ".png");
  // Saved while the engine is still up; the name joins screen and shape, as in
  // "update-19.5x9.png".
  const bool ok = gui::Renderer::SaveLastFrame(file.string());
  eng::ThreadPool::Drain();
  eng::Engine::Shutdown();
  eng::ThreadPool::Reset();
  fs::remove_all(data);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zarvo-screens BUILTIN_DIR OUT_DIR\n");
    return 2;
  }
  // SDL reads these when its subsystems start, so they are set before any engine start; the final
  // 1 overrides values already in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const fs::path builtin = fs::absolute(argv[1]), out = fs::absolute(argv[2]);
  if (!fs::exists(builtin / "ui" / "a_qvx.bytes")) {
    std::fprintf(stderr, "zarvo-screens: no ui/a_qvx.bytes under %s\n", argv[1]);
    return 2;
  }
  fs::create_directories(out);
  const Shape shapes[] = {{"1136x640", 1136, 640}, {"19.5x9", 2340, 1080}, {"4x3", 1024, 768}};
  bool ok = true;
  for (const auto& shape : shapes) {
    // `&=` doesn't short-circuit: after a failed picture the rest are still drawn, and the exit
    // code becomes 1.
    ok &= Picture(builtin, out, shape, "update", [] {
      ResUpdateView::Inst().Show();
      ResUpdateView::Inst().maxProgress = 42.7f;
    }, 60, 1.0f / 60);
    ok &= Picture(builtin, out, shape, "package", [] { AppUpdateView::Current().Show(12949873, ""); }, 3, 1.0f / 60);
    ok &= Picture(builtin, out, shape, "msgbox", [] {
      ResUpdateView::Inst().Show();
      MsgBoxView::Inst().Show(Lan::ID_6, 5, [] { return true; });
    }, 30, 1.0f / 60);
    ok &= Picture(builtin, out, shape, "toast", [] {
      ResUpdateView::Inst().Show();
      MsgText::ShowMsg("已复制到剪贴板");
    }, 40, 1.0f / 60);
  }
  return ok ? 0 : 1;
}
