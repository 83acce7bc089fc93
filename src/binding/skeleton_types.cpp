// The skeletal animation runtime as scripts see it: the scene's SkeletonAnimation and its
// renderer base, the UI's GSkeleton, the animation state and its track entries.
//
// A script takes the skeleton data of an SkAsset (`asset.data`), makes a GSkeleton (or a
// SkeletonAnimation through SkeletonAnimation.Create), sets an animation and listens on the
// entries or the state. Components raise when touched after their scene object is gone; a
// disposed GSkeleton raises too.
#include <memory>
#include <string>

#include "binding/binding.h"
#include "platform/engine/scene_object.h"
#include "platform/skeleton/animation_state.h"
#include "platform/skeleton/g_skeleton.h"
#include "platform/skeleton/skeleton.h"
#include "platform/skeleton/skeleton_renderer.h"
#include "platform/toolkit/object.h"

namespace Zarvo {

namespace {

// What the scene and UI components share: track 0's animation, loop and time scale.
template <class T>
void PlaysAnimations(jsb::Class<T>& t) {
  t.ReadOnly("AnimationState", [](T& o) { return o.state(); });
  t.Property("AnimationName", [](T& o) { return o.animationName(); },
             [](T& o, std::string name) { o.set_animationName(name); });
  t.Property("loop", [](T& o) { return o.loop; }, [](T& o, bool loop) { o.loop = loop; });
  t.Property("timeScale", [](T& o) { return o.timeScale(); }, [](T& o, float s) { o.set_timeScale(s); });
}

}  // namespace

ZARVO_BINDING(skel::TrackEntry) {
  t.ReadOnly("animationName", [](skel::TrackEntry& e) { return e.animationName(); });
  t.ReadOnly("animationDuration", [](skel::TrackEntry& e) { return e.animationDuration(); });
  t.ReadOnly("trackIndex", [](skel::TrackEntry& e) { return e.trackIndex(); });
  t.Field("loop", &skel::TrackEntry::loop);
  t.Property("timeScale", [](skel::TrackEntry& e) { return e.timeScale(); },
             [](skel::TrackEntry& e, float s) { e.set_timeScale(s); });
  t.Property("trackTime", [](skel::TrackEntry& e) { return e.trackTime(); },
             [](skel::TrackEntry& e, float s) { e.set_trackTime(s); });
  t.ReadOnly("animationTime", [](skel::TrackEntry& e) { return e.animationTime(); });
  t.ReadOnly("delay", [](skel::TrackEntry& e) { return e.delay(); });
  t.Property("mixDuration", [](skel::TrackEntry& e) { return e.mixDuration(); },
             [](skel::TrackEntry& e, float s) { e.set_mixDuration(s); });
  t.ReadOnly("isComplete", [](skel::TrackEntry& e) { return e.isComplete(); });
  t.ReadOnly("ended", [](skel::TrackEntry& e) { return e.ended(); });
  t.Field("complete", &skel::TrackEntry::complete);
  t.Field("end", &skel::TrackEntry::end);
  t.Field("event", &skel::TrackEntry::event);
}

ZARVO_BINDING(skel::AnimationState) {
  t.Constructor([](std::shared_ptr<skel::SkeletonData> data) { return std::make_shared<skel::AnimationState>(data); })
      .Params({"skeletonData"});
  t.Method("SetAnimation", [](skel::AnimationState& s, int track, std::string name, bool loop) {
    return s.SetAnimation(track, name, loop);
  }).Params({"trackIndex", "animationName", "loop"});
  t.Method("AddAnimation", [](skel::AnimationState& s, int track, std::string name, bool loop, float delay) {
    return s.AddAnimation(track, name, loop, delay);
  }, jsb::Defaults(0.0f)).Params({"trackIndex", "animationName", "loop", "delay"});
  t.Method("GetCurrent", [](skel::AnimationState& s, int track) { return s.GetCurrent(track); }).Params({"trackIndex"});
  t.Method("ClearTracks", [](skel::AnimationState& s) { s.ClearTracks(); });
  t.Method("ClearTrack", [](skel::AnimationState& s, int track) { s.ClearTrack(track); }).Params({"trackIndex"});
  t.Method("Update", [](skel::AnimationState& s, float dt) { s.Update(dt); }).Params({"deltaSeconds"});
  t.Property("timeScale", [](skel::AnimationState& s) { return s.timeScale(); },
             [](skel::AnimationState& s, float v) { s.set_timeScale(v); });
  t.Field("defaultMix", &skel::AnimationState::defaultMix);
  t.Field("complete", &skel::AnimationState::complete);
  t.Field("end", &skel::AnimationState::end);
  t.Field("event", &skel::AnimationState::event);
}

ZARVO_BINDING(skel::SkeletonRenderer) {
  t.Base<eng::Component>();
  t.RejectedConstructor();
  t.Property("skeletonData", [](skel::SkeletonRenderer& r) { return r.skeletonData(); },
             [](skel::SkeletonRenderer& r, std::shared_ptr<skel::SkeletonData> d) { r.set_skeletonData(d); });
  t.ReadOnly("valid", [](skel::SkeletonRenderer& r) { return r.valid(); });
  t.Method("Initialize", [](skel::SkeletonRenderer& r) { r.Initialize(); });
  // How many quads the last frame built: what a drawing pass would draw.
  t.ReadOnly("quadCount", [](skel::SkeletonRenderer& r) {
    size_t n = 0;
    for (auto& batch : r.mesh()) n += batch.vertices.size() / 4;
    return static_cast<int>(n);
  });
}

ZARVO_BINDING(skel::SkeletonAnimation) {
  t.Base<skel::SkeletonRenderer>();
  t.RejectedConstructor();
  // A new scene object carrying the component: components are made by their scene objects.
  t.StaticMethod("Create", [](std::shared_ptr<skel::SkeletonData> data, std::string name) {
    return skel::SkeletonAnimation::Create(data, name);
  }, jsb::Defaults(std::string("SkeletonAnimation"))).Params({"skeletonData", "name"});
  PlaysAnimations(t);
}

ZARVO_BINDING(skel::GSkeleton) {
  t.Base<gui::Object>();
  t.Constructor([] { return gui::New<skel::GSkeleton>(); });
  t.DisposedWhen([](skel::GSkeleton& g) { return g.isDisposed(); });
  t.Property("skeletonData", [](skel::GSkeleton& g) { return g.skeletonData(); },
             [](skel::GSkeleton& g, std::shared_ptr<skel::SkeletonData> d) { g.set_skeletonData(d); });
  PlaysAnimations(t);
  t.Property("freeze", [](skel::GSkeleton& g) { return g.freeze; }, [](skel::GSkeleton& g, bool f) { g.freeze = f; });
  t.Method("Advance", [](skel::GSkeleton& g, float dt) { g.Advance(dt); }).Params({"deltaSeconds"});
}

}  // namespace Zarvo
