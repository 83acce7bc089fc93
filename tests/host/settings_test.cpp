/*
 * Checks where a setting's value comes from and which values are refused. Load reads a flat JSON
 * file and lets environment variables win over it and overrides win over both; ApplyToGlobal then
 * hands the results to Global, and Validate judges whatever is set. A last group compares the key
 * names in the host's table with those in the docs and the header. Settings and the environment
 * outlive a single test, so tests clear what they leave there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "base/global.h"
#include "base/settings.h"
#include "support/host_fixture.h"

namespace {

using zarvo::test::HostTest;
using zarvo::test::WriteFile;
using Zarvo::Settings;

class SettingsTest : public HostTest {
 protected:
  void TearDown() override {
    // The environment belongs to the whole process, so a variable left set would override the
    // files of later tests.
    unsetenv("ZARVO_CDN_ROOT");
    unsetenv("ZARVO_CHANNEL_INIT_DELAY");
    HostTest::TearDown();
  }
};

TEST_F(SettingsTest, FileThenEnvironmentThenCommandLine) {
  // Each value names its source. cdn_root is also set in the environment and log_url by an
  // override, while refuse_restart stands in the file alone and shows that the others do not
  // displace it.
  WriteFile(assets() / "settings.json",
            R"({"cdn_root": "http://file/res/", "log_url": "http://file:9001/report",
                "channel_init_delay": 0.5, "refuse_restart": true})");
  setenv("ZARVO_CDN_ROOT", "http://env/res/", 1);
  setenv("ZARVO_CHANNEL_INIT_DELAY", "2", 1);
  Settings::SetOverride("log_url", "http://flag:9001/report");
  std::string error;
  ASSERT_TRUE(Settings::Load(assets().string(), error)) << error;
  EXPECT_EQ(Settings::Get("cdn_root"), "http://env/res/");
  EXPECT_EQ(Settings::Get("log_url"), "http://flag:9001/report");
  // The environment supplies the text "2", which replaces the file's 0.5 and is read as a number.
  EXPECT_EQ(Settings::GetNumber("channel_init_delay"), 2);
  EXPECT_TRUE(Settings::GetBool("refuse_restart"));
  EXPECT_EQ(Settings::Get("missing", "fallback"), "fallback");
  Settings::ApplyToGlobal();
  EXPECT_EQ(Zarvo::Global::CdnRoot, "http://env/res/");
  EXPECT_EQ(Zarvo::Global::LogUrl, "http://flag:9001/report");
}

TEST_F(SettingsTest, NoFileMeansCompiledDefaults) {
  std::string error;
  ASSERT_TRUE(Settings::Load(assets().string(), error));
  // Find tells a key that is not set from one set to an empty text, which the value from Get alone
  // would not show.
  EXPECT_FALSE(Settings::Find("cdn_root"));
  Settings::ApplyToGlobal();
  EXPECT_EQ(Zarvo::Global::CdnRoot, "");
}

TEST_F(SettingsTest, RefusesFilesThatAreNotFlatObjects) {
  // In turn: a top level that is no object, a value that is itself an object, and text that is not
  // JSON.
  for (const char* text : {"[1,2]", "{\"a\": {\"nested\": 1}}", "{broken"}) {
    WriteFile(assets() / "settings.json", text);
    std::string error;
    EXPECT_FALSE(Settings::Load(assets().string(), error)) << text;
    EXPECT_NE(error.find("settings.json"), std::string::npos) << error;
  }
}

TEST_F(SettingsTest, SecretsAreKnownByKey) {
  EXPECT_TRUE(Settings::IsSecret("ts_key"));
  EXPECT_TRUE(Settings::IsSecret("store_password"));
  EXPECT_FALSE(Settings::IsSecret("cdn_root"));
  EXPECT_EQ(Settings::EnvName("channel_init"), "ZARVO_CHANNEL_INIT");
}

}  // namespace

namespace {

// The keys docs/settings.md lists in its table, the keys settings.h documents, and the host's
// own table are the same three lists.
TEST(SettingsReferenceTest, TheDocsTheHeaderAndTheHostsTableNameTheSameKeys) {
  // Sets ignore order and repeats, so the three lists are compared by name alone.
  std::set<std::string> table;
  for (const auto& k : Settings::KnownKeys()) table.insert(k.name);
  const std::string docs = zarvo::test::ReadFile(std::string(ZARVO_SOURCE_DIR) + "/docs/settings.md");
  std::set<std::string> documented;
  // A table row begins with a line end, a bar, a space and a backquote. The key starts after these
  // four characters and runs to the next backquote; a heading row without a backquote is passed
  // over.
  for (size_t at = docs.find("\n| `"); at != std::string::npos; at = docs.find("\n| `", at + 1)) {
    const size_t start = at + 4;
    documented.insert(docs.substr(start, docs.find('`', start) - start));
  }
  EXPECT_EQ(documented, table);
  // settings.h: the "Known keys" comment, one or more comma-separated keys at the start of a line.
  const std::string header = zarvo::test::ReadFile(std::string(ZARVO_SOURCE_DIR) + "/src/base/settings.h");
  std::set<std::string> commented;
  const size_t from = header.find("// Known keys"), to = header.find("#pragma once");
  ASSERT_NE(from, std::string::npos);
  std::istringstream lines(header.substr(from, to - from));
  std::string line;
  // Drops the heading line itself, which holds no key.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    // A key sits exactly three spaces after the slashes, at index 5. A space there means a deeper
    // indented line that continues a description, and the length test comes first so that index 5
    // exists.
    if (line.rfind("//   ", 0) != 0 || line.size() < 6 || line[5] == ' ') continue;
    std::string names = line.substr(5);
    // Two spaces end the key column: "cdn_root, log_url  text" is cut to "cdn_root, log_url",
    // which the loop below splits into two keys. Without two spaces the whole line is kept.
    names = names.substr(0, names.find("  "));
    std::istringstream parts(names);
    for (std::string key; std::getline(parts, key, ',');) {
      while (!key.empty() && key.front() == ' ') key.erase(key.begin());
      if (!key.empty()) commented.insert(key);
    }
  }
  EXPECT_EQ(commented, table);
}

TEST_F(SettingsTest, EveryValueIsCheckedAgainstWhatItsKeyTakes) {
  struct Case {
    const char* key;
    const char* value;
    bool ok;
  };
  const Case cases[] = {
      {"cdn_root", "http://cdn.example/res/", true},
      {"cdn_root", "cdn.example/res/", false},
      {"cdn_root", "http://cdn.example/res", false},
      {"log_url", "https://reports.example/report", true},
      {"manifest_public_key", "00112233", false},
      {"manifest_public_key", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", true},
      {"max_download_bytes", "-1", false},
      {"low_speed_time", "ten", false},
      {"version_check_attempts", "0", false},
      {"version_check_attempts", "2.5", false},
      {"version_check_attempts", "3", true},
      {"refuse_restart", "maybe", false},
      {"cdn_query", "version", true},
      {"cdn_query", "always", false},
      {"log_level", "warning", true},
      {"app_version", "banana", false},
      {"ts_key", "short", false},
      {"trusted_certs", "/no/such/file.pem", false},
      {"channel_login", "anything", true},
      {"some_other_key", "anything", true},  // not the host's: a warning at load, not an error
  };
  for (const auto& c : cases) {
    // Without this, a bad value from one case would still be set and fail the next one.
    Settings::Reset();
    Settings::Set(c.key, c.value);
    std::string error;
    EXPECT_EQ(Settings::Validate(error), c.ok) << c.key << "=" << c.value << ": " << error;
    if (!c.ok) {
      // The message has to name the key, so that the reader knows which setting to change.
      EXPECT_NE(error.find(c.key), std::string::npos) << error;
    }
  }
  // A secret's value never appears in the refusal.
  Settings::Reset();
  // A value that ts_key refuses, so that there is an error text to search.
  Settings::Set("ts_key", "my-secret-key");
  std::string error;
  EXPECT_FALSE(Settings::Validate(error));
  EXPECT_EQ(error.find("my-secret-key"), std::string::npos) << error;
}

TEST_F(SettingsTest, UnknownKeysOfASettingsFileAreWarnedAbout) {
  // The list is static and grows with each load. It is emptied here so that the count of 1 is this
  // file's, and again at the end for later tests.
  Settings::Warnings().clear();
  WriteFile(assets() / "settings.json", R"({"cdn_root": "http://file/res/", "cnd_root": "http://typo/res/"})");
  std::string error;
  // A misspelt key does not stop the load; it only leaves a warning.
  ASSERT_TRUE(Settings::Load(assets().string(), error)) << error;
  ASSERT_EQ(Settings::Warnings().size(), 1u);
  EXPECT_NE(Settings::Warnings()[0].find("unknown setting \"cnd_root\""), std::string::npos) << Settings::Warnings()[0];
  Settings::Warnings().clear();
}

}  // namespace
