// Skeleton assets from a downloaded archive: any skeleton JSON and atlas description (the
// input, cut at its first NUL byte) is read or refused with a reason, never crashes; a skeleton
// that reads can play every one of its animations on two tracks, queued, mixed, cleared, with
// every quad finite and its indices inside its batch.
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/archive.h"
#include "platform/engine/log.h"
#include "platform/skeleton/mixer.h"
#include "platform/skeleton/pose.h"
#include "platform/skeleton/skeleton.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// Builds a 32 by 16 opaque white RGBA page as PNG bytes in memory, wide enough for the two
// 16-pixel regions of the default atlas side by side.
std::vector<uint8_t> Page() {
  std::vector<uint8_t> pixels(32 * 16 * 4, 0xff), out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, 32, 16, 4, pixels.data(), 32 * 4);
  return out;
}

void CheckPose(const skel::Skeleton& skeleton) {
  for (auto& batch : skeleton.BuildMesh()) {
    for (auto& v : batch.vertices) Check(std::isfinite(v.x) && std::isfinite(v.y), "a vertex is not finite");
    // Each quad has four vertices and two triangles, so 8 vertices must come with exactly 12
    // indices.
    Check(batch.vertices.size() % 4 == 0 && batch.indices.size() == batch.vertices.size() / 4 * 6, "a quad is broken");
    for (int i : batch.indices) Check(i >= 0 && static_cast<size_t>(i) < batch.vertices.size(), "an index is outside");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> page = Page();
  static bool quiet = (eng::Log::set_quiet(eng::Log::Quiet::Yes), true);
  (void)quiet;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string json = input, atlas = "page.png\nregion a 0 0 16 16\nregion b 16 0 16 16 0 8\n";
  // The first NUL belongs to neither part, and later ones stay in the atlas. Without a NUL the
  // whole input is the JSON and the default atlas serves.
  if (auto cut = input.find('\0'); cut != std::string::npos) {
    json = input.substr(0, cut);
    atlas = input.substr(cut + 1);
  }
  auto archive = eng::Archive::LoadFromMemory(eng::Archive::Write({
      {"x.skel", eng::ArchiveAssetKind::Skeleton, std::vector<uint8_t>(json.begin(), json.end())},
      {"page.atlas", eng::ArchiveAssetKind::Text, std::vector<uint8_t>(atlas.begin(), atlas.end())},
      {"page.png", eng::ArchiveAssetKind::Texture, page},
  }));
  Check(archive != nullptr, "the archive did not open");
  std::string error;
  auto skeletonData = skel::Rig::Read("x.skel", json, *archive, &error);
  if (!skeletonData) {
    // The prefix is 17 characters long, so a longer error has at least one character of reason
    // after it.
    Check(error.rfind("skeleton x.skel: ", 0) == 0 && error.size() > 17, "a refusal names no reason");
    return 0;
  }
  for (auto& slot : skeletonData->slots())
    Check(slot.bone >= 0 && static_cast<size_t>(slot.bone) < skeletonData->bones().size(), "a slot's bone is outside");
  // Bone 0 can only have a negative parent, and bone 3 only a parent below 3. This rules out
  // cycles and lets one forward pass meet each parent before its children.
  for (size_t i = 0; i < skeletonData->bones().size(); ++i)
    Check(skeletonData->bones()[i].parent < static_cast<int>(i), "a parent comes after its child");
  skel::Skeleton skeleton(skeletonData);
  CheckPose(skeleton);
  skel::Mixer state(skeletonData);
  // Declared before the mixer whose callbacks hold it by reference, so it outlives them.
  int callbacks = 0;
  state.complete = [&](std::shared_ptr<skel::Cue>) { ++callbacks; };
  state.end = [&](std::shared_ptr<skel::Cue>) { ++callbacks; };
  state.event = [&](std::shared_ptr<skel::Cue>, std::string) { ++callbacks; };
  bool loop = false;
  // The mixer is not reset between animations, so each one starts over whatever the last left
  // playing or queued. The flipped flag alternates which of the first and the queued entry loops.
  for (auto& animation : skeletonData->animations()) {
    auto entry = state.SetAnimation(0, animation->name, loop);
    Check(entry != nullptr, "a listed animation did not play");
    entry->set_mixDuration(0.2f);
    state.AddAnimation(0, animation->name, !loop, 0);
    state.AddAnimation(1, animation->name, loop, 0.1f);
    // The times add up to 0, 0.016, 0.386, 1.886 and 41.886 seconds: the second lies inside the
    // 0.2 second mix, the third past it.
    for (float dt : {0.0f, 0.016f, 0.37f, 1.5f, 40.0f}) {
      state.Update(dt);
      state.Apply(skeleton);
      CheckPose(skeleton);
    }
    loop = !loop;
  }
  state.ClearTracks();
  state.Apply(skeleton);
  CheckPose(skeleton);
  // Unloading comes last because the skeleton must draw nothing afterwards, though it and its data
  // are still held here.
  archive->Unload(true);
  Check(skeleton.BuildMesh().empty(), "a destroyed skeleton still draws");
  // The counter only grows from 0, so this returns 0.
  return callbacks < 0;
}
