// Skeleton archives made in memory for the skeleton tests: a page picture of coloured blocks,
// an atlas description and a skeleton JSON.
#pragma once

#include <stb/stb_image_write.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/archive.h"
#include "platform/skeleton/skeleton.h"

namespace zarvo::test {

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A PNG of `w` x `h` whose columns are filled block by block with `colors` (0xRRGGBB), each
// block `w / colors.size()` wide.
inline std::vector<uint8_t> BlocksPng(int w, int h, const std::vector<uint32_t>& colors) {
  std::vector<uint8_t> pixels(size_t(w) * h * 4, 0xff), out;
  const int block = w / static_cast<int>(colors.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = colors[std::min<size_t>(x / block, colors.size() - 1)];
      uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
      p[0] = (c >> 16) & 0xff, p[1] = (c >> 8) & 0xff, p[2] = c & 0xff, p[3] = 0xff;
    }
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, w, h, 4, pixels.data(), w * 4);
  return out;
}

// The page: 16 x 8, red on the left half, green on the right; regions "red" (pivot at its
// centre) and "green" (pivot on its left edge's middle).
inline const char* kAtlas = "page.png\nregion red 0 0 8 8\nregion green 8 0 8 8 0 4\n";

// A root with a body (red) and an arm 10 to the right of it with a hand (green); the
// animations move the arm, the hand and the root.
inline const char* kSkeleton = R"({
  "atlases": ["page.atlas"],
  "bones": [
    {"name": "root"},
    {"name": "arm", "parent": "root", "x": 10, "length": 20}
  ],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "red"},
    {"name": "hand", "bone": "arm", "attachment": "green", "color": "ffffffff"}
  ],
  "animations": {
    "swing": {"bones": {"arm": {"rotate": [[0, 0], [0.5, 90], [1, 0]]}}},
    "hop": {
      "bones": {"root": {"translate": [[0, 0, 0], [0.5, 0, -20, "step"], [1, 0, 0]]}},
      "events": [[0.25, "up"], [0.75, "down"]]
    },
    "fade": {"slots": {"hand": {"color": [[0, "ffffffff"], [1, "ffffff00"]],
                                 "attachment": [[0, "green"], [0.5, null]]}}},
    "stretch": {"bones": {"arm": {"scale": [[0, 1, 1], [1, 3, 1]]}}, "duration": 2}
  }
})";

inline std::shared_ptr<eng::Archive> SkeletonArchive(const std::string& json = kSkeleton,
                                                     const std::string& atlas = kAtlas) {
  return eng::Archive::LoadFromMemory(eng::Archive::Write({
      {"hero.skel", eng::ArchiveAssetKind::Skeleton, Bytes(json)},
      {"page.atlas", eng::ArchiveAssetKind::Text, Bytes(atlas)},
      {"page.png", eng::ArchiveAssetKind::Texture, BlocksPng(16, 8, {0xFF0000, 0x00FF00})},
  }));
}

}  // namespace zarvo::test
