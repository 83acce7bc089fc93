/*
 * Checks how ZLoader shows images fetched through the load manager: when it holds a reference to
 * an image, when it lets go, and what it does with results that come late or fail. The fixture
 * serves two images and records what happens in two places: `shown` lists the URLs passed to the
 * loader's hook, and `finished` counts completed loads per URL. Loading is asynchronous, so tests
 * step until a texture appears, and they hold back a response when they need to act in between.
 * References are looked up by the loader's _uid.
 */
#include <gtest/gtest.h>

#include "ui/components/render_support.h"
#include "ui/components/ui_fixture.h"
#include "ui/components/z_loader.h"

namespace Zarvo {
namespace {

using zarvo::test::PatternPng;

class LoaderTest : public zarvo::test::UiClassesTest {
 protected:
  // The two images differ in size and colour, so a test can tell which one a loader shows. Both
  // callbacks capture the fixture, and LoadAction is shared by all loaders.
  void SetUp() override {
    UiClassesTest::SetUp();
    server.Put("img/star.png", PatternPng(40, 30, [](int, int) { return 0x00ff00ffu; }));
    server.Put("img/moon.png", PatternPng(20, 10, [](int, int) { return 0x0000ffffu; }));
    ZLoader::LoadAction = [this](const std::shared_ptr<ZLoader>& loader) {
      shown.push_back(loader->url());
    };
    lm().OnLoadFinish = [this](const std::string& url, const Zarvo::Payload&) { ++finished[url]; };
  }
  // The static cast relies on the factory making a ZLoader, which the first test verifies with a
  // dynamic cast.
  std::shared_ptr<ZLoader> OnStage() {
    auto loader = std::static_pointer_cast<ZLoader>(
        gui::ObjectFactory::NewObject(gui::ObjectKind::Loader));
    loader->SetSize(100, 100);
    stage().AddChild(loader);
    return loader;
  }
  // After its image is released a loader can still hold the old, disposed texture, so a non-null
  // pointer alone does not mean that something is shown.
  bool ShowsTexture(ZLoader& loader) { return loader.texture() && !loader.texture()->disposed(); }
  std::vector<std::string> shown;
  std::map<std::string, int> finished;
};

TEST_F(LoaderTest, FactoryMakesHostLoadersThatAreNotTouchable) {
  auto loader = gui::ObjectFactory::NewObject(gui::ObjectKind::Loader);
  auto* ours = dynamic_cast<ZLoader*>(loader.get());
  ASSERT_NE(ours, nullptr);
  EXPECT_FALSE(ours->touchable());
  EXPECT_EQ(ours->_uid, ours->id());
  EXPECT_EQ(ours->yColor(), "#ffffff");
}

TEST_F(LoaderTest, ShowsAnExternalImageAtItsSizeReferencedWhileOnStage) {
  auto loader = OnStage();
  loader->set_url("img/star.png");
  ASSERT_EQ(loader->_urlBak, std::optional<std::string>("img/star.png"));
  ASSERT_TRUE(StepUntil([&] { return ShowsTexture(*loader); }));
  EXPECT_EQ(loader->texture(), holder("img/star.png")->NTex());
  EXPECT_FLOAT_EQ(loader->sourceWidth(), 40);
  EXPECT_FLOAT_EQ(loader->sourceHeight(), 30);
  EXPECT_EQ(shown, std::vector<std::string>{"img/star.png"});
  EXPECT_TRUE(Referenced("img/star.png", loader->_uid));
  EXPECT_EQ(record("img/star.png")->clearTime, LoadManager::ClearTime);

  // Drawn: the loader's area shows the image's green.
  zarvo::test::RenderNow();
  // The image is 40 × 30 and pure green, so the point lies inside it and has no red.
  auto p = zarvo::test::PixelAt(10, 10);
  EXPECT_EQ(p.g, 255);
  EXPECT_EQ(p.r, 0);
}

TEST_F(LoaderTest, OffStageWithinTheClearTimeKeepsTheImageAndLongerFetchesItAgain) {
  auto loader = OnStage();
  loader->set_url("img/star.png");
  ASSERT_TRUE(StepUntil([&] { return ShowsTexture(*loader); }));
  auto first = loader->texture();

  loader->RemoveFromParent();
  EXPECT_FALSE(Referenced("img/star.png", loader->_uid));
  // 29 stays just inside the clear time and the 31 used further down just exceeds it. Only the
  // second absence may release the image.
  Wait(29);
  stage().AddChild(loader);
  EXPECT_TRUE(Referenced("img/star.png", loader->_uid));
  Wait(40);  // referenced: never released
  EXPECT_EQ(record("img/star.png")->state, AssetState::Success);
  EXPECT_EQ(loader->texture(), first);
  EXPECT_EQ(finished["img/star.png"], 1);

  loader->RemoveFromParent();
  Wait(31);
  EXPECT_EQ(record("img/star.png")->state, AssetState::None);  // released
  EXPECT_TRUE(first->disposed());
  stage().AddChild(loader);
  EXPECT_TRUE(Referenced("img/star.png", loader->_uid));
  ASSERT_TRUE(StepUntil([&] { return ShowsTexture(*loader); }));
  // Two loads in all: the first and the one after the release. The short absence caused neither a
  // fetch nor another call of the hook, which is why `shown` has two entries as well.
  EXPECT_EQ(finished["img/star.png"], 2);
  EXPECT_NE(loader->texture(), first);
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(LoaderTest, AnotherUrlBeforeArrivalDropsTheReferenceAndIgnoresTheLateImage) {
  // Held back so that the URL can change while the first request is still open.
  server.Hold("img/star.png");
  auto loader = gui::New<ZLoader>();
  loader->set_url("img/star.png");
  stage().AddChild(loader);  // on the stage while waiting: referenced
  // Waits until the request has reached the server; otherwise the URL could change before there
  // was anything to arrive late.
  ASSERT_TRUE(StepUntil([&] { return server.Waiting("img/star.png") == 1; }));
  EXPECT_TRUE(Referenced("img/star.png", loader->_uid));

  loader->set_url("img/moon.png");
  EXPECT_FALSE(Referenced("img/star.png", loader->_uid));
  ASSERT_TRUE(StepUntil([&] { return ShowsTexture(*loader); }));
  auto moon = loader->texture();
  server.Release("img/star.png");
  ASSERT_TRUE(StepUntilFinished("img/star.png"));
  // A few more steps give the late image a chance to replace the current one wrongly before the
  // checks.
  Step(3);
  EXPECT_EQ(loader->texture(), moon);
  EXPECT_EQ(loader->url(), "img/moon.png");
  EXPECT_FALSE(Referenced("img/star.png", loader->_uid));
  EXPECT_TRUE(Referenced("img/moon.png", loader->_uid));
  EXPECT_EQ(shown, std::vector<std::string>{"img/moon.png"});
}

TEST_F(LoaderTest, BackOnStageItShowsTheImageLoadedAgainMeanwhile) {
  auto loader = OnStage();
  loader->set_url("img/star.png");
  ASSERT_TRUE(StepUntil([&] { return ShowsTexture(*loader); }));
  auto first = loader->texture();
  loader->RemoveFromParent();
  // Released and loaded again by someone else while the loader was away.
  lm().ClearAsset("img/star.png");
  EXPECT_TRUE(first->disposed());
  lm().LoadImage("img/star.png", {}, LoadManager::ClearTime);
  ASSERT_TRUE(StepUntilFinished("img/star.png"));
  stage().AddChild(loader);
  // Checked without stepping: the loader must take the new texture from the holder at the moment
  // it returns to the stage.
  ASSERT_TRUE(ShowsTexture(*loader));
  EXPECT_EQ(loader->texture(), holder("img/star.png")->NTex());
  EXPECT_TRUE(Referenced("img/star.png", loader->_uid));
}

TEST_F(LoaderTest, ClearingTheUrlReleasesTheImageAndStopsListening) {
  auto loader = OnStage();
  loader->set_url("img/star.png");
  ASSERT_TRUE(StepUntil([&] { return ShowsTexture(*loader); }));
  loader->set_url("");
  EXPECT_FALSE(loader->_urlBak.has_value());
  EXPECT_FALSE(Referenced("img/star.png", loader->_uid));
  // With the listener gone, leaving and re-entering the stage below cannot bring the reference
  // back.
  EXPECT_EQ(loader->listenerCount(gui::Events::AddedToStage), 0u);
  loader->RemoveFromParent();
  stage().AddChild(loader);
  EXPECT_FALSE(Referenced("img/star.png", loader->_uid));
}

TEST_F(LoaderTest, ShowAndHideAreHarmlessWhenRepeated) {
  auto loader = OnStage();
  loader->set_url("img/star.png");
  ASSERT_TRUE(StepUntil([&] { return ShowsTexture(*loader); }));
  EXPECT_EQ(loader->listenerCount(gui::Events::AddedToStage), 1u);
  for (int i = 0; i < 3; ++i) {
    loader->RemoveFromParent();
    stage().AddChild(loader);
  }
  EXPECT_EQ(loader->listenerCount(gui::Events::AddedToStage), 1u);
  // Coming back must neither add a second listener nor count the same loader twice, so after three
  // rounds there is still one reference.
  EXPECT_EQ(record("img/star.png")->RefCount(), 1u);
}

TEST_F(LoaderTest, AFailedImageLeavesTheLoaderAsItWas) {
  auto loader = OnStage();
  loader->set_url("img/missing.png");
  ASSERT_TRUE(StepUntilFinished("img/missing.png"));
  EXPECT_EQ(record("img/missing.png")->state, AssetState::Fail);
  EXPECT_EQ(loader->texture(), nullptr);
  EXPECT_TRUE(shown.empty());
  // The URL is kept after a failure; only the texture and the hook are left out.
  EXPECT_EQ(loader->_urlBak, std::optional<std::string>("img/missing.png"));
}

TEST_F(LoaderTest, AHolderWithoutTextureIsAFailedLoadAndLateCompletionsAreIgnored) {
  server.Hold("img/star.png");
  auto loader = OnStage();
  loader->set_url("img/star.png");
  // A holder without a texture: the toolkit's failed state, no reference, no hook.
  loader->LoadComplete("img/star.png", Zarvo::Payload(std::make_shared<ImageAsset>()));
  EXPECT_EQ(loader->texture(), nullptr);
  EXPECT_FALSE(Referenced("img/star.png", loader->_uid));
  EXPECT_TRUE(shown.empty());
  // No holder, or a URL the loader does not use: nothing at all.
  loader->LoadComplete("img/star.png", Zarvo::Payload());
  auto other = std::make_shared<ImageAsset>();
  loader->LoadComplete("img/moon.png", Zarvo::Payload(other));
  EXPECT_EQ(loader->_urlBak, std::optional<std::string>("img/star.png"));
  EXPECT_TRUE(shown.empty());
  server.Release("img/star.png");
  ASSERT_TRUE(StepUntil([&] { return ShowsTexture(*loader); }));
  // Only the real arrival ran the hook; none of the three completions made by hand did.
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(LoaderTest, ADisposedLoaderHoldsNoReferenceAndIgnoresItsImage) {
  server.Hold("img/star.png");
  auto loader = gui::New<ZLoader>();
  loader->set_url("img/star.png");
  stage().AddChild(loader);
  ASSERT_TRUE(Referenced("img/star.png", loader->_uid));
  // Copied because the loader is destroyed before the test ends, while the reference is still
  // looked up by this id.
  const std::string uid = loader->_uid;
  loader->Dispose();
  EXPECT_FALSE(Referenced("img/star.png", uid));
  // Drops the test's own pointer while the request is still held, so the image arrives for a
  // loader that has been disposed.
  loader.reset();
  server.Release("img/star.png");
  ASSERT_TRUE(StepUntilFinished("img/star.png"));
  EXPECT_TRUE(shown.empty());
}

TEST_F(LoaderTest, YColorTintsTheContentAndNoneMeansWhite) {
  auto loader = OnStage();
  loader->set_yColor(std::string("#ff0000"));
  EXPECT_EQ(loader->yColor(), "#ff0000");
  EXPECT_EQ(loader->color(), (gui::Color{1, 0, 0, 1}));
  loader->set_yColor(std::nullopt);
  EXPECT_EQ(loader->yColor(), "#ffffff");
  EXPECT_EQ(loader->color(), gui::Color::White());
  // An empty text is kept as given, unlike no value, which reads back as #ffffff; both colour the
  // content white.
  loader->set_yColor(std::string(""));
  EXPECT_EQ(loader->yColor(), "");
  EXPECT_EQ(loader->color(), gui::Color::White());

  // Drawn: a white image tinted red shows red.
  server.Put("img/white.png", PatternPng(10, 10, [](int, int) { return 0xffffffffu; }));
  // White multiplied by the tint gives the tint itself, so the drawn pixel must be pure red.
  loader->set_yColor(std::string("#ff0000"));
  loader->set_url("img/white.png");
  ASSERT_TRUE(StepUntil([&] { return ShowsTexture(*loader); }));
  zarvo::test::RenderNow();
  auto p = zarvo::test::PixelAt(5, 5);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.g, 0);
  EXPECT_EQ(p.b, 0);
}

}  // namespace
}  // namespace Zarvo
