/*
 * Keeps a component's pose, animation state and quads in step with its skeleton data.
 * set_skeletonData runs the virtual Initialize, which in AnimatedSkeleton replaces the Mixer
 * before the base makes the pose and mesh. In a frame, OnFrame advances the Mixer and applies it
 * to the pose, and OnLateFrame builds the quads from the result.
 */
#include "platform/skeleton/skeleton_view.h"

#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace skel {

void SkeletonView::set_skeletonData(std::shared_ptr<Rig> data) {
  _data = std::move(data);
  Initialize();
}

void SkeletonView::Initialize() {
  _skeleton = _data ? std::make_unique<Skeleton>(_data) : nullptr;
  _mesh.clear();
  BuildMesh();
}

void SkeletonView::BuildMesh() {
  if (_skeleton) _mesh = _skeleton->BuildMesh();
  else _mesh.clear();
}

AnimatedSkeleton* AnimatedSkeleton::Create(std::shared_ptr<Rig> data, const std::string& name) {
  auto* object = eng::SceneObject::Create(name);
  auto* animation = object->AddComponent<AnimatedSkeleton>();
  animation->set_skeletonData(std::move(data));
  return animation;
}

void AnimatedSkeleton::Initialize() {
  // state() hands out shared pointers, so the old state may live on elsewhere; its tracks are
  // cleared before it is let go.
  if (_state) _state->ClearTracks();
  _state = _data ? std::make_shared<Mixer>(_data) : nullptr;
  SkeletonView::Initialize();
}

std::string AnimatedSkeleton::animationName() const {
  auto entry = _state ? _state->GetCurrent(0) : nullptr;
  return entry ? entry->animationName() : std::string();
}

void AnimatedSkeleton::set_animationName(const std::string& name) {
  if (!_state) {
    eng::Log::Error("AnimatedSkeleton: no skeleton data to play \"" + name + "\" with");
    return;
  }
  if (name.empty()) {
    _state->ClearTrack(0);
    return;
  }
  // `loop` is read at this moment, so it has to be set before the name.
  _state->SetAnimation(0, name, loop);
}

void AnimatedSkeleton::set_timeScale(float scale) {
  // The isfinite test is needed for NaN, for which scale < 0 is false.
  if (!std::isfinite(scale) || scale < 0) {
    eng::Log::Error("AnimatedSkeleton: the time scale must be a finite number, 0 or more");
    return;
  }
  _timeScale = scale;
}

void AnimatedSkeleton::Advance(float dt) {
  if (!_state || !_skeleton) return;
  // Held here: a callback run by Update may give the component new data, and so a new state.
  auto state = _state;
  state->Update(dt * _timeScale);
  // A callback may have given the component new data (and a new pose).
  if (_state && _skeleton) _state->Apply(*_skeleton);
}

void AnimatedSkeleton::OnFrame() { Advance(eng::Time::frameDelta()); }

}  // namespace skel
