// The boot screens over the real boot package compiled from the host's source.
#pragma once

#include <filesystem>

#include "host/ui_manager.h"
#include "platform/toolkit/stage.h"
#include "support/host_fixture.h"

namespace zarvo::test {

class ScreensTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    namespace fs = std::filesystem;
    // The package files must be in the built-in folder before UiManager starts up on them.
    fs::create_directories(assets() / "ui");
    for (auto& e : fs::directory_iterator(fs::path(ZARVO_BUILTIN_DIR) / "ui"))
      fs::copy_file(e.path(), assets() / "ui" / e.path().filename());
    Zarvo::UiManager::Inst().Init();
  }
  gui::Stage* root() { return gui::Stage::Inst(); }
  // Looks at direct children only and compares addresses without touching the object, so it also
  // answers for a view already disposed.
  bool OnRoot(const gui::Object* o) {
    for (size_t i = 0; i < root()->numChildren(); ++i)
      if (root()->GetChildAt(i) == o) return true;
    return false;
  }
};

}  // namespace zarvo::test
