/*
 * Shows an animated skeleton in the UI toolkit as textured triangles. UiSkeleton owns the pose and
 * the Mixer; Refresh applies one to the other and hands the quads to SkeletonDisplay, which draws
 * and hit-tests the mesh it was last given. The display object's onUpdate callback leads to
 * Advance, which moves the Mixer on and refreshes.
 */
#include "platform/skeleton/ui_skeleton.h"

#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/toolkit/renderer.h"

namespace skel {

// ---- SkeletonDisplay -------------------------------------------------------------------------

gui::Texture* SkeletonDisplay::TextureOf(const std::shared_ptr<eng::Texture>& texture) {
  // Wrappers are found by texture identity and reused from frame to frame until ForgetTextures.
  for (auto& [engineTexture, wrapper] : _textures)
    if (engineTexture == texture) return wrapper.get();
  _textures.emplace_back(texture, std::make_shared<gui::Texture>(texture));
  // The wrapper lives on the heap, so this pointer stays good when the vector grows.
  return _textures.back().second.get();
}

void SkeletonDisplay::Draw(gui::Painter& painter, const gui::DrawState& state) {
  for (auto& batch : _mesh) {
    if (!eng::IsSet(batch.material) || !eng::IsSet(batch.material->texture())) continue;
    gui::Texture* tex = TextureOf(batch.material->texture());
    if (tex->disposed()) continue;
    // A member used as scratch space, so its memory is reused between batches and frames.
    _vertices.resize(batch.vertices.size());
    for (size_t i = 0; i < batch.vertices.size(); ++i) {
      const MeshVertex& v = batch.vertices[i];
      _vertices[i] = {v.x, v.y, v.u, v.v, {v.color.r, v.color.g, v.color.b, v.color.a}};
    }
    painter.DrawTriangles(state, tex, _vertices, batch.indices);
  }
  gui::Container::Draw(painter, state);
}

gui::DisplayObject* SkeletonDisplay::HitTest(gui::Vec2 p) {
  if (!visible() || !touchable()) return nullptr;
  // Cross product whose sign tells on which side of the line a-b the point lies.
  auto side = [](const MeshVertex& a, const MeshVertex& b, gui::Vec2 q) {
    return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
  };
  for (auto& batch : _mesh)
    for (size_t i = 0; i + 2 < batch.indices.size(); i += 3) {
      const MeshVertex& a = batch.vertices[batch.indices[i]];
      const MeshVertex& b = batch.vertices[batch.indices[i + 1]];
      const MeshVertex& c = batch.vertices[batch.indices[i + 2]];
      const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
      // A point is outside when the signs are mixed, so either winding works and an edge counts as
      // a hit. For (0,0), (4,0), (0,4), the point (1,1) gives 4, 8, 4 and hits; (5,1) gives 4, -8,
      // 20 and misses.
      const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
      if (!(negative && positive)) return this;
    }
  return nullptr;
}

// ---- UiSkeleton -------------------------------------------------------------------------------

void UiSkeleton::CreateDisplayObject() {
  auto display = std::make_shared<SkeletonDisplay>();
  // Weak: the display object may outlive this object in someone's hands.
  std::weak_ptr<Object> self = weak_from_this();
  display->onUpdate = [self] {
    // The lock also keeps the object alive until Advance returns, whatever animation callbacks
    // release.
    auto obj = self.lock();
    auto* sk = static_cast<UiSkeleton*>(obj.get());
    if (sk && !sk->isDisposed() && !sk->freeze) sk->Advance(eng::Time::frameDelta());
  };
  set_displayObject(display);
}

void UiSkeleton::set_skeletonData(std::shared_ptr<Rig> data) {
  if (_state) _state->ClearTracks();
  _data = std::move(data);
  _skeleton = _data ? std::make_unique<Skeleton>(_data) : nullptr;
  _state = _data ? std::make_shared<Mixer>(_data) : nullptr;
  if (display()) display()->ForgetTextures();
  // Runs before Refresh, so the box is that of the setup pose. A size already present is kept when
  // data changes.
  if (_skeleton && rawWidth() == 0 && rawHeight() == 0) {
    auto box = _skeleton->Bounds();
    SetSourceSize(box[2], box[3]);
    SetSize(box[2], box[3]);
  }
  Refresh();
}

std::string UiSkeleton::animationName() const {
  auto entry = _state ? _state->GetCurrent(0) : nullptr;
  return entry ? entry->animationName() : std::string();
}

void UiSkeleton::set_animationName(const std::string& name) {
  if (!_state) {
    eng::Log::Error("UiSkeleton: no skeleton data to play \"" + name + "\" with");
    return;
  }
  if (name.empty()) _state->ClearTrack(0);
  else _state->SetAnimation(0, name, loop);
  // Shows the change now instead of at the next frame.
  Refresh();
}

void UiSkeleton::set_timeScale(float scale) {
  if (!std::isfinite(scale) || scale < 0) {
    eng::Log::Error("UiSkeleton: the time scale must be a finite number, 0 or more");
    return;
  }
  _timeScale = scale;
}

void UiSkeleton::Advance(float dt) {
  if (!_state) return;
  // Held here: a callback run by Update may give this object new data, and so a new state.
  auto state = _state;
  state->Update(dt * _timeScale);
  Refresh();
}

void UiSkeleton::Refresh() {
  if (_state && _skeleton) _state->Apply(*_skeleton);
  // Without a skeleton an empty mesh is sent, which removes the old picture.
  if (display()) display()->SetMesh(_skeleton ? _skeleton->BuildMesh() : std::vector<MeshBatch>{});
}

void UiSkeleton::Dispose() {
  if (isDisposed()) return;
  if (_state) _state->ClearTracks();
  if (display()) {
    // The display object may outlive this one, so it gives up its callback, quads and textures
    // here.
    display()->onUpdate = nullptr;
    display()->SetMesh({});
    display()->ForgetTextures();
  }
  Object::Dispose();
}

}  // namespace skel
