// Atomic file writes: the whole new file or the old one, nothing torn, nothing left beside it.
#include "platform/engine/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;

// Directory iteration has no fixed order, so the names are sorted to compare equal to a literal
// list. A folder appears by its own name, without its contents.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFileTest, WritesTheWholeFileOverTheOldOneAndLeavesNothingBeside) {
  TempDir dir;
  // Neither a nor a/b is made by the test, so the first write has to create both.
  const std::string path = (dir.path() / "a/b/vs.bytes").string();
  std::string error;
  ASSERT_TRUE(eng::WriteFileAtomic(path, "first", 5, {}, error)) << error;
  // The sizes go 5, 100000, 0 bytes: growing shows a large buffer arrives whole, and shrinking to
  // nothing shows no tail of the longer old content survives.
  const std::string bigger(100000, 'x');
  ASSERT_TRUE(eng::WriteFileAtomic(path, bigger.data(), bigger.size(), {}, error)) << error;
  EXPECT_EQ(ReadFile(path), bigger);
  EXPECT_EQ(Names(dir.path() / "a/b"), (std::vector<std::string>{"vs.bytes"}));
  ASSERT_TRUE(eng::WriteFileAtomic(path, "", 0, {}, error)) << error;
  EXPECT_EQ(ReadFile(path), "");
}

TEST(AtomicFileTest, StagesComeInOrderAndThePrivateModeHolds) {
  TempDir dir;
  const std::string path = (dir.path() / "key.pem").string();
  std::vector<eng::WriteStage> stages;
  std::vector<bool> targetHadNewBytes;
  eng::AtomicWrite how;
  how.mode = 0600;
  how.splitWrite = true;
  how.onStage = [&](eng::WriteStage s) {
    stages.push_back(s);
    // Runs inside the write at each reported stage, so it sees the target as another reader would
    // at that moment.
    targetHadNewBytes.push_back(fs::exists(path) && ReadFile(path) == "secret");
  };
  WriteFile(path, "old");
  std::string error;
  ASSERT_TRUE(eng::WriteFileAtomic(path, "secret", 6, how, error)) << error;
  EXPECT_EQ(stages, (std::vector<eng::WriteStage>{eng::WriteStage::PartlyWritten, eng::WriteStage::TempWritten,
                                                  eng::WriteStage::TempSynced, eng::WriteStage::Renamed}));
  // Until the rename the target is the old file.
  EXPECT_EQ(targetHadNewBytes, (std::vector<bool>{false, false, false, true}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // st_mode also carries the file type, so the mask keeps just the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFileTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  // The target is a folder that holds a file: the rename cannot replace it.
  WriteFile(dir.path() / "taken/inside", "x");
  std::string error;
  EXPECT_FALSE(eng::WriteFileAtomic((dir.path() / "taken").string(), "new", 3, {}, error));
  EXPECT_NE(error.find("cannot rename into place"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(dir.path() / "taken/inside"), "x");
  // A leftover temporary file beside the target would show up here as a second name.
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"taken"}));
  // A folder that cannot be made: nothing is written at all.
  WriteFile(dir.path() / "file", "f");
  // Cleared so that the next check cannot match text from the first failure.
  error.clear();
  // "file" is a regular file, so it cannot serve as the parent folder of "under".
  EXPECT_FALSE(eng::WriteFileAtomic((dir.path() / "file/under").string(), "new", 3, {}, error));
  EXPECT_NE(error.find("cannot create the file"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(dir.path() / "file"), "f");
}

}  // namespace
