/*
 * Holds the live pose of a skeleton and turns it into textured triangles. Local bone and slot
 * values start as a copy of the setup pose; after changing bones, call UpdateWorldTransform to
 * carry them down the hierarchy, since BuildMesh and Bounds read only the world values. Live and
 * setup arrays share their indices, so their sizes and order must stay matched.
 */
#include "platform/skeleton/pose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/skeleton/skeleton.h"

namespace skel {

Skeleton::Skeleton(std::shared_ptr<Rig> data) : _data(std::move(data)) {
  if (_data) {
    _setupBones = _data->bones();
    _setupSlots = _data->slots();
  }
  // Without data both setup arrays are empty, so the pose is empty too and the loops below do
  // nothing.
  _bones.resize(_setupBones.size());
  _slots.resize(_setupSlots.size());
  SetToSetupPose();
  UpdateWorldTransform();
}

// Scans by name and returns the first match, or -1; keep the index when it is needed every frame.
int Skeleton::FindBone(const std::string& name) const {
  for (size_t i = 0; i < _setupBones.size(); ++i)
    if (_setupBones[i].name == name) return static_cast<int>(i);
  return -1;
}

int Skeleton::FindSlot(const std::string& name) const {
  for (size_t i = 0; i < _setupSlots.size(); ++i)
    if (_setupSlots[i].name == name) return static_cast<int>(i);
  return -1;
}

// Resets local values only; world transforms keep the old pose until UpdateWorldTransform runs.
void Skeleton::SetBonesToSetupPose() {
  for (size_t i = 0; i < _bones.size(); ++i) {
    const BoneSetup& s = _setupBones[i];
    Bone& b = _bones[i];
    b.x = s.x;
    b.y = s.y;
    b.rotation = s.rotation;
    b.scaleX = s.scaleX;
    b.scaleY = s.scaleY;
  }
}

void Skeleton::SetSlotsToSetupPose() {
  for (size_t i = 0; i < _slots.size(); ++i) {
    _slots[i].attachment = _setupSlots[i].attachment;
    _slots[i].color = _setupSlots[i].color;
  }
}

void Skeleton::UpdateWorldTransform() {
  for (size_t i = 0; i < _bones.size(); ++i) {
    Bone& b = _bones[i];
    const float rad = b.rotation * std::numbers::pi_v<float> / 180.0f;
    const float cs = std::cos(rad), sn = std::sin(rad);
    // Local matrix: rotation after scale (R * S); y points down, so a positive angle turns
    // clockwise on the screen.
    const float la = cs * b.scaleX, lb = -sn * b.scaleY, lc = sn * b.scaleX, ld = cs * b.scaleY;
    const int parent = _setupBones[i].parent;
    // A root bone takes the skeleton's own scale and position as its parent transform.
    float pa = scaleX, pb = 0, pc = 0, pd = scaleY, px = x, py = y;
    // Parents come first (the reader checks it), so the parent's world transform is current.
    if (parent >= 0 && static_cast<size_t>(parent) < i) {
      const Bone& p = _bones[parent];
      pa = p.a, pb = p.b, pc = p.c, pd = p.d, px = p.worldX, py = p.worldY;
    }
    // Parent times local. Under a parent at (100, 50) turned 90 degrees (a 0, b -1, c 1, d 0), a
    // child at (10, 0) lands at (100, 60), straight below it.
    b.a = pa * la + pb * lc;
    b.b = pa * lb + pb * ld;
    b.c = pc * la + pd * lc;
    b.d = pc * lb + pd * ld;
    b.worldX = pa * b.x + pb * b.y + px;
    b.worldY = pc * b.x + pd * b.y + py;
  }
}

std::vector<MeshBatch> Skeleton::BuildMesh() const {
  std::vector<MeshBatch> batches;
  if (!_data || _data->destroyed()) return batches;
  const auto& regions = _data->regions();
  for (size_t i = 0; i < _slots.size(); ++i) {
    const Slot& slot = _slots[i];
    if (slot.attachment < 0 || static_cast<size_t>(slot.attachment) >= regions.size()) continue;
    const AtlasArea& r = regions[slot.attachment];
    auto material = _data->MaterialOf(r);
    // A slot whose material or texture is not set is left out, while the others still draw.
    if (!eng::IsSet(material) || !eng::IsSet(material->texture())) continue;
    const Bone& bone = _bones[_setupSlots[i].bone];
    Rgba c{slot.color.r * color.r, slot.color.g * color.g, slot.color.b * color.b, slot.color.a * color.a};
    // Corners in bone space: the region with its pivot on the bone's origin.
    const float lx[4] = {-r.pivotX, r.width - r.pivotX, r.width - r.pivotX, -r.pivotX};
    const float ly[4] = {-r.pivotY, -r.pivotY, r.height - r.pivotY, r.height - r.pivotY};
    // A region at x 64, 32 wide, on a page 256 wide spans u 0.25 to 0.375.
    const float u0 = r.x / r.pageWidth, v0 = r.y / r.pageHeight;
    const float u1 = (r.x + r.width) / r.pageWidth, v1 = (r.y + r.height) / r.pageHeight;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    MeshVertex quad[4];
    bool finite = true;
    for (int k = 0; k < 4; ++k) {
      MeshVertex& v = quad[k];
      v.x = bone.a * lx[k] + bone.b * ly[k] + bone.worldX;
      v.y = bone.c * lx[k] + bone.d * ly[k] + bone.worldY;
      v.u = us[k];
      v.v = vs[k];
      v.color = c;
      finite = finite && std::isfinite(v.x) && std::isfinite(v.y);
    }
    // Scales multiplied down a deep hierarchy can overflow: such a quad is not drawn.
    if (!finite) continue;
    // Only the latest batch may be extended, because slot order is drawing order. Materials A, A,
    // B, A give three batches; joining the last A to the first would draw it under B.
    if (batches.empty() || batches.back().material != material) batches.push_back({material, {}, {}});
    MeshBatch& batch = batches.back();
    const int base = static_cast<int>(batch.vertices.size());
    batch.vertices.insert(batch.vertices.end(), quad, quad + 4);
    // Two triangles share the corners 0 and 2. Indices count from the batch's start, so its second
    // quad uses 4, 5, 6, 4, 6, 7.
    for (int k : {0, 1, 2, 0, 2, 3}) batch.indices.push_back(base + k);
  }
  return batches;
}

// Returns left, top, width and height of what BuildMesh would draw, or all zeros when that is
// nothing. It builds the whole mesh on each call.
std::array<float, 4> Skeleton::Bounds() const {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (auto& batch : BuildMesh())
    for (auto& v : batch.vertices) {
      // The first vertex seeds the box; starting from zeros would stretch it to the origin.
      if (!any) {
        x0 = x1 = v.x;
        y0 = y1 = v.y;
        any = true;
      }
      x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace skel
