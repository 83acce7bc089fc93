// The current, old and built-in tables and the stale-file removal, on real folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/global.h"
#include "support/host_fixture.h"
#include "version/version_manager.h"

namespace {

using namespace Zarvo;
using zarvo::test::HostTest;
using zarvo::test::WriteFile;
namespace fs = std::filesystem;

using VersionTableTest = HostTest;

// Passing nullptr as the old manifest skips the comparison, so no old table is kept and nothing is
// marked invalid. GetCrc answers 0 for an unlisted path, so hasVer is the call that tells a
// missing record from one whose checksum is 0.
TEST_F(VersionTableTest, FirstManifestFillsTheCurrentTableWithoutAnOldOne) {
  auto& vm = VersionManager::Inst();
  vm.ApplyManifest({{"res/a", 11, 100}, {"b.txt", 22, 200}}, nullptr);
  EXPECT_TRUE(vm.hasVer("res/a"));
  EXPECT_EQ(vm.GetCrc("res/a"), 11u);
  EXPECT_EQ(vm.GetCrc("b.txt"), 22u);
  EXPECT_EQ(vm.GetCrc("res/not/listed"), 0u);
  EXPECT_FALSE(vm.hasVer("res/not/listed"));
  EXPECT_FALSE(vm.HasOldTable());
  EXPECT_FALSE(vm.IsInvalid("res/a"));
}

TEST_F(VersionTableTest, ComparisonMarksChangedPathsKeepsOldSizesAndDropsNothingYet) {
  auto& vm = VersionManager::Inst();
  std::vector<ManifestEntry> old = {
      {"res/same", 1, 10}, {"res/changed", 2, 20}, {"res/dropped", 3, 30}, {"plain.json", 4, 40}};
  const std::vector<ManifestEntry> current = {
      {"res/same", 1, 999}, {"res/changed", 5, 21}, {"res/new", 6, 60}, {"plain.json", 7, 41}};
  // Only the checksum decides a change. "res/same" has 1 in both lists, so its record keeps the
  // old size 10 instead of 999. "res/changed" goes from 2 to 5 and takes the new size 21.
  vm.ApplyManifest(current, &old);
  EXPECT_EQ(vm.table().at("res/same"), (VersionObject{1, 10, false}));  // the old size stays
  EXPECT_EQ(vm.table().at("res/changed"), (VersionObject{5, 21, false}));
  EXPECT_EQ(vm.table().at("res/new"), (VersionObject{6, 60, false}));
  EXPECT_FALSE(vm.hasVer("res/dropped"));
  ASSERT_TRUE(vm.HasOldTable());
  EXPECT_TRUE(vm.IsInvalid("res/changed"));
  EXPECT_TRUE(vm.IsInvalid("plain.json"));
  EXPECT_FALSE(vm.IsInvalid("res/dropped"));  // listed in the old table, but not marked
  EXPECT_FALSE(vm.IsInvalid("res/same"));
  EXPECT_FALSE(vm.IsInvalid("res/new"));
}

TEST_F(VersionTableTest, RemovalDeletesStaleFilesByTheArchiveRuleThenDropsTheOldTable) {
  auto& vm = VersionManager::Inst();
  // The removal works in Global::LocalRoot while the checks look under data(), so both must name
  // the same folder for this test to mean anything.
  const std::string root = Global::LocalRoot;
  // All files hold the same single byte, so which ones survive depends on the tables and the file
  // names, not on the content.
  for (const char* f : {"res/same.qvx", "res/changed.qvx", "res/dropped.qvx", "plain.json",
                        "res/changed", "vs1.bytes"}) {
    WriteFile(data() / f, "x");
  }
  std::vector<ManifestEntry> old = {
      {"res/same", 1, 1}, {"res/changed", 2, 1}, {"res/dropped", 3, 1}, {"plain.json", 4, 1}};
  vm.ApplyManifest({{"res/same", 1, 1}, {"res/changed", 5, 1}, {"plain.json", 7, 1}}, &old);
  // Checked before the removal too, so that the false afterwards shows that the removal cleared
  // the mark.
  EXPECT_TRUE(vm.IsInvalid("res/changed"));
  // The second argument ends up as the text of version.txt, which the last check reads back.
  vm.RemoveStaleFiles(root, std::string("v2"));
  EXPECT_FALSE(vm.HasOldTable());
  EXPECT_FALSE(vm.IsInvalid("res/changed"));
  EXPECT_TRUE(fs::exists(data() / "res/same.qvx"));
  EXPECT_FALSE(fs::exists(data() / "res/changed.qvx"));
  // A dropped path is never marked invalid, yet its archive goes, because the old table lists it
  // and the current one does not.
  EXPECT_FALSE(fs::exists(data() / "res/dropped.qvx"));
  EXPECT_FALSE(fs::exists(data() / "plain.json"));      // a plain file under its own url
  EXPECT_TRUE(fs::exists(data() / "res/changed"));      // not the archive's cache name
  // Neither table lists this name, so its deletion does not come from comparing them.
  EXPECT_FALSE(fs::exists(data() / "vs1.bytes"));
  EXPECT_EQ(zarvo::test::ReadFile(data() / "version.txt"), "v2");
}

TEST_F(VersionTableTest, AnEmptyManifestGivesAnEmptyTable) {
  auto& vm = VersionManager::Inst();
  vm.ApplyManifest({}, nullptr);
  EXPECT_TRUE(vm.table().empty());
  EXPECT_EQ(vm.GetCrc("res/a"), 0u);
}

TEST_F(VersionTableTest, SetVerEntersAnEmptyRecordOnlyForUnlistedUrls) {
  auto& vm = VersionManager::Inst();
  vm.ApplyManifest({{"res/a", 9, 9}}, nullptr);
  // "res/a" is already listed, so the call must leave its checksum at 9; overwriting it would lose
  // what the manifest said.
  vm.SetVer("res/a");
  vm.SetVer("app_version.txt");
  EXPECT_EQ(vm.GetCrc("res/a"), 9u);
  EXPECT_TRUE(vm.hasVer("app_version.txt"));
  EXPECT_EQ(vm.table().at("app_version.txt"), VersionObject::Empty());
}

}  // namespace
