/*
 * Poses a skeleton from keyframe timelines. Sample reads a timeline at the given time, bone values
 * are combined with the setup pose, and Mix blends the result over what the skeleton holds now.
 * Channels without keys stay untouched, so the outcome depends on the pose earlier calls left
 * behind. World transforms are not updated here.
 */
#include <algorithm>

#include "platform/skeleton/model.h"
#include "platform/skeleton/pose.h"

namespace skel {

namespace {

// The value of a timeline at `time`: the first key's before it, the last key's after it,
// stepped keys hold until the next key, linear ones go straight to it.
template <size_t N>
std::array<float, N> Sample(const std::vector<Key<N>>& keys, float time) {
  // Finds the first key later than `time`, so a key counts from exactly its own time and the last
  // of several keys at one time wins. The keys must be sorted and not empty.
  auto after = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key<N>& k) { return t < k.time; });
  if (after == keys.begin()) return keys.front().value;
  const Key<N>& k = *(after - 1);
  if (after == keys.end() || k.curve == Curve::Stepped) return k.value;
  const Key<N>& next = *after;
  // For keys 0 at 1 s and 10 at 3 s, time 1.5 gives f = 0.5 / 2 = 0.25 and the value 2.5.
  const float span = next.time - k.time;
  const float f = span > 0 ? (time - k.time) / span : 1.0f;
  std::array<float, N> out;
  for (size_t i = 0; i < N; ++i) out[i] = k.value[i] + (next.value[i] - k.value[i]) * f;
  return out;
}

float Mix(float from, float to, float alpha) { return from + (to - from) * alpha; }

}  // namespace

void Animation::Apply(Skeleton& skeleton, float time, float alpha) const {
  auto& bones = skeleton.bones();
  const auto& setup = skeleton.setupBones();
  for (const BoneTimelines& t : this->bones) {
    if (t.bone < 0 || static_cast<size_t>(t.bone) >= bones.size()) continue;
    Bone& b = bones[t.bone];
    const BoneSetup& s = setup[t.bone];
    if (!t.rotate.empty()) b.rotation = Mix(b.rotation, s.rotation + Sample(t.rotate, time)[0], alpha);
    if (!t.translate.empty()) {
      auto v = Sample(t.translate, time);
      b.x = Mix(b.x, s.x + v[0], alpha);
      b.y = Mix(b.y, s.y + v[1], alpha);
    }
    if (!t.scale.empty()) {
      auto v = Sample(t.scale, time);
      b.scaleX = Mix(b.scaleX, s.scaleX * v[0], alpha);
      b.scaleY = Mix(b.scaleY, s.scaleY * v[1], alpha);
    }
  }
  auto& slots = skeleton.slots();
  for (const SlotTimelines& t : this->slots) {
    if (t.slot < 0 || static_cast<size_t>(t.slot) >= slots.size()) continue;
    Slot& slot = slots[t.slot];
    if (!t.attachment.empty() && alpha >= 0.5f) {
      auto after = std::upper_bound(t.attachment.begin(), t.attachment.end(), time,
                                    [](float tm, const AttachmentKey& k) { return tm < k.time; });
      // Before the first key its region already shows, matching how Sample treats early times.
      slot.attachment = (after == t.attachment.begin() ? t.attachment.front() : *(after - 1)).region;
    }
    if (!t.color.empty()) {
      auto c = Sample(t.color, time);
      slot.color = {Mix(slot.color.r, c[0], alpha), Mix(slot.color.g, c[1], alpha), Mix(slot.color.b, c[2], alpha),
                    Mix(slot.color.a, c[3], alpha)};
    }
  }
}

}  // namespace skel
