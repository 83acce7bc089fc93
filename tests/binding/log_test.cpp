// Error reports raised from a script.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/global.h"
#include "binding_fixture.h"
#include "host/app.h"
#include "log/logger.h"
#include "log/report_server.h"

namespace zarvo::test {

TEST_F(BindingTest, AScriptReportsAnErrorWithItsUid) {
  ReportServer server;
  // Set before the app runs, so reports go to the local server from the start.
  Zarvo::Global::LogUrl = server.Url();
  Zarvo::App::Inst().Run();
  env->Eval("var L = host.Zarvo.Logger.Inst; L.uid = 'p-1'; L.ReportError('script says \"no\"');");
  EXPECT_EQ(Zarvo::Logger::Inst().uid, "p-1");
  EXPECT_EQ(Eval("L.uid"), "p-1");
  // The report travels over HTTP, so frames are stepped until it arrives. The assertion also
  // guards bodies()[0] below, which needs at least one entry.
  ASSERT_TRUE(StepUntil([&] { return server.count() == 1; }));
  const auto json = nlohmann::json::parse(server.bodies()[0]);
  EXPECT_EQ(json["msg"], "script says \"no\"");
  EXPECT_EQ(json["uid"], "p-1");
}

}  // namespace zarvo::test
