#include <gtest/gtest.h>

#include <cstdlib>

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
    unsetenv("ZARVO_CDN_ROOT");
    unsetenv("ZARVO_CHANNEL_INIT_DELAY");
    HostTest::TearDown();
  }
};

TEST_F(SettingsTest, FileThenEnvironmentThenCommandLine) {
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
  EXPECT_FALSE(Settings::Find("cdn_root"));
  Settings::ApplyToGlobal();
  EXPECT_EQ(Zarvo::Global::CdnRoot, "");
}

TEST_F(SettingsTest, RefusesFilesThatAreNotFlatObjects) {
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
