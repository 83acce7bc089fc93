// zarvo-pack archive and inspect, run as the real program on real folders.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>

#include "platform/engine/archive.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;
namespace fs = std::filesystem;

// Each test fills one temporary folder with source files, runs the packer on it through the shell,
// and judges the run by its exit code, its captured text and the archive it leaves in a second
// folder. Archives are read back with the engine's own parser as well as with the inspect command,
// so the two readings can be checked against each other. Every run replaces the captured text, so
// it must be checked before the next one.
class PackArchiveTest : public ::testing::Test {
 protected:
  int Pack(const std::string& args) {
    const fs::path out = tmp.path() / "pack.out";
    // The arguments go into the command unquoted and the shell splits them at spaces, so a path
    // containing a space would arrive as two arguments.
    const std::string cmd = std::string(ZARVO_PACK_BIN) + " " + args + " >" + out.string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    output = ReadFile(out);
    // A status that is not a normal exit becomes -1, which no expected code here equals.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string Path(const char* name) { return (tmp.path() / name).string(); }
  // Outputs and the log go to tmp, never to src, so a second pack of src sees the same input.
  TempDir tmp, src;
  std::string output;
};

TEST_F(PackArchiveTest, PacksEveryFileWithItsKindAndInspectListsThem) {
  WriteFile(src.path() / "hero.skel", "{\"atlases\":[]}");
  WriteFile(src.path() / "atlas/hero.PNG", "png bytes");
  WriteFile(src.path() / "Main.ui", "ui");
  WriteFile(src.path() / "readme.txt", "hello");
  WriteFile(src.path() / ".hidden", "no");
  WriteFile(src.path() / ".git/config", "no");
  ASSERT_EQ(Pack("archive " + src.str() + " -o " + Path("out/a.qvx")), 0) << output;
  const std::string bytes = ReadFile(tmp.path() / "out/a.qvx");
  auto archive = eng::Archive::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), 0, "a", nullptr);
  ASSERT_TRUE(archive);
  // Six files went in; the two under dot names are left out. The rest come in byte order, where
  // 'M' (77) sorts before 'a' (97).
  ASSERT_EQ(archive->entries().size(), 4u);
  EXPECT_EQ(archive->entries()[0].name, "Main.ui");
  EXPECT_EQ(archive->entries()[0].kind, eng::ArchiveAssetKind::UiPackage);
  EXPECT_EQ(archive->entries()[1].name, "atlas/hero.PNG");
  EXPECT_EQ(archive->entries()[1].kind, eng::ArchiveAssetKind::Texture);
  EXPECT_EQ(archive->entries()[2].kind, eng::ArchiveAssetKind::Skeleton);
  EXPECT_EQ(archive->entries()[3].kind, eng::ArchiveAssetKind::Text);
  EXPECT_EQ(std::string(archive->Payload(archive->entries()[3]).begin(), archive->Payload(archive->entries()[3]).end()),
            "hello");

  // The output path differs from the first run, so equal bytes also show that it does not enter
  // the archive.
  ASSERT_EQ(Pack("archive " + src.str() + " -o " + Path("again.qvx")), 0) << output;
  EXPECT_EQ(ReadFile(tmp.path() / "again.qvx"), bytes);  // the same folder, the same bytes

  ASSERT_EQ(Pack("inspect " + Path("out/a.qvx") + " --json"), 0) << output;
  auto doc = nlohmann::json::parse(output);
  EXPECT_EQ(doc["type"], "archive");
  EXPECT_EQ(doc["crcValue"].get<uint32_t>(), archive->crc());
  EXPECT_EQ(doc["size"].get<size_t>(), bytes.size());
  ASSERT_EQ(doc["assets"].size(), 4u);
  EXPECT_EQ(doc["assets"][2]["name"], "hero.skel");
  EXPECT_EQ(doc["assets"][2]["kind"], "skeleton");
  EXPECT_EQ(doc["assets"][3]["size"], 5);

  ASSERT_EQ(Pack("inspect " + Path("out/a.qvx")), 0) << output;
  EXPECT_NE(output.find("4 assets"), std::string::npos) << output;
  EXPECT_NE(output.find("texture\t9\tatlas/hero.PNG"), std::string::npos) << output;
}

TEST_F(PackArchiveTest, InspectRefusesADamagedArchiveAndUnknownFiles) {
  WriteFile(src.path() / "a.txt", "some text");
  ASSERT_EQ(Pack("archive " + src.str() + " -o " + Path("a.qvx")), 0) << output;
  std::string bytes = ReadFile(tmp.path() / "a.qvx");
  // Flipping one bit keeps the size unchanged, so only the checksum can tell.
  bytes.back() ^= 1;
  WriteFile(tmp.path() / "bad.qvx", bytes);
  EXPECT_EQ(Pack("inspect " + Path("bad.qvx")), 1);
  EXPECT_NE(output.find("CRC Mismatch"), std::string::npos) << output;
  WriteFile(tmp.path() / "x.bin", "nothing of ours");
  EXPECT_EQ(Pack("inspect " + Path("x.bin")), 1);
  EXPECT_EQ(Pack("inspect " + Path("missing.qvx")), 1);
  // A missing argument exits with 2, an input that cannot be used with 1.
  EXPECT_EQ(Pack("inspect"), 2);
}

TEST_F(PackArchiveTest, ArchiveRefusesBadArguments) {
  EXPECT_EQ(Pack("archive"), 2);
  EXPECT_EQ(Pack("archive " + src.str()), 2);
  EXPECT_EQ(Pack("archive " + Path("nothing") + " -o " + Path("x.qvx")), 1);
  EXPECT_FALSE(fs::exists(tmp.path() / "x.qvx"));
}

}  // namespace
