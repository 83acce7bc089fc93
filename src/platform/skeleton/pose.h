// A skeleton's pose: the local and world transforms of its bones and what each slot shows now,
// made from skeleton data. Animations pose it (Animation::Apply, Mixer::Apply), then
// UpdateWorldTransform runs the bone hierarchy, and BuildMesh turns the slots' regions into
// textured quads grouped by material.
//
// The pose keeps its own copy of the setup pose, so it stays usable after its skeleton data was
// destroyed (it then draws nothing). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/material.h"
#include "platform/skeleton/model.h"

namespace skel {

class Rig;

struct Bone {
  // Local transform, relative to the parent bone.
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  // World transform: the 2x2 matrix [a b; c d] and the origin (worldX, worldY).
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

struct Slot {
  int attachment = -1;  // index into Rig::regions(), or -1
  Rgba color;
};

struct MeshVertex {
  float x = 0, y = 0;  // skeleton space
  float u = 0, v = 0;  // 0..1 over the page
  Rgba color;
};

// Quads that draw with one material: four vertices and six indices (two triangles) a quad.
struct MeshBatch {
  std::shared_ptr<eng::Material> material;
  std::vector<MeshVertex> vertices;
  std::vector<int> indices;
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<Rig> data);

  const std::shared_ptr<Rig>& data() const { return _data; }
  std::vector<Bone>& bones() { return _bones; }
  const std::vector<Bone>& bones() const { return _bones; }
  std::vector<Slot>& slots() { return _slots; }
  const std::vector<Slot>& slots() const { return _slots; }
  const std::vector<BoneSetup>& setupBones() const { return _setupBones; }
  const std::vector<SlotSetup>& setupSlots() const { return _setupSlots; }

  // The place and scale of the skeleton's origin; root bones hang from it.
  float x = 0, y = 0, scaleX = 1, scaleY = 1;
  // Multiplies every slot's colour.
  Rgba color;

  // Index by name, or -1.
  int FindBone(const std::string& name) const;
  int FindSlot(const std::string& name) const;

  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  void SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
  }
  // Computes every bone's world transform from its local one and its parent's.
  void UpdateWorldTransform();

  // The quads of the slots that show a region, in slot order, in consecutive batches per
  // material. Slots whose material or texture is gone are left out.
  std::vector<MeshBatch> BuildMesh() const;

  // The box around the vertices of BuildMesh (x, y, width, height); zero when nothing draws.
  std::array<float, 4> Bounds() const;

 private:
  std::shared_ptr<Rig> _data;
  std::vector<BoneSetup> _setupBones;
  std::vector<SlotSetup> _setupSlots;
  std::vector<Bone> _bones;
  std::vector<Slot> _slots;
};

}  // namespace skel
