// UiSkeleton: the UI skeleton component, a toolkit object that shows skeleton data and plays
// its animations. Put it into a component like any other object; while it is on the stage the
// stage's per-frame pass moves its animation state on (the frame's delta times its time
// scale), poses it and draws the slots' regions as textured triangles through the data's
// materials (their textures, straight alpha).
//
// The skeleton's origin sits at the object's own origin (its x, y); bones may reach to any
// side of it. The object's size is the box of the setup pose's quads, as a size only (for
// layout and centring), unless a size was set first. A press on a drawn quad reaches it (its
// click events); off the quads, and while it is not touchable, presses go through.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/skeleton/mixer.h"
#include "platform/skeleton/pose.h"
#include "platform/skeleton/skeleton.h"
#include "platform/toolkit/display_object.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/renderer.h"

namespace eng {
class Texture;
}

namespace skel {

// The display object: draws the mesh it was last given.
class SkeletonDisplay : public gui::Container {
 public:
  void SetMesh(std::vector<MeshBatch> mesh) { _mesh = std::move(mesh); }
  const std::vector<MeshBatch>& mesh() const { return _mesh; }
  void ForgetTextures() { _textures.clear(); }
  void Draw(gui::Painter& painter, const gui::DrawState& state) override;
  // This object when `local` lies on one of the drawn triangles.
  gui::DisplayObject* HitTest(gui::Vec2 local) override;

 private:
  gui::Texture* TextureOf(const std::shared_ptr<eng::Texture>& texture);
  std::vector<MeshBatch> _mesh;
  std::vector<std::pair<std::shared_ptr<eng::Texture>, std::shared_ptr<gui::Texture>>> _textures;
  std::vector<gui::TexturedVertex> _vertices;
};

class UiSkeleton : public gui::Object {
 public:
  static constexpr const char* FullName = "skel.UiSkeleton";

  const std::shared_ptr<Rig>& skeletonData() const { return _data; }
  // A new pose and animation state from `data` (none clears): the setup pose shows at once.
  void set_skeletonData(std::shared_ptr<Rig> data);

  // The state, or none without data.
  const std::shared_ptr<Mixer>& state() const { return _state; }
  Skeleton* skeleton() const { return _skeleton.get(); }

  // The animation of track 0, as AnimatedSkeleton has it: setting plays at once with `loop`.
  std::string animationName() const;
  void set_animationName(const std::string& name);
  bool loop = false;
  float timeScale() const { return _timeScale; }
  // Refused (logged) unless finite and not negative.
  void set_timeScale(float scale);
  // While frozen the stage's pass leaves the animation where it is.
  bool freeze = false;

  // Moves the state on by `dt` seconds (times the time scale), poses the skeleton and gives
  // the display object the new quads. The stage's pass calls it every frame while on stage.
  void Advance(float dt);

  SkeletonDisplay* display() const { return static_cast<SkeletonDisplay*>(_displayObject.get()); }
  void Dispose() override;

 protected:
  void CreateDisplayObject() override;

 private:
  void Refresh();
  std::shared_ptr<Rig> _data;
  std::unique_ptr<Skeleton> _skeleton;
  std::shared_ptr<Mixer> _state;
  float _timeScale = 1;
};

}  // namespace skel
