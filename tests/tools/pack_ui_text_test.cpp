// zarvo-pack ui as the real program with fonts and emoji: a good source writes the font beside
// the description; a bad font is refused with the file, the place and the reason, and nothing
// is written.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "support/engine_fixture.h"

namespace {

using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;
namespace fs = std::filesystem;

int Pack(const TempDir& tmp, const std::string& args, std::string& output) {
  const fs::path out = tmp.path() / "pack.out";
  const std::string cmd = std::string(ZARVO_PACK_BIN) + " " + args + " >" + out.string() + " 2>&1";
  const int rc = std::system(cmd.c_str());
  output = ReadFile(out);
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(PackUiTextTest, WritesPackageFontsAndRefusesABadOneWritingNothing) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "fonts");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", tmp.path() / "fonts/latin.ttf");
  WriteFile(tmp.path() / "fonts/notes.ttf", "no font");
  const std::string source = R"json({"id": "c0000001", "name": "chat",
    "images": [{"id": "s1", "name": "smile", "color": "#FFFF00"}],
    "fonts": [{"name": "latin", "file": "fonts/latin.ttf"}],
    "emoji": [{"code": ":smile:", "image": "smile"}]})json";
  WriteFile(tmp.path() / "chat.ui.json", source);
  std::string output;
  ASSERT_EQ(Pack(tmp, "ui " + (tmp.path() / "chat.ui.json").string() + " -o " + (tmp.path() / "out/chat.bytes").string(),
                 output),
            0)
      << output;
  EXPECT_EQ(fs::file_size(tmp.path() / "out/chat_font0.ttf"), fs::file_size(tmp.path() / "fonts/latin.ttf"));

  std::string bad = source;
  bad.replace(bad.find("fonts/latin.ttf"), 15, "fonts/notes.ttf");
  WriteFile(tmp.path() / "bad.ui.json", bad);
  EXPECT_EQ(Pack(tmp, "ui " + (tmp.path() / "bad.ui.json").string() + " -o " + (tmp.path() / "bad/chat.bytes").string(),
                 output),
            1);
  EXPECT_NE(output.find("bad.ui.json: fonts[0].file: fonts/notes.ttf is not a TrueType or OpenType font"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(tmp.path() / "bad/chat.bytes"));
  EXPECT_FALSE(fs::exists(tmp.path() / "bad/chat_font0.ttf"));
}

}  // namespace
