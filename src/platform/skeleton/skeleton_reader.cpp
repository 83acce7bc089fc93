/*
 * Turns a skeleton's JSON into bones, slots and animations, checking the values it takes on the
 * way. Reader walks bones, then slots, then animations, because the later sections look up names
 * in the vectors the earlier ones filled. The free functions convert single values and keys, and
 * report a failure by throwing Bad with the place in the document. Results gather in local vectors
 * of Read and move into the Rig only once the whole walk has succeeded, so a failed read leaves
 * the Rig's bones, slots and animations as they were.
 */
#include "platform/skeleton/skeleton_reader.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "platform/skeleton/skeleton.h"

namespace skel {

namespace {

using nlohmann::json;

// Failures travel as this within the reader only; Read turns them into its result.
struct Bad {
  std::string why;
};

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

float Number(const json& v, const std::string& where) {
  if (!v.is_number()) throw Bad{where + " is not a number"};
  // Checked as a double before narrowing, so a value too large for a float is refused instead of
  // being converted.
  double d = v.get<double>();
  if (!std::isfinite(d)) throw Bad{where + " is not a finite number"};
  if (std::fabs(d) > 1e9) throw Bad{where + " is out of range (beyond 1e9)"};
  return static_cast<float>(d);
}

// Only an absent key gives the fallback. A key that is present but null goes to Number and fails,
// unlike with Optional.
float Member(const json& obj, const char* key, float fallback, const std::string& where) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  return Number(*it, where + "." + key);
}

std::string Text(const json& v, const std::string& where) {
  if (!v.is_string()) throw Bad{where + " is not a text"};
  return v.get<std::string>();
}

// Gives -1 for a character that is not a hex digit; Color tests for that sign.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "rrggbb" or "rrggbbaa".
Rgba Color(const json& v, const std::string& where) {
  std::string s = Text(v, where);
  if (s.size() != 6 && s.size() != 8) throw Bad{where + " is not a colour \"rrggbb\" or \"rrggbbaa\""};
  // Alpha starts at 1, so a six-digit colour is opaque. "ff8000" fills channels 0 to 2 with 1,
  // 128/255 (about 0.502) and 0, and leaves the fourth alone.
  float ch[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) throw Bad{where + " is not a colour \"rrggbb\" or \"rrggbbaa\""};
    ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return {ch[0], ch[1], ch[2], ch[3]};
}

// Treats null like an absent key. The pointer leads into `obj` itself, so it holds only while the
// document lives unchanged.
const json* Optional(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// A key is [time, values..., optional "step"]. Times go up (equal times are allowed).
struct KeyHead {
  float time;
  Curve curve;
  size_t valueCount;
};

// Checks the shape and time of a key; converting the values is left to the caller. With a
// valueCount of 2, both [0.5, 10, 20] and [0.5, 10, 20, "step"] pass, while three or five elements
// after the time do not.
KeyHead ReadKeyHead(const json& key, size_t valueCount, float previousTime, const std::string& where) {
  if (!key.is_array() || key.size() < 1 + valueCount || key.size() > 2 + valueCount)
    throw Bad{where + " is not a key [time, " + std::to_string(valueCount) + " value(s), optional \"step\"]"};
  float time = Number(key[0], where + " time");
  if (time < 0) throw Bad{where + " has a negative time"};
  if (time < previousTime) throw Bad{where + " comes before the key ahead of it"};
  Curve curve = Curve::Linear;
  if (key.size() == 2 + valueCount) {
    // Comparing a JSON value with a text is simply unequal for other types, so a surplus number is
    // refused here too.
    if (key.back() != "step") throw Bad{where + " ends in something other than \"step\""};
    curve = Curve::Stepped;
  }
  return {time, curve, valueCount};
}

// Reads keys of N numbers. `duration` is a running maximum that the caller shares between
// timelines, so it is raised here and not reset.
template <size_t N>
std::vector<Key<N>> NumberKeys(const json& list, const std::string& where, float& duration) {
  if (!list.is_array()) throw Bad{where + " is not a list of keys"};
  std::vector<Key<N>> keys;
  // 0 is the lowest time ReadKeyHead accepts, so the first key cannot fail the order check.
  float previous = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string at = where + "[" + std::to_string(i) + "]";
    KeyHead head = ReadKeyHead(list[i], N, previous, at);
    Key<N> k;
    k.time = head.time;
    k.curve = head.curve;
    for (size_t j = 0; j < N; ++j) k.value[j] = Number(list[i][1 + j], at + " value");
    keys.push_back(k);
    previous = head.time;
    duration = std::max(duration, head.time);
  }
  return keys;
}

// A colour is one JSON value but four floats in the key, hence the 1 passed to ReadKeyHead. [0.5,
// "ff0000"] becomes time 0.5 with the values 1, 0, 0, 1.
std::vector<Key<4>> ColorKeys(const json& list, const std::string& where, float& duration) {
  if (!list.is_array()) throw Bad{where + " is not a list of keys"};
  std::vector<Key<4>> keys;
  float previous = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string at = where + "[" + std::to_string(i) + "]";
    KeyHead head = ReadKeyHead(list[i], 1, previous, at);
    Rgba c = Color(list[i][1], at + " colour");
    keys.push_back({head.time, {c.r, c.g, c.b, c.a}, head.curve});
    previous = head.time;
    duration = std::max(duration, head.time);
  }
  return keys;
}

// Holds references only, so it must not outlive the Read call that makes it. It writes to the
// three vectors and asks the Rig just for region indices.
class Reader {
 public:
  Reader(const json& doc, Rig& data, std::vector<BoneSetup>& bones, std::vector<SlotSetup>& slots,
         std::vector<std::shared_ptr<const Animation>>& animations)
      : _doc(doc), _data(data), _bones(bones), _slots(slots), _animations(animations) {}

  // An absent or null section is skipped and leaves its vector empty. Without bones, the first
  // slot fails, since its bone name finds nothing.
  void Run() {
    if (auto* list = Optional(_doc, "bones")) ReadBones(*list);
    if (auto* list = Optional(_doc, "slots")) ReadSlots(*list);
    if (auto* anims = Optional(_doc, "animations")) ReadAnimations(*anims);
  }

 private:
  // Sees only the bones added so far, which ReadBones relies on for its parent check. Names are
  // unique, so the first match is the only one.
  int BoneIndex(const std::string& name) const {
    for (size_t i = 0; i < _bones.size(); ++i)
      if (_bones[i].name == name) return static_cast<int>(i);
    return -1;
  }
  int SlotIndex(const std::string& name) const {
    for (size_t i = 0; i < _slots.size(); ++i)
      if (_slots[i].name == name) return static_cast<int>(i);
    return -1;
  }
  // Needs the atlas regions to be in the Rig already. An unknown name throws instead of returning
  // -1, because -1 in an attachment key means no region.
  int RegionIndex(const std::string& name, const std::string& where) const {
    int r = _data.FindRegion(name);
    if (r < 0) throw Bad{where + ": no atlas has a region " + Quote(name)};
    return r;
  }

  // Keeps the rule that a parent's index is lower than its child's, so a front-to-back pass over
  // the bones meets parents first.
  void ReadBones(const json& list) {
    if (!list.is_array()) throw Bad{"\"bones\" is not a list"};
    for (size_t i = 0; i < list.size(); ++i) {
      const json& b = list[i];
      // Messages use the position in the list until the name has been read, and the name from then
      // on.
      std::string where = "bone " + std::to_string(i);
      if (!b.is_object()) throw Bad{where + " is not an object"};
      BoneSetup bone;
      auto name = b.find("name");
      if (name == b.end()) throw Bad{where + " has no name"};
      bone.name = Text(*name, where + " name");
      where = "bone " + Quote(bone.name);
      if (BoneIndex(bone.name) >= 0) throw Bad{where + " is named twice"};
      if (auto* parent = Optional(b, "parent")) {
        std::string p = Text(*parent, where + " parent");
        // The bone itself is not in the list yet, so naming itself or a later bone gives -1 and
        // throws, which rules out cycles. With "hip" at 0, a following "leg" with parent "hip"
        // gets parent 0.
        bone.parent = BoneIndex(p);
        if (bone.parent < 0) throw Bad{where + ": its parent " + Quote(p) + " is not a bone listed before it"};
      }
      bone.x = Member(b, "x", 0, where);
      bone.y = Member(b, "y", 0, where);
      bone.rotation = Member(b, "rotation", 0, where);
      // Scale falls back to 1, since 0 would flatten the bone.
      bone.scaleX = Member(b, "scaleX", 1, where);
      bone.scaleY = Member(b, "scaleY", 1, where);
      bone.length = Member(b, "length", 0, where);
      _bones.push_back(std::move(bone));
    }
  }

  void ReadSlots(const json& list) {
    if (!list.is_array()) throw Bad{"\"slots\" is not a list"};
    for (size_t i = 0; i < list.size(); ++i) {
      const json& s = list[i];
      std::string where = "slot " + std::to_string(i);
      if (!s.is_object()) throw Bad{where + " is not an object"};
      SlotSetup slot;
      auto name = s.find("name");
      if (name == s.end()) throw Bad{where + " has no name"};
      slot.name = Text(*name, where + " name");
      where = "slot " + Quote(slot.name);
      if (SlotIndex(slot.name) >= 0) throw Bad{where + " is named twice"};
      // Looked up with find and not Optional: a slot must have a bone, and null fails in Text as
      // not being a text.
      auto bone = s.find("bone");
      if (bone == s.end()) throw Bad{where + " names no bone"};
      std::string boneName = Text(*bone, where + " bone");
      slot.bone = BoneIndex(boneName);
      if (slot.bone < 0) throw Bad{where + ": bone " + Quote(boneName) + " is missing"};
      // Without these members the slot keeps the attachment and colour that SlotSetup starts with.
      if (auto* a = Optional(s, "attachment")) slot.attachment = RegionIndex(Text(*a, where + " attachment"), where);
      if (auto* c = Optional(s, "color")) slot.color = Color(*c, where + " color");
      _slots.push_back(std::move(slot));
    }
  }

  void ReadAnimations(const json& anims) {
    if (!anims.is_object()) throw Bad{"\"animations\" is not an object"};
    // The library's default object type is sorted by key, so animations are added in name order
    // and not in document order.
    for (auto& [name, a] : anims.items()) {
      std::string where = "animation " + Quote(name);
      if (!a.is_object()) throw Bad{where + " is not an object"};
      auto anim = std::make_shared<Animation>();
      anim->name = name;
      // Collects the latest key time over all timelines and events of this animation: rotate keys
      // ending at 1.5 and an event at 2 give 2.
      float duration = 0;
      if (auto* bones = Optional(a, "bones")) {
        if (!bones->is_object()) throw Bad{where + " bones is not an object"};
        for (auto& [boneName, tl] : bones->items()) {
          std::string at = where + " bone " + Quote(boneName);
          BoneTimelines t;
          t.bone = BoneIndex(boneName);
          // A timeline for an unknown bone fails the whole read instead of being dropped.
          if (t.bone < 0) throw Bad{at + " is missing"};
          if (!tl.is_object()) throw Bad{at + " is not an object"};
          if (auto* k = Optional(tl, "rotate")) t.rotate = NumberKeys<1>(*k, at + " rotate", duration);
          if (auto* k = Optional(tl, "translate")) t.translate = NumberKeys<2>(*k, at + " translate", duration);
          if (auto* k = Optional(tl, "scale")) t.scale = NumberKeys<2>(*k, at + " scale", duration);
          anim->bones.push_back(std::move(t));
        }
      }
      if (auto* slots = Optional(a, "slots")) {
        if (!slots->is_object()) throw Bad{where + " slots is not an object"};
        for (auto& [slotName, tl] : slots->items()) {
          std::string at = where + " slot " + Quote(slotName);
          SlotTimelines t;
          t.slot = SlotIndex(slotName);
          if (t.slot < 0) throw Bad{at + " is missing"};
          if (!tl.is_object()) throw Bad{at + " is not an object"};
          if (auto* k = Optional(tl, "attachment")) ReadAttachmentKeys(*k, at + " attachment", t, duration);
          if (auto* k = Optional(tl, "color")) t.color = ColorKeys(*k, at + " color", duration);
          anim->slots.push_back(std::move(t));
        }
      }
      if (auto* events = Optional(a, "events")) {
        if (!events->is_array()) throw Bad{where + " events is not a list"};
        float previous = 0;
        for (size_t i = 0; i < events->size(); ++i) {
          std::string at = where + " events[" + std::to_string(i) + "]";
          const json& e = (*events)[i];
          KeyHead head = ReadKeyHead(e, 1, previous, at);
          // ReadKeyHead accepts a closing "step", which an event has no use for, so [1, "hit",
          // "step"] is turned away here.
          if (head.curve == Curve::Stepped) throw Bad{at + " is not an event [time, name]"};
          anim->events.push_back({head.time, Text(e[1], at + " name")});
          previous = head.time;
          duration = std::max(duration, head.time);
        }
      }
      anim->duration = duration;
      // A stated duration replaces the computed one, whether longer or shorter. With the last key
      // at 2 and a duration of 3, the animation lasts 3.
      if (auto* d = Optional(a, "duration")) {
        anim->duration = Number(*d, where + " duration");
        if (anim->duration < 0) throw Bad{where + " has a negative duration"};
      }
      // Stored as a pointer to const, so the animation can no longer be changed through the list.
      _animations.push_back(std::move(anim));
    }
  }

  void ReadAttachmentKeys(const json& list, const std::string& where, SlotTimelines& t, float& duration) {
    if (!list.is_array()) throw Bad{where + " is not a list of keys"};
    float previous = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      std::string at = where + "[" + std::to_string(i) + "]";
      const json& k = list[i];
      // Checked before ReadKeyHead, which would let a third element "step" through. The curve is
      // therefore Linear here and is not stored.
      if (!k.is_array() || k.size() != 2) throw Bad{at + " is not a key [time, region name or null]"};
      KeyHead head = ReadKeyHead(k, 1, previous, at);
      int region = k[1].is_null() ? -1 : RegionIndex(Text(k[1], at + " region"), at);
      t.attachment.push_back({head.time, region});
      previous = head.time;
      duration = std::max(duration, head.time);
    }
  }

  const json& _doc;
  Rig& _data;
  std::vector<BoneSetup>& _bones;
  std::vector<SlotSetup>& _slots;
  std::vector<std::shared_ptr<const Animation>>& _animations;
};

}  // namespace

// `why` must not be null, as both handlers write through it. Exceptions other than Bad and the
// JSON library's own pass on to the caller.
bool ModelReader::Read(const json& doc, Rig& data, std::string* why) {
  std::vector<BoneSetup> bones;
  std::vector<SlotSetup> slots;
  std::vector<std::shared_ptr<const Animation>> animations;
  try {
    Reader(doc, data, bones, slots, animations).Run();
  } catch (const Bad& bad) {
    *why = bad.why;
    return false;
  } catch (const json::exception& e) {
    *why = std::string("unreadable JSON: ") + e.what();
    return false;
  }
  // Replaces what the Rig held before; nothing is merged.
  data._bones = std::move(bones);
  data._slots = std::move(slots);
  data._animations = std::move(animations);
  return true;
}

}  // namespace skel
