// One screen with every behaviour of the host's UI classes at once, drawn headless and saved as
// components_demo.png in the test's working folder: background images through the load
// manager, a tinted loader, a masked scrolling list and a button whose icon reaches its extra
// icon loaders.
#include <gtest/gtest.h>

#include "platform/engine/archive.h"
#include "ui/components/package_support.h"
#include "ui/components/render_support.h"
#include "ui/components/ui_fixture.h"
#include "ui/components/z_button.h"
#include "ui/components/z_image.h"
#include "ui/components/z_list.h"
#include "ui/components/z_loader.h"

namespace Zarvo {
namespace {

using zarvo::test::PixelAt;

// The package source for the whole screen. The list holds six rows of 40, 240 in all, in a height
// of 150, so it has something to clip. Each row's fill is only 36 high, which leaves a gap of 4
// between rows. The button's loaders icon0 and icon1 name no image here, so what they show has to
// come from the button's icon.
const char* kScreen = R"({
  "id": "bgdemo01", "name": "bg",
  "images": [
    {"id": "sky0", "name": "sky", "color": "#3070C0", "width": 256, "height": 128},
    {"id": "hill", "name": "hill", "color": "#208030", "width": 128, "height": 64},
    {"id": "star", "name": "star", "color": "#FFFFFF", "width": 24, "height": 24}
  ],
  "components": [
    {"id": "row0", "name": "Row", "width": 300, "height": 40, "children": [
      {"type": "graph", "name": "fill", "width": 300, "height": 36, "fill": "#C04040"}]},
    {"id": "btn0", "name": "IconButton", "extension": "button", "width": 160, "height": 48,
     "icon": "ui://bgdemo01star", "children": [
       {"type": "graph", "name": "face", "width": 160, "height": 48, "fill": "#404040"},
       {"type": "loader", "name": "icon", "x": 8, "y": 12, "width": 24, "height": 24},
       {"type": "loader", "name": "icon0", "x": 68, "y": 12, "width": 24, "height": 24},
       {"type": "loader", "name": "icon1", "x": 128, "y": 12, "width": 24, "height": 24}]},
    {"id": "scr0", "name": "Demo", "width": 1136, "height": 640, "children": [
      {"type": "graph", "name": "back", "width": 1136, "height": 640, "fill": "#101018"},
      {"type": "image", "name": "sky", "src": "sky", "x": 0, "y": 0, "width": 1136, "height": 300},
      {"type": "image", "name": "hill", "src": "hill", "x": 100, "y": 220, "width": 400, "height": 200},
      {"type": "loader", "name": "tinted", "url": "ui://bgdemo01star", "x": 600, "y": 40,
       "width": 96, "height": 96, "fill": "scale"},
      {"type": "list", "name": "list", "x": 700, "y": 300, "width": 300, "height": 150, "scroll": true,
       "defaultItem": "Row", "items": [{}, {}, {}, {}, {}, {}]},
      {"name": "button", "src": "IconButton", "x": 100, "y": 500}
    ]}
  ]
})";

class DemoScreenTest : public zarvo::test::UiClassesTest {};

TEST_F(DemoScreenTest, TheScreenDrawsEveryBehaviourHeadless) {
  // Without its atlases the package cannot supply its own images, so they have to arrive through
  // the server filled below.
  auto added = zarvo::test::AddCompiledPackage(kScreen, /*withAtlases=*/false);
  ASSERT_NE(added.package, nullptr);
  // Each compiled atlas is wrapped as a texture in an archive and put under the path that the last
  // check of this test counts.
  for (auto& [file, png] : added.atlases)
    server.Put("res/ui/bg/" + file + ".qvx",
               zarvo::test::ArchiveBytes({{file, eng::ArchiveAssetKind::Texture,
                                           std::vector<uint8_t>(png.begin(), png.end())}}));
  auto screen = std::dynamic_pointer_cast<gui::Component>(gui::Package::CreateObject("bg", "Demo"));
  ASSERT_NE(screen, nullptr);
  auto* tinted = screen->GetChildAs<ZLoader>("tinted");
  ASSERT_NE(tinted, nullptr);
  // Tinted before the image has arrived, so the colour has to carry over to content loaded later.
  tinted->set_yColor(std::string("#ffcc00"));
  stage().AddChild(screen);
  auto* button = screen->GetChildAs<ZButton>("button");
  ASSERT_NE(button, nullptr);
  // Tells whether a loader or an image has its texture yet. A null pointer fails both casts and
  // gives false, as does an object of another type.
  auto shows = [](gui::Object* o) {
    if (auto* l = dynamic_cast<gui::Loader*>(o)) return l->texture() != nullptr;
    if (auto* i = dynamic_cast<gui::Image*>(o)) return i->texture() != nullptr;
    return false;
  };
  // The images load asynchronously, so the frame is drawn only after these objects have their
  // textures; an earlier frame could lack them.
  ASSERT_TRUE(StepUntil([&] {
    return shows(screen->GetChild("sky")) && shows(screen->GetChild("hill")) && shows(tinted) &&
           shows(button->GetChild("icon0")) && shows(button->GetChild("icon1"));
  }));
  zarvo::test::RenderNow();
  ASSERT_TRUE(gui::Renderer::SaveLastFrame("components_demo.png"));

  // Positions below are in the screen's design units, while PixelAt takes frame pixels, so each is
  // multiplied by the stage's scale.
  const float s = stage().contentScale();
  auto at = [&](float x, float y) { return PixelAt(static_cast<int>(x * s), static_cast<int>(y * s)); };
  EXPECT_EQ(at(50, 50).b, 0xC0);                      // the sky, from the load manager
  // The hill is 128 × 64 in the package but is laid out as 400 × 200 from (100, 220), so it
  // reaches (500, 420) and covers this point.
  EXPECT_EQ(at(300, 350).g, 0x80);                    // the hill, stretched to its designed size
  // The centre of the loader: 600 + 96 / 2 = 648 and 40 + 96 / 2 = 88.
  auto tint = at(648, 88);                            // white star tinted #ffcc00
  EXPECT_EQ(tint.r, 0xFF);
  EXPECT_EQ(tint.g, 0xCC);
  EXPECT_EQ(tint.b, 0x00);
  // The list starts at y = 300, so this is 20 into it, within the first row's fill.
  EXPECT_EQ(at(800, 320).r, 0xC0);                    // a list row inside the list
  // The list ends at 300 + 150 = 450. Unclipped, the fifth row would start at 300 + 4 * 40 = 460
  // and its fill would cover y = 470.
  EXPECT_NE(at(800, 470).r, 0xC0);                    // rows below the list are clipped
  // The button is at (100, 500) and its loaders are 24 wide at x = 8, 68 and 128, so their centres
  // are at 120, 180 and 240, and at y = 500 + 12 + 12 = 524. The face behind them has red 0x40, so
  // 0xFF can only come from a star.
  for (float x : {120.0f, 180.0f, 240.0f}) EXPECT_EQ(at(x, 524).r, 0xFF);  // three icons
  // Several objects wait for this atlas, yet it must be requested only once.
  EXPECT_EQ(server.Hits("res/ui/bg/bg_atlas0.png.qvx"), 1);
}

}  // namespace
}  // namespace Zarvo
