// A failed download says what failed, as a warning (retries follow; no error report).
#include <gtest/gtest.h>

#include "base/global.h"
#include "platform/engine/log.h"
#include "resources/load_manager.h"
#include "resources/resources_fixture.h"

namespace {

using DownloadLogTest = zarvo::test::ResourcesTest;

TEST_F(DownloadLogTest, AFailedDownloadIsLoggedAsAWarningWithItsUrl) {
  Zarvo::Global::CdnRoot = "http://127.0.0.1:1/res/";  // nothing listens on port 1
  Zarvo::LoadManager::Inst().LoadTxt("notes/missing.txt");
  ASSERT_TRUE(StepUntil([&] { return Logged(eng::LogType::Warning, "download failed: http://127.0.0.1:1/res/notes/missing.txt"); }, 600));
  EXPECT_FALSE(Logged(eng::LogType::Error, "notes/missing.txt"));
}

}  // namespace
