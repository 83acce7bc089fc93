// What a skeleton asset describes, once read: the setup pose of its bones and slots, the atlas
// regions its slots show, and its animations as keyframe timelines. Immutable after reading;
// shared by every pose and animation state made from the same skeleton data.
//
// Coordinates are the UI's: x to the right, y down, rotations in degrees clockwise.
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace skel {

class Skeleton;

// Straight (not premultiplied) colour, each channel 0..1.
struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Rgba&) const = default;
};

// A rectangle of an atlas page, and the point of it (in region pixels from its top-left) that
// sits on its bone's origin.
struct AtlasArea {
  std::string name;
  int atlas = 0;  // index into Rig::atlases()
  int page = 0;   // index into that atlas's pages and materials
  float x = 0, y = 0, width = 0, height = 0;
  float pivotX = 0, pivotY = 0;
  float pageWidth = 1, pageHeight = 1;  // for texture coordinates
};

struct BoneSetup {
  std::string name;
  int parent = -1;  // index of an earlier bone, or -1 for a root
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, length = 0;
};

struct SlotSetup {
  std::string name;
  int bone = 0;
  int attachment = -1;  // index into Rig::regions(), or -1 for none
  Rgba color;
};

// How a key's value goes on to the next key's.
enum class Curve { Linear, Stepped };

template <size_t N>
struct Key {
  float time = 0;
  std::array<float, N> value{};
  Curve curve = Curve::Linear;
};

// Timelines of one bone. Rotate values add to the setup rotation, translate values to the
// setup position; scale values multiply the setup scale.
struct BoneTimelines {
  int bone = 0;
  std::vector<Key<1>> rotate;
  std::vector<Key<2>> translate;
  std::vector<Key<2>> scale;
};

struct AttachmentKey {
  float time = 0;
  int region = -1;  // -1: the slot shows nothing
};

// Timelines of one slot: which region it shows (always stepped) and its colour.
struct SlotTimelines {
  int slot = 0;
  std::vector<AttachmentKey> attachment;
  std::vector<Key<4>> color;
};

struct EventKey {
  float time = 0;
  std::string name;
};

class Animation {
 public:
  std::string name;
  float duration = 0;  // the "duration" member, else the time of the last key
  std::vector<BoneTimelines> bones;
  std::vector<SlotTimelines> slots;
  std::vector<EventKey> events;  // in time order

  // Poses `skeleton` as this animation at `time` (seconds into the animation, already wrapped
  // for loops), mixed over what the skeleton holds now by `alpha` (1: this animation only).
  // Region switches apply from alpha 0.5 on.
  void Apply(Skeleton& skeleton, float time, float alpha) const;
};

}  // namespace skel
