// The skeletal animation runtime as scripts see it: the scene's AnimatedSkeleton and its
// renderer base, the UI's UiSkeleton, the animation state and its track entries.
//
// A script takes the skeleton data of an SkAsset (`asset.data`), makes a UiSkeleton (or a
// AnimatedSkeleton through AnimatedSkeleton.Create), sets an animation and listens on the
// entries or the state. Components raise when touched after their scene object is gone; a
// disposed UiSkeleton raises too.
#include <memory>
#include <string>

#include "binding/binding.h"
#include "platform/engine/scene_object.h"
#include "platform/skeleton/mixer.h"
#include "platform/skeleton/ui_skeleton.h"
#include "platform/skeleton/skeleton.h"
#include "platform/skeleton/skeleton_view.h"
#include "platform/toolkit/object.h"

namespace Zarvo {

namespace {

// What the scene and UI components share: track 0's animation, loop and time scale.
template <class T>
void PlaysAnimations(jsb::Class<T>& t) {
  t.ReadOnly("Mixer", [](T& o) { return o.state(); });
  t.Property("AnimationName", [](T& o) { return o.animationName(); },
             [](T& o, std::string name) { o.set_animationName(name); });
  t.Property("loop", [](T& o) { return o.loop; }, [](T& o, bool loop) { o.loop = loop; });
  t.Property("timeScale", [](T& o) { return o.timeScale(); }, [](T& o, float s) { o.set_timeScale(s); });
}

}  // namespace

ZARVO_BINDING(skel::Cue) {
  t.ReadOnly("animationName", [](skel::Cue& e) { return e.animationName(); });
  t.ReadOnly("animationDuration", [](skel::Cue& e) { return e.animationDuration(); });
  t.ReadOnly("trackIndex", [](skel::Cue& e) { return e.trackIndex(); });
  t.Field("loop", &skel::Cue::loop);
  t.Property("timeScale", [](skel::Cue& e) { return e.timeScale(); },
             [](skel::Cue& e, float s) { e.set_timeScale(s); });
  t.Property("trackTime", [](skel::Cue& e) { return e.trackTime(); },
             [](skel::Cue& e, float s) { e.set_trackTime(s); });
  t.ReadOnly("animationTime", [](skel::Cue& e) { return e.animationTime(); });
  t.ReadOnly("delay", [](skel::Cue& e) { return e.delay(); });
  t.Property("mixDuration", [](skel::Cue& e) { return e.mixDuration(); },
             [](skel::Cue& e, float s) { e.set_mixDuration(s); });
  t.ReadOnly("isComplete", [](skel::Cue& e) { return e.isComplete(); });
  t.ReadOnly("ended", [](skel::Cue& e) { return e.ended(); });
  t.Field("complete", &skel::Cue::complete).Args({"entry!"});
  t.Field("end", &skel::Cue::end).Args({"entry!"});
  t.Field("event", &skel::Cue::event).Args({"entry!", "name"});
}

ZARVO_BINDING(skel::Mixer) {
  t.Constructor([](std::shared_ptr<skel::Rig> data) { return std::make_shared<skel::Mixer>(data); })
      .Params({"skeletonData"});
  t.Method("SetAnimation", [](skel::Mixer& s, int track, std::string name, bool loop) {
    return s.SetAnimation(track, name, loop);
  }).Params({"trackIndex", "animationName", "loop"});
  t.Method("AddAnimation", [](skel::Mixer& s, int track, std::string name, bool loop, float delay) {
    return s.AddAnimation(track, name, loop, delay);
  }, jsb::Defaults(0.0f)).Params({"trackIndex", "animationName", "loop", "delay"});
  t.Method("GetCurrent", [](skel::Mixer& s, int track) { return s.GetCurrent(track); }).Params({"trackIndex"});
  t.Method("ClearTracks", [](skel::Mixer& s) { s.ClearTracks(); });
  t.Method("ClearTrack", [](skel::Mixer& s, int track) { s.ClearTrack(track); }).Params({"trackIndex"});
  t.Method("Update", [](skel::Mixer& s, float dt) { s.Update(dt); }).Params({"deltaSeconds"});
  t.Property("timeScale", [](skel::Mixer& s) { return s.timeScale(); },
             [](skel::Mixer& s, float v) { s.set_timeScale(v); });
  t.Field("defaultMix", &skel::Mixer::defaultMix);
  t.Field("complete", &skel::Mixer::complete).Args({"entry!"});
  t.Field("end", &skel::Mixer::end).Args({"entry!"});
  t.Field("event", &skel::Mixer::event).Args({"entry!", "name"});
}

ZARVO_BINDING(skel::SkeletonView) {
  t.Base<eng::Component>();
  t.RejectedConstructor();
  t.Property("skeletonData", [](skel::SkeletonView& r) { return r.skeletonData(); },
             [](skel::SkeletonView& r, std::shared_ptr<skel::Rig> d) { r.set_skeletonData(d); });
  t.ReadOnly("valid", [](skel::SkeletonView& r) { return r.valid(); });
  t.Method("Initialize", [](skel::SkeletonView& r) { r.Initialize(); });
  // How many quads the last frame built: what a drawing pass would draw.
  t.ReadOnly("quadCount", [](skel::SkeletonView& r) {
    size_t n = 0;
    for (auto& batch : r.mesh()) n += batch.vertices.size() / 4;
    return static_cast<int>(n);
  });
}

ZARVO_BINDING(skel::AnimatedSkeleton) {
  t.Base<skel::SkeletonView>();
  t.RejectedConstructor();
  // A new scene object carrying the component: components are made by their scene objects.
  t.StaticMethod("Create", [](std::shared_ptr<skel::Rig> data, std::string name) {
    return skel::AnimatedSkeleton::Create(data, name);
  }, jsb::Defaults(std::string("AnimatedSkeleton"))).Params({"skeletonData", "name"});
  PlaysAnimations(t);
}

ZARVO_BINDING(skel::UiSkeleton) {
  t.Base<gui::Object>();
  t.Constructor([] { return gui::New<skel::UiSkeleton>(); });
  t.DisposedWhen([](skel::UiSkeleton& g) { return g.isDisposed(); });
  t.Property("skeletonData", [](skel::UiSkeleton& g) { return g.skeletonData(); },
             [](skel::UiSkeleton& g, std::shared_ptr<skel::Rig> d) { g.set_skeletonData(d); });
  PlaysAnimations(t);
  t.Property("freeze", [](skel::UiSkeleton& g) { return g.freeze; }, [](skel::UiSkeleton& g, bool f) { g.freeze = f; });
  t.Method("Advance", [](skel::UiSkeleton& g, float dt) { g.Advance(dt); }).Params({"deltaSeconds"});
}

}  // namespace Zarvo
