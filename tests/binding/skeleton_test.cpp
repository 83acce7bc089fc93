// The skeletal animation runtime seen from scripts: a skeleton loaded with LoadSk shown by a
// UiSkeleton on the stage, the animation state and its entries, and the scene's
// AnimatedSkeleton.
#include <gtest/gtest.h>

#include "base/global.h"
#include "base/loom.h"
#include "binding_fixture.h"
#include "platform/engine/scene_object.h"
#include "platform/skeleton/ui_skeleton.h"
#include "platform/skeleton/skeleton_view.h"
#include "platform/skeleton/skeleton_support.h"
#include "platform/toolkit/toolkit.h"
#include "resources/asset_holders.h"

namespace zarvo::test {
namespace {

// Fixture for the skeleton runtime. Tests get their rig in one of two ways: through the load
// manager, which needs the roots and the Loom prepared here, or from GiveData, which reads it
// natively and sets the script global data. Global goes the other way and fetches the native
// object behind a script variable.
class SkeletonBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    Zarvo::Global::LocalRoot = data().string() + "/";
    Zarvo::Global::StreamPath = assets().string() + "/";
    Zarvo::Loom::Initialize();
  }
  // Skeleton data read here, handed to the script as the global `data`.
  void GiveData() {
    // Kept in a member so that the archive outlives this call, and so that a test can unload it
    // under a script that still holds the rig.
    archive = SkeletonArchive();
    // ASSERT returns from this helper only; after a failure the test body goes on without the
    // global data.
    ASSERT_TRUE(archive);
    auto all = skel::Rig::LoadAll(*archive);
    ASSERT_EQ(all.size(), 1u);
    SetGlobal("data", all[0]);
  }
  // The host object a script global holds.
  template <class T>
  std::shared_ptr<T> Global(const std::string& name) {
    // V8 needs the isolate, a handle scope and the context entered before a global can be read.
    // The local handle ends with these scopes; only the shared pointer leaves the function.
    v8::Isolate::Scope is(env->isolate());
    v8::HandleScope hs(env->isolate());
    auto ctx = env->context();
    v8::Context::Scope cs(ctx);
    v8::Local<v8::Value> v;
    // An empty result means that the read itself threw, and the caller gets null.
    if (!ctx->Global()->Get(ctx, jsb::Str(env->isolate(), name)).ToLocal(&v)) return nullptr;
    return jsb::Conv<std::shared_ptr<T>>::From(env.get(), v);
  }
  std::shared_ptr<eng::Archive> archive;
};

TEST_F(SkeletonBindingTest, AScriptShowsALoadedSkeletonLoopingOnTheStageAndHearsItComplete) {
  // The archive carries all the rig depends on: the skeleton, the atlas text and the atlas page, a
  // picture of one red and one green block.
  auto bytes = eng::Archive::Write({
      {"hero.skel", eng::ArchiveAssetKind::Skeleton, Bytes(kSkeleton)},
      {"page.atlas", eng::ArchiveAssetKind::Text, Bytes(kAtlas)},
      {"page.png", eng::ArchiveAssetKind::Texture, BlocksPng(16, 8, {0xFF0000, 0x00FF00})},
  });
  // The size is passed explicitly because the archive is binary and may contain zero bytes. The
  // file has the suffix .qvx while the script asks for res/sk/hero; the loader adds the suffix.
  WriteFile(data() / "res/sk/hero.qvx", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  auto* root = gui::Stage::Inst();
  // Window and content are both 100 x 100, so stage units equal pixels, and the same 50, 50 serves
  // the script's position, the pointer and the pixel check.
  root->SetOffscreenSize(100, 100);
  root->SetContentScale(100, 100);
  // The renderer has to be told to keep frames before one is drawn, or LastFrame would have
  // nothing to give.
  gui::Renderer::set_keepLastFrame(true);
  // The data is set before the animation name, and the name before GetCurrent(0), since the entry
  // on track 0 exists only once an animation was chosen. The "loaded" entry is pushed last, so
  // waiting for got to fill also waits for the hooks and the stage.
  env->Eval(R"(
    var got = [];
    var sk = null;
    host.Zarvo.LoadManager.Inst.LoadSk('res/sk/hero', function (url, asset) {
      sk = new host.skel.UiSkeleton();
      sk.skeletonData = asset.data;
      sk.loop = true;
      sk.AnimationName = 'swing';
      var entry = sk.Mixer.GetCurrent(0);
      entry.complete = function (e) { got.push('complete ' + e.animationName + ' ' + e.isComplete); };
      sk.Mixer.complete = function (e) { got.push('state complete'); };
      var panel = new host.gui.Component();
      panel.SetSize(100, 100);
      host.gui.Stage.Inst.AddChild(panel);
      panel.AddChild(sk);
      sk.SetPosition(50, 50);
      sk.onClick(function () {   // a press on Pip plays something else once, then the loop again
        var state = sk.Mixer;
        state.SetAnimation(0, 'hop', false);
        state.AddAnimation(0, 'swing', true, 0);
        got.push('clicked');
      });
      got.push('loaded ' + url + ' ' + sk.AnimationName + ' ' + entry.loop + ' ' + sk.onStage);
    });
  )");
  ASSERT_TRUE(StepUntil([&] { return Eval("got.length") != "0"; }));
  EXPECT_EQ(Eval("got.join('|')"), "loaded res/sk/hero swing true true");
  auto sk = Global<skel::UiSkeleton>("sk");
  ASSERT_TRUE(sk);
  EXPECT_TRUE(sk->onStage());
  // A frame of zero seconds draws the skeleton without moving the animation, so the track time
  // counted below still starts at 0.
  Step(1, 0.0f);
  auto frame = gui::Renderer::LastFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->at(50, 50)[0], 255);  // the red body on the skeleton's origin
  // 12 x 0.1 s passes the end of swing once. The entry's hook is called before the state's, and
  // the track time reads 1.2 because it is not wrapped when the animation loops.
  Step(12, 0.1f);
  EXPECT_EQ(Eval("got.slice(1).join('|')"), "complete swing true|state complete");
  EXPECT_EQ(Eval("sk.Mixer.GetCurrent(0).trackTime.toFixed(1)"), "1.2");

  root->OnPointerDown(50, 50);
  root->OnPointerUp(50, 50);
  // No frame lies between press and check: the click handler runs inside OnPointerUp, and
  // AnimationName follows the track at once.
  EXPECT_EQ(Eval("got[got.length - 1] + ' ' + sk.AnimationName"), "clicked hop");
  // 11 x 0.1 s is just past hop, so the queued swing has taken over; loop reads true from the
  // queued entry, not from hop.
  Step(11, 0.1f);  // hop's 1 s, then the loop again
  EXPECT_EQ(Eval("sk.AnimationName + ' ' + sk.loop"), "swing true");
  // A press beside the drawn quads does not reach it.
  root->OnPointerDown(95, 5);
  root->OnPointerUp(95, 5);
  EXPECT_EQ(Eval("got.filter(function (g) { return g === 'clicked'; }).length"), "1");
}

TEST_F(SkeletonBindingTest, TheStateAndItsEntriesFromAScript) {
  GiveData();
  // At time scale 2, an update of 1.1 s moves stretch by 2.2 s. It ends at 2, and the 0.2 s left
  // over is 0.1 s of real time, which swing runs at its own speed: "swing 0.1". An unknown name
  // and a cleared track both give null.
  EXPECT_EQ(Eval(R"(
    var out = [];
    var state = new host.skel.Mixer(data);
    var a = state.SetAnimation(0, 'stretch', false);
    var b = state.AddAnimation(0, 'swing', true);        // delay 0: after stretch's 2 s
    var c = state.AddAnimation(1, 'hop', false, 0.5);
    a.end = function (e) { out.push('end ' + e.animationName); };
    state.event = function (e, name) { out.push('event ' + name); };
    out.push([a.animationName, a.animationDuration, a.loop, b.delay, c.delay, c.trackIndex].join());
    a.timeScale = 2;     // 2 s of stretch in 1 s; swing then runs at its own speed
    state.Update(1.1);
    out.push(state.GetCurrent(0).animationName + ' ' + state.GetCurrent(0).trackTime.toFixed(1));
    out.push(String(state.SetAnimation(0, 'dance', true)));
    state.ClearTracks();
    out.push(String(state.GetCurrent(0)));
    out.join('|');
  )"),
            "stretch,2,false,0,0.5,1|end stretch|event up|swing 0.1|null|null");
  // An unknown animation is reported in the log and raises no exception, so the script has to look
  // at the returned null.
  EXPECT_TRUE(Logged(eng::LogType::Error, "SetAnimation: there is no animation \"dance\""));
  // AddAnimation has an optional delay, so its arguments are checked.
  EXPECT_EQ(Thrown("new host.skel.Mixer(data).AddAnimation(0)"), "invalid arguments to AddAnimation");
}

TEST_F(SkeletonBindingTest, AnAnimatedSkeletonComponentMovesWithTheFrames) {
  GiveData();
  EXPECT_EQ(Thrown("new host.skel.AnimatedSkeleton()"), "invalid arguments to skel.AnimatedSkeleton constructor");
  EXPECT_EQ(Eval(R"(
    var anim = host.skel.AnimatedSkeleton.Create(data, 'hero');
    anim.loop = true;
    anim.AnimationName = 'swing';
    anim.timeScale = 0.5;
    [anim.valid, anim.quadCount, anim.AnimationName, anim.skeletonData === data].join();
  )"),
            "true,2,swing,true");
  // 10 x 0.1 s at time scale 0.5 gives a track time of 0.50, with no Update call from the script.
  Step(10, 0.1f);
  EXPECT_EQ(Eval("anim.Mixer.GetCurrent(0).trackTime.toFixed(2)"), "0.50");
  auto* component = eng::FindComponent<skel::AnimatedSkeleton>();
  ASSERT_TRUE(component);
  EXPECT_EQ(component->sceneObject()->name(), "hero");
  // DestroyNow takes effect within the call, so the script's handle is stale without stepping a
  // frame.
  eng::SceneObject::DestroyNow(component->sceneObject());
  EXPECT_NE(Thrown("anim.AnimationName").find("destroyed or disposed"), std::string::npos);
}

TEST_F(SkeletonBindingTest, RigTellsItsNameAndAnimations) {
  GiveData();
  EXPECT_EQ(Eval("data.name + ': ' + data.animationNames.join()"), "hero.skel: fade,hop,stretch,swing");
  // Unloading the archive empties the rig but does not make the handle raise: the list of names
  // simply has length 0.
  archive->Unload(true);
  EXPECT_EQ(Eval("data.animationNames.length"), "0");
}

TEST_F(SkeletonBindingTest, ADisposedGSkeletonRaisesWhenTouched) {
  GiveData();
  // Advance moves the animation by hand, so this skeleton needs neither a stage nor frames.
  env->Eval("var g = new host.skel.UiSkeleton(); g.skeletonData = data; g.AnimationName = 'hop'; g.Advance(0.3);");
  EXPECT_EQ(Eval("g.Mixer.GetCurrent(0).trackTime.toFixed(1)"), "0.3");
  // NaN is refused with a log entry, and the previous value 1 stays.
  EXPECT_EQ(Eval("g.timeScale = NaN; g.timeScale"), "1");
  EXPECT_TRUE(Logged(eng::LogType::Error, "UiSkeleton: the time scale must be a finite number"));
  env->Eval("g.Dispose();");
  EXPECT_NE(Thrown("g.AnimationName = 'swing'").find("destroyed or disposed"), std::string::npos);
}

}  // namespace
}  // namespace zarvo::test
