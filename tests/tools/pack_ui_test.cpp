// zarvo-pack ui as the real program: a source with controllers, gears and transitions compiles;
// a bad one is refused with its file, the place inside it and what is wrong, and nothing is
// written.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "support/engine_fixture.h"

namespace {

using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;
namespace fs = std::filesystem;

class PackUiTest : public ::testing::Test {
 protected:
  int Pack(const std::string& args) {
    const fs::path out = tmp.path() / "pack.out";
    const std::string cmd = std::string(ZARVO_PACK_BIN) + " " + args + " >" + out.string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    output = ReadFile(out);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  TempDir tmp;
  std::string output;
};

const char* kGood = R"({"id": "p0", "name": "p", "components": [{"id": "c0", "name": "C",
  "controllers": [{"name": "tabs", "pages": ["a", "b"]}],
  "children": [{"type": "graph", "name": "g", "gears": [{"type": "xy", "controller": "tabs", "pages": {"b": [5, 6]}}]}],
  "transitions": [{"name": "t", "items": [{"target": "g", "type": "alpha", "from": 0, "to": 1, "duration": 0.2}]}]}]})";

TEST_F(PackUiTest, CompilesMotionAndRefusesABadSourceWritingNothing) {
  WriteFile(tmp.path() / "good.ui.json", kGood);
  ASSERT_EQ(Pack("ui " + (tmp.path() / "good.ui.json").string() + " -o " + (tmp.path() / "out/good.qvx").string()), 0)
      << output;
  EXPECT_TRUE(fs::exists(tmp.path() / "out/good.qvx"));

  std::string bad = kGood;
  bad.replace(bad.find("[5, 6]"), 6, "[5]");
  WriteFile(tmp.path() / "bad.ui.json", bad);
  const fs::path out = tmp.path() / "out/bad.qvx";
  EXPECT_EQ(Pack("ui " + (tmp.path() / "bad.ui.json").string() + " -o " + out.string()), 1);
  EXPECT_NE(output.find("bad.ui.json: components[0].children[0].gears[0].pages.b: needs 2 numbers"), std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(tmp.path() / "out/bad.qvx.tmp"));
}

// A widget's setting refused by the program: the file, the place (a fill of the fourth
// component's second child) and the fault; neither the description nor an atlas is written.
TEST_F(PackUiTest, RefusesABadWidgetSettingWritingNoFile) {
  const std::string src = R"({"id": "w0", "name": "w",
    "images": [{"id": "d0", "name": "disc", "color": "#FFFFFF", "width": 8, "height": 8}],
    "components": [
      {"id": "c0", "name": "A"}, {"id": "c1", "name": "B"}, {"id": "c2", "name": "C"},
      {"id": "c3", "name": "D", "children": [
        {"type": "graph", "name": "g"},
        {"type": "image", "name": "cd", "src": "disc", "fill": {"method": "radial360", "amount": 1.25}}]}]})";
  WriteFile(tmp.path() / "w.ui.json", src);
  const fs::path out = tmp.path() / "out/w.bytes";
  EXPECT_EQ(Pack("ui " + (tmp.path() / "w.ui.json").string() + " -o " + out.string()), 1);
  EXPECT_NE(output.find("w.ui.json: components[3].children[1].fill.amount: must be 0 to 1"), std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(tmp.path() / "out/w_atlas0.png"));

  // Fixed, the same source compiles into the description and its atlas.
  std::string fixed = src;
  fixed.replace(fixed.find("1.25"), 4, "0.25");
  WriteFile(tmp.path() / "w.ui.json", fixed);
  EXPECT_EQ(Pack("ui " + (tmp.path() / "w.ui.json").string() + " -o " + out.string()), 0) << output;
  EXPECT_TRUE(fs::exists(out));
  EXPECT_TRUE(fs::exists(tmp.path() / "out/w_atlas0.png"));
}

}  // namespace
