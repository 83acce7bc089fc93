// The skeleton loader: a URL names a skeleton (by name, through the program's resolver, or an
// archive of the built-in assets); it is drawn inside the loader's size by fill and alignment,
// tinted, and plays its animation; a URL that names nothing is an error state.
#include <gtest/gtest.h>

#include "pack_ui_compiler.h"
#include "platform/skeleton/skeleton_loader.h"
#include "platform/toolkit/toolkit.h"
#include "skeleton_support.h"
#include "support/engine_fixture.h"
#include "support/ui_package.h"

namespace {

using zarvo::test::EngineTest;

struct Px {
  int r, g, b;
  bool operator==(const Px&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Px& p) { return o << "(" << p.r << "," << p.g << "," << p.b << ")"; }

const Px kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

class SkeletonLoaderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    auto bytes = eng::Archive::Write({
        {"hero.skel", eng::ArchiveAssetKind::Skeleton, zarvo::test::Bytes(zarvo::test::kSkeleton)},
        {"page.atlas", eng::ArchiveAssetKind::Text, zarvo::test::Bytes(zarvo::test::kAtlas)},
        {"page.png", eng::ArchiveAssetKind::Texture, zarvo::test::BlocksPng(16, 8, {0xFF0000, 0x00FF00})},
    });
    zarvo::test::WriteFile(assets() / "sk/hero.qvx", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    archive = zarvo::test::SkeletonArchive();
    ASSERT_TRUE(archive);
    data = skel::Rig::LoadAll(*archive).at(0);
    root = gui::Stage::Inst();
    root->SetOffscreenSize(100, 100);
    root->SetContentScale(100, 100);
  }
  void TearDown() override {
    skel::SkeletonLoader::Reset();
    EngineTest::TearDown();
  }
  // A 100 x 100 loader on the stage.
  std::shared_ptr<skel::SkeletonLoader> Loader() {
    auto l = gui::New<skel::SkeletonLoader>();
    l->SetSize(100, 100);
    root->AddChild(l);
    return l;
  }
  static Px At(int x, int y) {
    const auto frame = gui::Renderer::LastFrame();  // a picture of its own: held while read
    const uint8_t* p = frame->at(x, y);
    return {p[0], p[1], p[2]};
  }
  std::shared_ptr<eng::Archive> archive;
  std::shared_ptr<skel::Rig> data;
  gui::Stage* root = nullptr;
};

TEST_F(SkeletonLoaderTest, DrawsTheSkeletonInsideItsSizeByFillAndAlignment) {
  // The setup pose's box is 22 x 8: the red body (8 x 8 round the origin), then 6 units on
  // the green hand (8 x 8).
  struct Probe {
    int x, y;
    Px px;
  };
  struct Case {
    const char* name;
    gui::LoaderFit fill;
    gui::HAlign align;
    gui::VAlign valign;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"no fill at the top left", gui::LoaderFit::None, gui::HAlign::Left, gui::VAlign::Top,
       {{4, 4, kRed}, {18, 4, kGreen}, {50, 50, kBlack}, {4, 12, kBlack}}},
      {"no fill at the bottom right", gui::LoaderFit::None, gui::HAlign::Right, gui::VAlign::Bottom,
       {{82, 96, kRed}, {96, 96, kGreen}, {4, 4, kBlack}, {82, 88, kBlack}}},
      // 100 / 22 on both axes: 100 x 36 in the middle.
      {"scaled to fit in the middle", gui::LoaderFit::Scale, gui::HAlign::Center, gui::VAlign::Middle,
       {{18, 50, kRed}, {80, 50, kGreen}, {50, 10, kBlack}, {50, 90, kBlack}}},
      // 100 / 22 across, 100 / 8 down: the whole loader.
      {"stretched freely", gui::LoaderFit::Stretch, gui::HAlign::Left, gui::VAlign::Top,
       {{18, 90, kRed}, {80, 5, kGreen}, {50, 50, kBlack}}},
  };
  for (const Case& c : cases) {
    skel::SkeletonLoader::AddSkeleton("hero", data);
    auto l = Loader();
    l->set_fill(c.fill);
    l->set_align(c.align);
    l->set_verticalAlign(c.valign);
    l->set_url("hero");
    ASSERT_FALSE(l->failed()) << c.name;
    EXPECT_EQ(l->sourceWidth(), 22) << c.name;
    Step(1, 0.0f);
    for (const Probe& p : c.probes) EXPECT_EQ(At(p.x, p.y), p.px) << c.name << " at " << p.x << ", " << p.y;
    l->Dispose();
  }
}

TEST_F(SkeletonLoaderTest, PlaysItsAnimationLoopsAndTints) {
  skel::SkeletonLoader::AddSkeleton("hero", data);
  auto l = Loader();
  l->SetPosition(36, 46);  // the origin (the body's centre) at (40, 50)
  l->set_animationName("swing");  // kept until there is data
  l->set_url("hero");
  ASSERT_NE(l->state(), nullptr);
  ASSERT_NE(l->state()->GetCurrent(0), nullptr);
  EXPECT_EQ(l->state()->GetCurrent(0)->animationName(), "swing");
  EXPECT_TRUE(l->state()->GetCurrent(0)->loop);
  Step(1, 0.0f);
  EXPECT_EQ(At(56, 50), kGreen);  // the hand along +x: 10 to 18 right of the origin
  Step(1, 0.5f);                  // a quarter turn: the hand points down
  EXPECT_EQ(At(56, 50), kBlack);
  EXPECT_EQ(At(50, 56), kGreen);
  // Not playing: it stays; the time scale doubles the pace.
  l->playing = false;
  Step(1, 0.25f);
  EXPECT_NEAR(l->state()->GetCurrent(0)->trackTime(), 0.5f, 1e-4);
  l->playing = true;
  l->set_timeScale(2);
  Step(1, 0.25f);
  EXPECT_NEAR(l->state()->GetCurrent(0)->trackTime(), 1.0f, 1e-4);
  l->set_timeScale(-1);
  EXPECT_TRUE(Logged(eng::LogType::Error, "the time scale must be a finite number"));
  EXPECT_FLOAT_EQ(l->timeScale(), 2);
  l->set_loop(false);
  EXPECT_FALSE(l->state()->GetCurrent(0)->loop);
  // A tint multiplies the colours.
  l->set_animationName("");
  l->set_color({0.5f, 0.5f, 0.5f, 1});
  Step(1, 0.0f);
  Px body = At(40, 50), hand = At(54, 50);
  EXPECT_NEAR(body.r, 128, 2);
  EXPECT_EQ(body.g, 0);
  EXPECT_NEAR(hand.g, 128, 2);
}

TEST_F(SkeletonLoaderTest, URLsNameSkeletonsOrPutTheLoaderInItsErrorState) {
  skel::SkeletonLoader::AddSkeleton("hero", data);
  struct Case {
    const char* url;
    const char* error;  // empty: it shows a skeleton
  };
  const Case cases[] = {
      {"hero", ""},
      {"sk/hero.qvx", ""},
      {"sk/hero.qvx#hero", ""},
      {"sk/hero.qvx#hero.skel", ""},
      {"villain", "the URL \"villain\" names no skeleton"},
      {"sk/hero.qvx#villain", "holds no skeleton \"villain\""},
      {"sk/missing.qvx", "names no readable archive"},
      {"../sk/hero.qvx", "is refused: the path must stay inside the built-in assets"},
      {"/etc/hero.qvx", "is refused"},
  };
  for (const Case& c : cases) {
    auto l = Loader();
    l->set_url(c.url);
    Step(1, 0.0f);
    const bool ok = std::string(c.error).empty();
    EXPECT_EQ(l->failed(), !ok) << c.url;
    EXPECT_EQ(l->skeletonData() != nullptr, ok) << c.url;
    if (!ok) {
      EXPECT_NE(l->error().find(c.error), std::string::npos) << c.url << ": " << l->error();
      EXPECT_TRUE(Logged(eng::LogType::Error, c.error)) << c.url;
      EXPECT_EQ(At(4, 4), kBlack) << c.url << ": nothing drawn";
    } else {
      EXPECT_EQ(At(4, 4), kRed) << c.url;
    }
    // Another URL clears the error state.
    l->set_url("hero");
    EXPECT_FALSE(l->failed()) << c.url;
    l->Dispose();
  }
}

TEST_F(SkeletonLoaderTest, TheErrorSignCoversTheLoaderUntilAURLNamesASkeleton) {
  const char* source = R"({"id": "sign0001", "name": "signs",
    "images": [{"id": "bad01", "name": "bad", "color": "#0000FF", "width": 4, "height": 4}]})";
  ASSERT_TRUE(zarvo::test::InstallUiPackage(source, assets(), "ui/signs.bytes"));
  ASSERT_NE(gui::Package::AddPackage("ui/signs"), nullptr);
  gui::Settings::loaderErrorSign = "ui://signs/bad";
  skel::SkeletonLoader::AddSkeleton("hero", data);
  auto l = Loader();
  l->showErrorSign = true;
  l->set_url("villain");
  Step(1, 0.0f);
  EXPECT_EQ(At(50, 50), (Px{0, 0, 255}));  // the sign, stretched over the loader
  l->set_url("hero");
  Step(1, 0.0f);
  EXPECT_EQ(At(50, 50), kBlack);
  EXPECT_EQ(At(4, 4), kRed);
  // Without showErrorSign a failure draws nothing.
  l->showErrorSign = false;
  l->set_url("villain");
  Step(1, 0.0f);
  EXPECT_EQ(At(50, 50), kBlack);
  EXPECT_EQ(At(4, 4), kBlack);
}

TEST_F(SkeletonLoaderTest, TheResolverMayAnswerLaterAndAnswersForAnOldURLAreDropped) {
  std::vector<std::pair<std::string, skel::SkeletonLoader::Delivery>> asked;
  skel::SkeletonLoader::set_resolver([&](const std::string& url, skel::SkeletonLoader::Delivery done) {
    if (url.rfind("res/", 0) != 0) return false;  // left to the archive lookup
    asked.emplace_back(url, std::move(done));
    return true;
  });
  auto l = Loader();
  l->set_url("res/sk/hero");
  l->set_url("res/sk/other");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(l->skeletonData(), nullptr);
  asked[0].second(data, "");  // for the URL it no longer has
  EXPECT_EQ(l->skeletonData(), nullptr);
  Step(1);
  asked[1].second(data, "");
  EXPECT_EQ(l->skeletonData(), data);
  asked[1].second(nullptr, "late");  // only the first answer counts
  EXPECT_FALSE(l->failed());
  l->set_url("res/sk/none");
  asked.back().second(nullptr, "is not in the content");
  EXPECT_TRUE(l->failed());
  EXPECT_NE(l->error().find("is not in the content"), std::string::npos);
  // A URL the resolver does not take is looked up as an archive.
  l->set_url("sk/hero.qvx");
  EXPECT_NE(l->skeletonData(), nullptr);
  EXPECT_EQ(asked.size(), 3u);
  // Disposed before the answer: it is dropped.
  l->set_url("res/sk/hero");
  l->Dispose();
  asked.back().second(data, "");
  EXPECT_EQ(l->skeletonData(), nullptr);
}

TEST_F(SkeletonLoaderTest, PackageChildrenOfTheSkeletonKindAreSkeletonLoaders) {
  const char* source = R"({
    "id": "sklp0001", "name": "heroes",
    "components": [{"id": "scr01", "name": "Screen", "width": 100, "height": 100, "children": [
      {"type": "loader3d", "name": "hero", "url": "sk/hero.qvx#hero", "width": 100, "height": 100,
       "fill": "scale", "align": "center", "valign": "middle", "animation": "swing", "loop": false,
       "color": "#FFFFFF"}]}]
  })";
  ASSERT_TRUE(zarvo::test::InstallUiPackage(source, assets(), "ui/heroes.bytes"));
  ASSERT_NE(gui::Package::AddPackage("ui/heroes"), nullptr);
  skel::SkeletonLoader::UseForPackages();
  auto screen = std::dynamic_pointer_cast<gui::Component>(gui::Package::CreateObject("heroes", "Screen"));
  ASSERT_NE(screen, nullptr);
  auto* l = dynamic_cast<skel::SkeletonLoader*>(screen->GetChild("hero"));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->url(), "sk/hero.qvx#hero");
  EXPECT_EQ(l->fill(), gui::LoaderFit::Scale);
  EXPECT_EQ(l->align(), gui::HAlign::Center);
  EXPECT_EQ(l->animationName(), "swing");
  EXPECT_FALSE(l->loop());
  ASSERT_NE(l->skeletonData(), nullptr);
  ASSERT_NE(l->state()->GetCurrent(0), nullptr);
  EXPECT_FALSE(l->state()->GetCurrent(0)->loop);
  root->AddChild(screen);
  Step(1, 0.0f);
  EXPECT_EQ(At(18, 50), kRed);
  EXPECT_EQ(At(80, 50), kGreen);
}

}  // namespace
