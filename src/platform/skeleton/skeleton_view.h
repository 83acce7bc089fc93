// The skeleton's scene components.
//
// SkeletonView: the renderer base. Holds skeleton data and a pose made from it, and after
// every frame's updates (its late-frame callback) turns the pose into quads of the slots'
// regions, one batch per material run (`mesh()`): what a drawing pass draws with the
// materials' textures and shaders.
// AnimatedSkeleton: a SkeletonView with an animation state that it moves on and applies
// every frame (the frame's delta times its own time scale).
//
// Both are owned by their scene object, like every component. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/skeleton/mixer.h"
#include "platform/skeleton/pose.h"
#include "platform/skeleton/skeleton.h"

namespace skel {

class SkeletonView : public eng::Component {
 public:
  static constexpr const char* FullName = "skel.SkeletonView";

  const std::shared_ptr<Rig>& skeletonData() const { return _data; }
  // A new pose (and, for AnimatedSkeleton, a new animation state) from `data`; none clears.
  void set_skeletonData(std::shared_ptr<Rig> data);
  // Makes the pose again from the data, in the setup pose.
  virtual void Initialize();
  bool valid() const { return _skeleton != nullptr; }

  // The pose, or null without data.
  Skeleton* skeleton() const { return _skeleton.get(); }
  // The quads built after the last frame (or by the last BuildMesh call).
  const std::vector<MeshBatch>& mesh() const { return _mesh; }
  void BuildMesh();

  void OnLateFrame() override { BuildMesh(); }

 protected:
  std::shared_ptr<Rig> _data;
  std::unique_ptr<Skeleton> _skeleton;
  std::vector<MeshBatch> _mesh;
};

class AnimatedSkeleton : public SkeletonView {
 public:
  static constexpr const char* FullName = "skel.AnimatedSkeleton";

  // A new scene object named `name` carrying a AnimatedSkeleton of `data`.
  static AnimatedSkeleton* Create(std::shared_ptr<Rig> data, const std::string& name);

  void Initialize() override;
  // The state, or none without data.
  const std::shared_ptr<Mixer>& state() const { return _state; }

  // The animation of track 0: setting it plays it at once with `loop` (an empty name clears
  // track 0); reading gives what track 0 plays, or "".
  std::string animationName() const;
  void set_animationName(const std::string& name);
  bool loop = false;
  float timeScale() const { return _timeScale; }
  // Refused (logged) unless finite and not negative.
  void set_timeScale(float scale);

  // Moves the state on by `dt` seconds (times the time scale) and poses the skeleton.
  void Advance(float dt);
  void OnFrame() override;

 private:
  std::shared_ptr<Mixer> _state;
  float _timeScale = 1;
};

}  // namespace skel
