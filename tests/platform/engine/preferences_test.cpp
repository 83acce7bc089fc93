// Preferences: kinds per key, the file in the data folder, atomic saves.
#include <gtest/gtest.h>

#include "platform/engine/preferences.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

class PreferencesTest : public EngineTest {};

TEST_F(PreferencesTest, EachKeyHoldsOneKindAndReadingAnotherGivesTheDefault) {
  eng::Preferences::SetInt("a", 3);
  eng::Preferences::SetString("a", "text");  // replaces the integer
  EXPECT_EQ(eng::Preferences::GetInt("a", -1), -1);
  EXPECT_EQ(eng::Preferences::GetString("a"), "text");
  eng::Preferences::SetFloat("f", 1.5f);
  EXPECT_FLOAT_EQ(eng::Preferences::GetFloat("f"), 1.5f);
  EXPECT_EQ(eng::Preferences::GetInt("f", 9), 9);
  eng::Preferences::DeleteAll();
  EXPECT_FALSE(eng::Preferences::HasKey("a"));
  EXPECT_FALSE(eng::Preferences::HasKey("f"));
}

TEST_F(PreferencesTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  eng::Preferences::SetInt("n", 1);
  ASSERT_TRUE(eng::Preferences::Save());
  const std::string before = zarvo::test::ReadFile(data() / "preferences.json");
  // The temporary file's place is taken by a folder: the write fails.
  std::filesystem::create_directories(data() / "preferences.json.tmp");
  eng::Preferences::SetInt("n", 2);
  EXPECT_FALSE(eng::Preferences::Save());
  EXPECT_TRUE(Logged(eng::LogType::Warning, "Preferences: cannot write"));
  EXPECT_EQ(zarvo::test::ReadFile(data() / "preferences.json"), before);
  EXPECT_EQ(eng::Preferences::GetInt("n"), 2);  // still held, saved once it can be
  std::filesystem::remove_all(data() / "preferences.json.tmp");
  EXPECT_TRUE(eng::Preferences::Save());
  EXPECT_NE(zarvo::test::ReadFile(data() / "preferences.json"), before);
}

}  // namespace
