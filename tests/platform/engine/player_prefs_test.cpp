// PlayerPrefs: kinds per key, the file in the data folder, atomic saves.
#include <gtest/gtest.h>

#include "platform/engine/player_prefs.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

class PlayerPrefsTest : public EngineTest {};

TEST_F(PlayerPrefsTest, EachKeyHoldsOneKindAndReadingAnotherGivesTheDefault) {
  eng::PlayerPrefs::SetInt("a", 3);
  eng::PlayerPrefs::SetString("a", "text");  // replaces the integer
  EXPECT_EQ(eng::PlayerPrefs::GetInt("a", -1), -1);
  EXPECT_EQ(eng::PlayerPrefs::GetString("a"), "text");
  eng::PlayerPrefs::SetFloat("f", 1.5f);
  EXPECT_FLOAT_EQ(eng::PlayerPrefs::GetFloat("f"), 1.5f);
  EXPECT_EQ(eng::PlayerPrefs::GetInt("f", 9), 9);
  eng::PlayerPrefs::DeleteAll();
  EXPECT_FALSE(eng::PlayerPrefs::HasKey("a"));
  EXPECT_FALSE(eng::PlayerPrefs::HasKey("f"));
}

TEST_F(PlayerPrefsTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  eng::PlayerPrefs::SetInt("n", 1);
  ASSERT_TRUE(eng::PlayerPrefs::Save());
  const std::string before = zarvo::test::ReadFile(data() / "playerprefs.json");
  // The temporary file's place is taken by a folder: the write fails.
  std::filesystem::create_directories(data() / "playerprefs.json.tmp");
  eng::PlayerPrefs::SetInt("n", 2);
  EXPECT_FALSE(eng::PlayerPrefs::Save());
  EXPECT_TRUE(Logged(eng::LogType::Warning, "PlayerPrefs: cannot write"));
  EXPECT_EQ(zarvo::test::ReadFile(data() / "playerprefs.json"), before);
  EXPECT_EQ(eng::PlayerPrefs::GetInt("n"), 2);  // still held, saved once it can be
  std::filesystem::remove_all(data() / "playerprefs.json.tmp");
  EXPECT_TRUE(eng::PlayerPrefs::Save());
  EXPECT_NE(zarvo::test::ReadFile(data() / "playerprefs.json"), before);
}

}  // namespace
