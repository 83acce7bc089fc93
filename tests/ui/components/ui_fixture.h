// UiClassesTest: the resources fixture (fresh engine, manual clock, the host's folders, a real
// loopback content server) with the host's UI classes registered and the stage drawn offscreen.
#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/toolkit.h"
#include "resources/asset_holders.h"
#include "resources/load_manager.h"
#include "resources/resources_fixture.h"
#include "ui/components/ui_classes.h"

namespace zarvo::test {

class UiClassesTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    Zarvo::RegisterUiClasses();
    gui::Renderer::set_keepLastFrame(true);
  }

  gui::Stage& stage() { return *gui::Stage::Inst(); }
  Zarvo::AssetObject* record(const std::string& url) { return lm().GetAsset(url); }
  bool Referenced(const std::string& url, const std::string& key) {
    auto* r = record(url);
    return r && r->HasRef(key);
  }
  // The image holder loaded for url, or none.
  std::shared_ptr<Zarvo::ImageAsset> holder(const std::string& url) {
    return lm().GetData<std::shared_ptr<Zarvo::ImageAsset>>(url);
  }
  // Steps frames of `seconds` game time in all (1/10 s each).
  void Wait(float seconds) { Step(static_cast<int>(seconds * 10 + 0.5f), 0.1f); }
};

// PNG bytes of w × h whose pixel (x, y) is pixel(x, y) as 0xRRGGBBAA.
std::string PatternPng(int w, int h, const std::function<uint32_t(int, int)>& pixel);

}  // namespace zarvo::test
