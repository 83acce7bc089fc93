/*
 * Builds small archives in memory, loads rigs from them with LoadAll, and checks either what was
 * read or which error was logged. The first tests follow atlases, pages and materials from loading
 * to unloading, then mix broken skeletons with a good one. The later tests share one skeleton and
 * atlas text: one test reads it field by field, and a parameterized suite spoils one detail per
 * case and expects no rig at all. The expected numbers therefore depend on those shared texts, and
 * editing them means revisiting both groups.
 */
#include "platform/skeleton/skeleton.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "skeleton_support.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

using zarvo::test::Bytes;

// Every byte starts as 0xff, so the picture is opaque white; the tests that use it care only about
// its size.
std::vector<uint8_t> Png(int w, int h) {
  std::vector<uint8_t> pixels(size_t(w) * h * 4, 0xff), out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(ctx);
        // Appending keeps the bytes in order however many pieces the writer hands over.
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, w, h, 4, pixels.data(), w * 4);
  return out;
}

using SkeletonTest = EngineTest;

// The atlas text here lists two pages separated by a blank line, with a size line under each;
// pages and materials are expected in that same order.
TEST_F(SkeletonTest, BuildsAtlasesAndOneMaterialPerPageFromTheArchive) {
  auto archive = eng::Archive::LoadFromMemory(eng::Archive::Write({
      {"hero.skel", eng::ArchiveAssetKind::Skeleton, Bytes(R"({"atlases":["hero.atlas"],"bones":[{"name":"root"}]})")},
      {"hero.atlas", eng::ArchiveAssetKind::Text, Bytes("hero.png\nsize: 8,8\nhead\n  xy: 0, 0\n\nhero_2.png\nsize: 4,4\n")},
      {"hero.png", eng::ArchiveAssetKind::Texture, Png(8, 8)},
      {"hero_2.png", eng::ArchiveAssetKind::Texture, Png(4, 4)},
  }));
  ASSERT_TRUE(archive);
  auto all = skel::Rig::LoadAll(*archive);
  ASSERT_EQ(all.size(), 1u);
  // A reference into `all`, which stays in scope, so the rig can still be asked about its state
  // after the archive is unloaded.
  auto& data = all[0];
  EXPECT_EQ(data->name(), "hero.skel");
  EXPECT_NE(data->json().find("\"root\""), std::string::npos);
  ASSERT_EQ(data->atlases().size(), 1u);
  auto atlas = data->atlases()[0];  // a handle: Unload empties the list it came from
  EXPECT_EQ(atlas->pages(), (std::vector<std::string>{"hero.png", "hero_2.png"}));
  ASSERT_EQ(atlas->materials().size(), 2u);
  EXPECT_EQ(atlas->materials()[0]->shader()->name(), "sprite");
  // The pages differ in size, 8 and 4, so a width of 4 shows that the second material holds the
  // second page's texture.
  EXPECT_EQ(atlas->materials()[1]->texture()->width(), 4);
  EXPECT_TRUE(eng::Shader::Find("skeleton-straight-alpha"));

  // Taken before Unload, because afterwards the test needs a handle of its own to see that the
  // material was destroyed.
  auto material = atlas->materials()[0];
  archive->Unload(true);
  EXPECT_TRUE(data->destroyed());
  EXPECT_TRUE(atlas->destroyed());
  EXPECT_TRUE(material->destroyed());
  EXPECT_TRUE(data->atlases().empty());
}

// The three bad skeletons fail at successive stages: parsing the JSON, finding the atlas, and
// finding the atlas's page. The good one comes last in the archive, so it loads only if an earlier
// failure does not end the whole load.
TEST_F(SkeletonTest, SkeletonsThatDoNotReadAreLeftOutWithAnError) {
  auto archive = eng::Archive::LoadFromMemory(eng::Archive::Write({
      {"bad.skel", eng::ArchiveAssetKind::Skeleton, Bytes("{not json")},
      {"noatlas.skel", eng::ArchiveAssetKind::Skeleton, Bytes(R"({"atlases":["missing.atlas"]})")},
      {"nopage.skel", eng::ArchiveAssetKind::Skeleton, Bytes(R"({"atlases":["a.atlas"]})")},
      {"a.atlas", eng::ArchiveAssetKind::Text, Bytes("gone.png\n")},
      {"good.skel", eng::ArchiveAssetKind::Skeleton, Bytes(R"({"atlases":[]})")},
  }));
  ASSERT_TRUE(archive);
  auto all = skel::Rig::LoadAll(*archive);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->name(), "good.skel");
  EXPECT_TRUE(Logged(eng::LogType::Error, "skeleton bad.skel: not a JSON object"));
  EXPECT_TRUE(Logged(eng::LogType::Error, "atlas missing.atlas is not in the archive"));
  EXPECT_TRUE(Logged(eng::LogType::Error, "page gone.png"));
}

}  // namespace

namespace {

using zarvo::test::EngineTest;
using zarvo::test::kAtlas;
using zarvo::test::kSkeleton;
using zarvo::test::SkeletonArchive;

using SkeletonReadTest = EngineTest;

TEST_F(SkeletonReadTest, ReadsBonesSlotsRegionsAndAnimations) {
  auto archive = SkeletonArchive();
  ASSERT_TRUE(archive);
  auto all = skel::Rig::LoadAll(*archive);
  ASSERT_EQ(all.size(), 1u);
  auto& d = *all[0];

  ASSERT_EQ(d.bones().size(), 2u);
  // Parents are indexes into the bone list, and -1 marks a bone without one.
  EXPECT_EQ(d.bones()[0].parent, -1);
  EXPECT_EQ(d.bones()[1].parent, 0);
  EXPECT_EQ(d.bones()[1].x, 10);
  EXPECT_EQ(d.bones()[1].length, 20);
  // The JSON gives no scale for the arm, so this is the default.
  EXPECT_EQ(d.bones()[1].scaleX, 1);

  ASSERT_EQ(d.regions().size(), 2u);
  // FindRegion gives an index into regions(), the same number that slots and attachment keys
  // store.
  const auto& red = d.regions()[d.FindRegion("red")];
  EXPECT_EQ(red.width, 8);
  EXPECT_EQ(red.pivotX, 4);  // no pivot given: the centre
  EXPECT_EQ(red.pivotY, 4);
  const auto& green = d.regions()[d.FindRegion("green")];
  EXPECT_EQ(green.x, 8);
  // The atlas line "region green 8 0 8 8 0 4" ends in an explicit pivot, so x is 0 instead of the
  // centre's 4.
  EXPECT_EQ(green.pivotX, 0);
  EXPECT_EQ(green.pageWidth, 16);
  EXPECT_EQ(d.MaterialOf(green)->texture()->width(), 16);

  ASSERT_EQ(d.slots().size(), 2u);
  EXPECT_EQ(d.slots()[1].bone, 1);
  EXPECT_EQ(d.slots()[1].attachment, d.FindRegion("green"));

  ASSERT_EQ(d.animations().size(), 4u);
  auto hop = d.FindAnimation("hop");
  ASSERT_TRUE(hop);
  // The skeleton sets no duration for "hop", so it comes from the latest key: the root's last
  // translate key is at 1, after the last event at 0.75.
  EXPECT_EQ(hop->duration, 1);
  ASSERT_EQ(hop->bones.size(), 1u);
  ASSERT_EQ(hop->bones[0].translate.size(), 3u);
  // The key is [0.5, 0, -20, "step"]: time, x, y and curve, so value[1] is the y of -20.
  EXPECT_EQ(hop->bones[0].translate[1].curve, skel::Curve::Stepped);
  EXPECT_EQ(hop->bones[0].translate[1].value[1], -20);
  ASSERT_EQ(hop->events.size(), 2u);
  EXPECT_EQ(hop->events[1].name, "down");
  auto fade = d.FindAnimation("fade");
  ASSERT_EQ(fade->slots.size(), 1u);
  // A null attachment in the JSON, which shows nothing from that time on, is stored as -1 rather
  // than as a region index.
  EXPECT_EQ(fade->slots[0].attachment[1].region, -1);
  // The colour "ffffff00" ends in its alpha byte, 00, which becomes value[3].
  EXPECT_FLOAT_EQ(fade->slots[0].color[1].value[3], 0);
  EXPECT_EQ(d.FindAnimation("stretch")->duration, 2);  // "duration" wins over the last key
  EXPECT_FALSE(d.FindAnimation("nothing"));
}

// One faulty input: `what` names the test, `json` and `atlas` go into the archive, and `error` is
// the part of the logged message that identifies the fault.
struct BadSkeleton {
  const char* what;
  std::string json;
  std::string atlas;
  const char* error;
};
// GoogleTest finds this by argument-dependent lookup and prints the short name instead of the
// struct's contents.
void PrintTo(const BadSkeleton& c, std::ostream* os) { *os << c.what; }

// Returns the shared skeleton with the first occurrence of `from` replaced; later occurrences
// stay, so `from` must be long enough to hit the intended place first.
std::string With(const std::string& from, const std::string& to) {
  std::string s = kSkeleton;
  auto at = s.find(from);
  // Reports a `from` that no longer matches the shared text; otherwise the case would quietly test
  // an unspoiled skeleton. ASSERT cannot be used in a function that returns a value.
  EXPECT_NE(at, std::string::npos) << from;
  // std::string::replace throws when the position is past the end, as npos would be.
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

class SkeletonRefusalTest : public EngineTest, public ::testing::WithParamInterface<BadSkeleton> {};

TEST_P(SkeletonRefusalTest, IsLeftOutWithAnErrorNamingTheFault) {
  const auto& c = GetParam();
  auto archive = SkeletonArchive(c.json, c.atlas);
  ASSERT_TRUE(archive);
  EXPECT_TRUE(skel::Rig::LoadAll(*archive).empty());
  // The prefix names the skeleton at fault, and the check below it looks for the particular
  // reason, so a refusal for another cause does not pass.
  EXPECT_TRUE(Logged(eng::LogType::Error, "skeleton hero.skel: ")) << c.what;
  EXPECT_TRUE(Logged(eng::LogType::Error, c.error)) << c.what;
}

// Each row spoils either the JSON or the atlas and leaves the other intact. For the time order
// case the rotate keys become times 0, 1, 0.5, so the fault is at rotate[2], counted from 0; atlas
// lines are counted from 1. The region outside its page starts at 8 and is 9 wide, reaching 17 on
// a page 16 wide.
INSTANTIATE_TEST_SUITE_P(
    Faults, SkeletonRefusalTest,
    ::testing::Values(
        BadSkeleton{"unknown parent", With(R"("parent": "root")", R"("parent": "hip")"), kAtlas,
                    R"(bone "arm": its parent "hip" is not a bone listed before it)"},
        BadSkeleton{"parent after child",
                    With(R"({"name": "root"},)", R"({"name": "root", "parent": "arm"},)"), kAtlas,
                    R"(bone "root": its parent "arm" is not a bone listed before it)"},
        BadSkeleton{"bone named twice", With(R"({"name": "arm", )", R"({"name": "root", )"), kAtlas,
                    R"(bone "root" is named twice)"},
        BadSkeleton{"bone without a name", With(R"({"name": "root"})", R"({"x": 1})"), kAtlas, "bone 0 has no name"},
        BadSkeleton{"slot on a missing bone", With(R"("bone": "arm")", R"("bone": "leg")"), kAtlas,
                    R"(slot "hand": bone "leg" is missing)"},
        BadSkeleton{"unknown region", With(R"("attachment": "red")", R"("attachment": "blue")"), kAtlas,
                    R"(slot "body": no atlas has a region "blue")"},
        BadSkeleton{"bad colour", With(R"("color": "ffffffff")", R"("color": "white")"), kAtlas,
                    R"(slot "hand" color is not a colour)"},
        BadSkeleton{"a number that is a text", With(R"("x": 10)", R"("x": "10")"), kAtlas,
                    R"(bone "arm".x is not a number)"},
        BadSkeleton{"a number out of range", With(R"("x": 10)", R"("x": 1e300)"), kAtlas,
                    R"(bone "arm".x is out of range)"},
        BadSkeleton{"keys out of time order", With("[0.5, 90], [1, 0]", "[1, 90], [0.5, 0]"), kAtlas,
                    R"(animation "swing" bone "arm" rotate[2] comes before the key ahead of it)"},
        BadSkeleton{"a key with too few values", With("[0.5, 90]", "[0.5]"), kAtlas, "rotate[1] is not a key"},
        BadSkeleton{"a curve that is not step", With(R"(-20, "step"])", R"(-20, "bezier"])"), kAtlas,
                    "ends in something other than \"step\""},
        BadSkeleton{"a negative time", With("[0, 0], [0.5, 90]", "[-1, 0], [0.5, 90]"), kAtlas, "has a negative time"},
        BadSkeleton{"animation of a missing bone", With(R"({"arm": {"rotate")", R"({"leg": {"rotate")"), kAtlas,
                    R"(animation "swing" bone "leg" is missing)"},
        BadSkeleton{"animation of a missing slot", With(R"({"hand": {"color")", R"({"eye": {"color")"), kAtlas,
                    R"(animation "fade" slot "eye" is missing)"},
        BadSkeleton{"attachment key of a missing region", With(R"([0.5, null])", R"([0.5, "blue"])"), kAtlas,
                    R"(no atlas has a region "blue")"},
        BadSkeleton{"bones not a list", R"({"atlases": ["page.atlas"], "bones": {"root": {}}})", kAtlas,
                    "\"bones\" is not a list"},
        BadSkeleton{"region outside its page", kSkeleton, "page.png\nregion red 0 0 8 8\nregion green 8 0 9 8\n",
                    "region green does not lie inside its page page.png"},
        BadSkeleton{"region line without numbers", kSkeleton, "page.png\nregion red 0 0 eight 8\n",
                    "atlas page.atlas: line 2: \"eight\" is not a number"},
        BadSkeleton{"region line too short", kSkeleton, "page.png\nregion red 0 0 8\n",
                    "a region is \"region NAME X Y W H [PIVOTX PIVOTY]\""},
        BadSkeleton{"region named twice", kSkeleton, "page.png\nregion red 0 0 8 8\nregion red 8 0 8 8\n",
                    "region red is named twice"}),
    [](const ::testing::TestParamInfo<BadSkeleton>& info) {
      std::string n;
      // Test names may hold only letters, digits and underscores, so "bad colour" becomes
      // "bad_colour". Names must also stay unique after this, so two descriptions may not differ
      // in punctuation alone. The cast is needed because isalnum is undefined for negative char
      // values.
      for (char ch : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

}  // namespace
