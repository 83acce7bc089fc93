/*
 * Drives the error reporter end to end: a text given to Logger, or an error written to eng::Log,
 * becomes a JSON body posted over HTTP to a loopback collector, and the tests read back what
 * arrived. The fixture points Global::LogUrl at that collector and runs App. Posting happens as
 * frames are stepped, so a test first causes its failures and then steps until the expected number
 * of bodies is there. The cases cover body format, size bounds, escaping, the choice of log
 * entries, repeats, masking of a secret setting and the queue that keeps undelivered reports for
 * the next start.
 */
#include "log/logger.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ctime>
#include <regex>
#include <set>
#include <thread>

#include "base/global.h"
#include "base/loom.h"
#include "base/settings.h"
#include "host/app.h"
#include "host/boot.h"
#include "host/main.h"
#include "log/report_server.h"
#include "platform/channel/channel.h"
#include "platform/engine/thread_pool.h"
#include "sdk/sdk_event_handle.h"
#include "support/host_fixture.h"
#include "support/process.h"
#include "version/version_manager.h"

using namespace Zarvo;
using eng::LogType;

namespace {

class LoggerTest : public zarvo::test::HostTest {
 protected:
  // The collector is a member whose constructor returns once it is listening, so Url() already
  // holds a real port here.
  void SetUp() override {
    HostTest::SetUp();
    Global::LogUrl = server.Url();
    App::Inst().Run();  // the main-thread queue and the log hook, as at boot
  }
  // Steps frames until the server holds `n` reports, then a few more so that extra ones show.
  std::vector<nlohmann::json> WaitReports(size_t n) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. After a timeout the vector may be short, so callers check its size with
    // ASSERT_EQ before indexing.
    EXPECT_TRUE(StepUntil([&] { return server.count() >= n; })) << server.count() << " of " << n;
    // The predicate is never true and the limit is 1, so each call steps a single frame, 20 in
    // all.
    for (int i = 0; i < 20; ++i) StepUntil([] { return false; }, 1);
    std::vector<nlohmann::json> out;
    // Reports come out in the order of arrival. parse throws on malformed JSON, which fails the
    // running test.
    for (auto& body : server.bodies()) out.push_back(nlohmann::json::parse(body));
    return out;
  }
  // gtest builds a new fixture for each test, so the count starts at zero every time.
  zarvo::test::ReportServer server;
};

TEST_F(LoggerTest, TheExactBodyReachesTheReportServer) {
  Logger::Inst().ReportError("plain failure");
  ASSERT_TRUE(StepUntil([&] { return server.count() == 1; }));
  // bodies() returns a temporary copy of the list, so the element is copied out before that list
  // goes away.
  const std::string body = server.bodies()[0];
  const std::string time = nlohmann::json::parse(body)["time"];
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << time;
  // The five members first, as they always were; then when in UTC, the local offset, the run,
  // the device and its system.
  const auto json = nlohmann::json::parse(body);
  const std::string utc = json["utc"], zone = json["zone"], session = json["session"];
  EXPECT_TRUE(std::regex_match(utc, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << utc;
  EXPECT_TRUE(std::regex_match(zone, std::regex(R"([+-]\d\d:\d\d)"))) << zone;
  EXPECT_TRUE(std::regex_match(session, std::regex("[0-9a-f]{16}"))) << session;
  EXPECT_EQ(session, Logger::Session());
  const std::string device = json["device"], os = json["os"];
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(device.rfind("desktop (", 0), 0u) << device;
  EXPECT_FALSE(os.empty());
  // The variable values, checked by pattern above, are pasted back into the expected text. The
  // comparison therefore pins the order of members, the punctuation and the fixed values: an added
  // member or a stray space fails it.
  EXPECT_EQ(body, "{\"time\":\"" + time +
                      "\",\"msg\":\"plain failure\",\"uid\":\"\",\"version\":\"1.0.0\",\"resVersion\":\"\","
                      "\"utc\":\"" + utc + "\",\"zone\":\"" + zone + "\",\"session\":\"" + session +
                      "\",\"device\":\"" + device + "\",\"os\":\"" + os + "\"}");
  // The UTC time is the local time's moment.
  std::tm local{};
  strptime(time.c_str(), "%Y-%m-%d %H:%M:%S", &local);
  // -1 lets mktime decide whether daylight saving applied. The zero left by the initialiser would
  // claim standard time and could shift the result by an hour in summer.
  local.tm_isdst = -1;
  std::tm back{};
  strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &back);
  // mktime reads the fields as local time and timegm as UTC, so equal moments give equal seconds.
  // One second of slack allows for two stamps taken on either side of a tick.
  EXPECT_LE(std::abs(std::difftime(std::mktime(&local), timegm(&back))), 1.0) << time << " vs " << utc;
}

// Hostile sizes: a megabyte error (an explicit report, and one raised through the log with a
// megabyte stack) and a megabyte uid from the scripts. Every log line and every report body
// stays bounded, and what is kept is valid UTF-8 ending in what was cut.
TEST_F(LoggerTest, HugeErrorsAndUidsGiveBoundedLinesAndReports) {
  // 1 << 20 is 1,048,576 bytes. The leading 雪 takes three bytes in UTF-8 and marks the explicit
  // report, so it can be told from the two raised through the log.
  const std::string huge(1 << 20, 'x'), hugeText = "雪" + std::string(1 << 20, 'y');
  size_t longestLine = 0;
  // The lambda holds longestLine by reference, so the listener has to be removed before this
  // function returns.
  const int id = eng::Log::AddMainThreadListener([&](const std::string& text, const std::string& stack, eng::LogType) {
    longestLine = std::max({longestLine, text.size(), stack.size()});
  });
  Logger::Inst().uid = huge;
  Logger::Inst().ReportError(hugeText);
  eng::Log::Error("a failure: " + huge);
  eng::Log::Write(eng::LogType::Exception, "thrown", huge);
  const auto reports = WaitReports(3);
  // Removed ahead of the ASSERT below, which leaves the function on failure and would let the
  // listener outlive longestLine.
  eng::Log::RemoveListener(id);
  ASSERT_EQ(reports.size(), 3u);
  // The limit is 102,400 bytes, less than a tenth of any one of the megabyte inputs, for message,
  // stack and uid together.
  for (const auto& body : server.bodies()) EXPECT_LT(body.size(), 100u * 1024) << body.substr(0, 80);
  int explicitReports = 0;
  for (const auto& r : reports) {  // posted concurrently: in any order
    const std::string msg = r["msg"];
    // Reports that come through the hook begin with a bracketed type such as [Error], so this
    // prefix picks out the explicit one.
    if (msg.rfind("雪yyy", 0) != 0) continue;
    ++explicitReports;
    EXPECT_NE(msg.find(" more bytes)"), std::string::npos);
  }
  EXPECT_EQ(explicitReports, 1);
  // The spare 40 bytes leave room for the cut note. With a seven-digit count it takes 24 bytes: 3
  // for the ellipsis and 21 for " (1048576 more bytes)".
  for (const auto& r : reports) EXPECT_LE(std::string(r["uid"]).size(), Logger::MaxUidBytes + 40);
  EXPECT_LE(longestLine, eng::Log::MaxTextBytes + 40);
  // "ab雪" is 5 bytes long and byte 3 falls within 雪, so the cut moves back to 2 and the note
  // counts the 3 bytes left out.
  EXPECT_EQ(eng::Log::Bounded("ab雪", 3), "ab\xE2\x80\xA6 (3 more bytes)");  // not inside the character
  // A text exactly as long as the limit comes back whole, without a note.
  EXPECT_EQ(eng::Log::Bounded("abc", 3), "abc");
}

TEST_F(LoggerTest, QuotesAndLineBreaksAreEscapedAndReadBackUnchanged) {
  const std::string text = "bad \"token\" at line 3\nnext\tline \\ end 雪";
  Logger::Inst().ReportError(text);
  ASSERT_TRUE(StepUntil([&] { return server.count() == 1; }));
  const std::string body = server.bodies()[0];
  EXPECT_EQ(body.find('\n'), std::string::npos);
  EXPECT_NE(body.find(R"(bad \"token\" at line 3\nnext\tline \\ end 雪)"), std::string::npos) << body;
  const auto json = nlohmann::json::parse(body);
  EXPECT_EQ(json["msg"], text);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  // nlohmann::json sorts keys; the order check reads the text itself.
  const size_t t = body.find("\"time\""), m = body.find("\"msg\""), u = body.find("\"uid\""),
               v = body.find("\"version\""), r = body.find("\"resVersion\"");
  // find gives npos, the largest size_t, for a missing member. That breaks this chain, or the next
  // check if resVersion is the one missing.
  EXPECT_TRUE(t < m && m < u && u < v && v < r) << body;
  EXPECT_LT(r, body.find("\"utc\"")) << body;
  EXPECT_EQ(keys.size(), 10u);
  for (auto& [key, value] : json.items()) EXPECT_TRUE(value.is_string()) << key;
}

TEST_F(LoggerTest, InvalidUtf8DoesNotLoseTheReport) {
  // The bytes 0xff and 0xfe cannot occur in UTF-8, and the parser rejects ill-formed UTF-8. That
  // the body parses at all shows they were not sent as they are.
  Logger::Inst().ReportError(std::string("broken \xff\xfe bytes"));
  ASSERT_TRUE(StepUntil([&] { return server.count() == 1; }));
  const auto json = nlohmann::json::parse(server.bodies()[0]);
  EXPECT_NE(json["msg"].get<std::string>().find("broken"), std::string::npos);
}

TEST_F(LoggerTest, EarlyReportsCarryEmptyUidAndResourceVersionLaterOnesTheUid) {
  eng::Log::Exception("early crash", "at boot");
  auto reports = WaitReports(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["uid"], "");
  EXPECT_EQ(reports[0]["resVersion"], "");
  EXPECT_EQ(reports[0]["msg"], "[Exception]early crash\n[Stack]at boot");
  // uid and resVersion are changed after the first report has arrived. The second report carries
  // the new values, so they are not fixed when the hook is attached.
  Logger::Inst().uid = "player-9";
  VersionManager::Inst().resVersion = "20261223.4";
  Logger::Inst().ReportError("later");
  // The count runs from the start of the test, so 2 means one new report, found at index 1.
  reports = WaitReports(2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1]["uid"], "player-9");
  EXPECT_EQ(reports[1]["resVersion"], "20261223.4");
}

TEST_F(LoggerTest, WhatTheHookReports) {
  struct Case {
    LogType type;
    std::string text;
    bool reported;
  };
  // The type decides, not words in the text: a warning containing "Error" stays out. Among errors
  // and exceptions, a text containing "CRC Mismatch" is left out too, and case matters, since the
  // lower-case row is reported.
  const Case cases[] = {
      {LogType::Error, "an error", true},
      {LogType::Assert, "an assert", true},
      {LogType::Exception, "an exception", true},
      {LogType::Warning, "a warning that says Error", false},
      {LogType::Log, "[Exception] information", false},
      {LogType::Error, "archive res/ui: CRC Mismatch (expected 1)", false},
      {LogType::Exception, "CRC Mismatch", false},
      {LogType::Error, "crc mismatch in lower case", true},
      {LogType::Error, "stale archive on the content server: http://cdn/res/res/a.qvx has checksum 1", true},
  };
  // Five of the nine rows count. An unwanted report from the other four would show in the extra
  // frames of WaitReports and break the size check.
  size_t expected = 0;
  for (const auto& c : cases) {
    eng::Log::Write(c.type, c.text, "the stack");
    if (c.reported) ++expected;
  }
  const auto reports = WaitReports(expected);
  ASSERT_EQ(reports.size(), expected);
  // Each report is its own request: they may reach the server in any order.
  std::multiset<std::string> msgs;
  for (auto& r : reports) msgs.insert(r["msg"].get<std::string>());
  EXPECT_EQ(msgs, (std::multiset<std::string>{"[Error]an error\n[Stack]the stack",
                                            "[Assert]an assert\n[Stack]the stack",
                                            "[Exception]an exception\n[Stack]the stack",
                                            "[Error]crc mismatch in lower case\n[Stack]the stack",
                                            "[Error]stale archive on the content server: http://cdn/res/res/a.qvx "
                                            "has checksum 1\n[Stack]the stack"}));
}

// The message text alone is the key. Neither another stack nor another type makes it new, and the
// report sent is the first one, with its stack.
TEST_F(LoggerTest, AMessageIsReportedOnceWhateverItsStack) {
  eng::Log::Write(LogType::Error, "same message", "stack one");
  eng::Log::Write(LogType::Error, "same message", "stack two");
  eng::Log::Write(LogType::Exception, "same message", "stack three");
  const auto reports = WaitReports(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["msg"], "[Error]same message\n[Stack]stack one");
  // The posted counter is 1 as well, so the repeats were dropped before posting and not merely
  // lost on the way.
  EXPECT_EQ(Logger::Inst().reportsPosted(), 1);
}

// Dropping known messages belongs to the log hook. ReportError sends equal texts again, up to the
// burst limit tested further down.
TEST_F(LoggerTest, ExplicitReportsAreNotDeduplicated) {
  Logger::Inst().ReportError("twice");
  Logger::Inst().ReportError("twice");
  const auto reports = WaitReports(2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0]["msg"], "twice");
  EXPECT_EQ(reports[1]["msg"], "twice");
}

TEST_F(LoggerTest, OneReportPerDistinctMessageAcrossThreadsPostedOnTheMainThread) {
  // 6 threads times 40 rounds times 5 messages make 1,200 writes, of which 5 may become reports.
  constexpr int kThreads = 6, kDistinct = 5, kRepeats = 40;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([] {
      for (int r = 0; r < kRepeats; ++r)
        for (int m = 0; m < kDistinct; ++m)
          eng::Log::Write(LogType::Error, "worker error " + std::to_string(m), "thread stack");
    });
  // Joining first makes the zero below meaningful: the writes are finished, yet no frame has run
  // since.
  for (auto& w : writers) w.join();
  // Written on other threads: nothing has been posted yet; the main thread posts in its frame.
  EXPECT_EQ(Logger::Inst().reportsPosted(), 0);
  // The same messages on the main thread are already known.
  for (int m = 0; m < kDistinct; ++m) eng::Log::Error("worker error " + std::to_string(m));
  const auto reports = WaitReports(kDistinct);
  ASSERT_EQ(reports.size(), size_t(kDistinct));
  std::set<std::string> msgs;
  for (auto& r : reports) msgs.insert(r["msg"].get<std::string>());
  // Five reports with five different texts mean that each message came exactly once.
  EXPECT_EQ(msgs.size(), size_t(kDistinct));
  EXPECT_EQ(Logger::Inst().reportsPosted(), kDistinct);
}

TEST_F(LoggerTest, AFailedWorkerJobIsReported) {
  // The exception's what() text becomes the whole message, without the type tag and stack that the
  // log hook adds.
  Loom::RunAsync([] { throw std::runtime_error("save failed: disk full"); });
  const auto reports = WaitReports(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["msg"], "save failed: disk full");
}

TEST_F(LoggerTest, ThePlatformSidesErrorMessagesAreReported) {
  eng::SceneObject::Create("Main")->AddComponent<Main>();
  Main::Inst().OnAndroidError("native crash in libgame");
  // An ordinary platform message makes no report; a second one would show up in the frames
  // WaitReports adds.
  Main::Inst().OnAndroidMsg("hello");
  const auto reports = WaitReports(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["msg"], "native crash in libgame");
}

TEST_F(LoggerTest, ASecretSettingNeverReachesAReport) {
  Settings::Set("ts_key", "k3y-0123456789ab");
  Settings::Set("cdn_root", "http://cdn.test/res/");
  // Both setting values occur in the text. The ts_key value is masked at both places, while the
  // cdn_root address stays readable.
  Logger::Inst().ReportError("decrypt with k3y-0123456789ab failed; k3y-0123456789ab; from http://cdn.test/res/");
  const auto reports = WaitReports(1);
  ASSERT_EQ(reports.size(), 1u);
  const std::string body = server.bodies()[0];
  // Searches the raw body, so the value would be noticed in other members too, not just in msg.
  EXPECT_EQ(body.find("k3y-0123456789ab"), std::string::npos) << body;
  EXPECT_EQ(reports[0]["msg"], "decrypt with *** failed; ***; from http://cdn.test/res/");
}

TEST_F(LoggerTest, AnUndeliverableReportIsQueuedAndSentAtTheNextStart) {
  // The collector stores a body before it answers, so refused tries are counted as well.
  server.set_status(500);
  Logger::Inst().ReportError("server is down");
  // Three tries of the same body by the HTTP layer, then it waits in the data folder.
  const auto reports = WaitReports(3);
  ASSERT_EQ(reports.size(), 3u);
  for (auto& r : reports) EXPECT_EQ(r["msg"], "server is down");
  // Waited for separately, since the third body reaches the server before the client has seen the
  // answer and can write the file.
  ASSERT_TRUE(StepUntil([] { return Logger::Queued().size() == 1; }));
  // Sixty idle frames show that nothing is tried a fourth time during this run.
  for (int i = 0; i < 60; ++i) StepUntil([] { return false; }, 1);
  EXPECT_EQ(server.count(), 3u);
  // Counts reports rather than tries: one here, against three bodies on the server.
  EXPECT_EQ(Logger::Inst().reportsPosted(), 1);
  const std::string queued = zarvo::test::ReadFile(Logger::Queued()[0]);
  EXPECT_EQ(nlohmann::json::parse(queued)["msg"], "server is down");

  // The next start, with the collector back: the queued report goes, and leaves the queue.
  server.set_status(200);
  RestartEngine();
  // The folder and the address are set again before Run, because the start needs the one to find
  // the queue and the other to send it.
  Global::LocalRoot = data().string() + "/";
  Global::LogUrl = server.Url();
  App::Inst().Run();
  ASSERT_TRUE(StepUntil([&] { return server.count() == 4; }));
  // Equal byte for byte, so the resent report keeps its original time and session.
  EXPECT_EQ(server.bodies()[3], queued);
  ASSERT_TRUE(StepUntil([] { return Logger::Queued().empty(); }));
}

TEST_F(LoggerTest, TheQueueIsBoundedAndDropsTheOldestFirst) {
  Global::LogUrl = "http://127.0.0.1:" + std::to_string(zarvo::test::FreeLoopbackPort()) + "/report";  // nobody
  // Three more than the queue holds, so exactly three have to be dropped.
  const int total = int(Logger::kQueued) + 3;
  for (int i = 0; i < total; ++i) {
    // Each text is different, which keeps the limit on repeated texts out of this test.
    Logger::Inst().ReportError("lost " + std::to_string(100 + i));
    // One at a time, so that the queue's order is the reports' order.
    const std::string text = "lost " + std::to_string(100 + i);
    // Queued() lists the oldest first, so the newest report is at the back. The empty check has to
    // come first, as back() on an empty vector is undefined.
    ASSERT_TRUE(StepUntil([&] {
      const auto files = Logger::Queued();
      return !files.empty() && nlohmann::json::parse(zarvo::test::ReadFile(files.back()))["msg"] == text;
    })) << i;
    EXPECT_LE(Logger::Queued().size(), Logger::kQueued);
  }
  const auto files = Logger::Queued();
  ASSERT_EQ(files.size(), Logger::kQueued);
  // Reports 100, 101 and 102 were pushed out, which leaves 103 as the oldest.
  EXPECT_EQ(nlohmann::json::parse(zarvo::test::ReadFile(files.front()))["msg"], "lost 103");
  EXPECT_EQ(nlohmann::json::parse(zarvo::test::ReadFile(files.back()))["msg"], "lost " + std::to_string(100 + total - 1));
}

TEST_F(LoggerTest, RepeatsOfOneTextAreHeldBackBeyondABurst) {
  for (int i = 0; i < 3 * Logger::kBurst; ++i) Logger::Inst().ReportError("the same failure");
  // A different text still goes out after the burst is used up, so the limit applies to each text
  // and not to all reports together.
  Logger::Inst().ReportError("another failure");
  const auto reports = WaitReports(Logger::kBurst + 1);
  ASSERT_EQ(reports.size(), size_t(Logger::kBurst + 1));
  int same = 0;
  // The comparison yields a bool, which adds 1 for each match.
  for (auto& r : reports) same += r["msg"] == "the same failure";
  EXPECT_EQ(same, Logger::kBurst);
}

TEST_F(LoggerTest, NoReportAddressMeansNoPost) {
  Global::LogUrl.clear();
  Logger::Inst().ReportError("nowhere to go");
  Step(3);
  EXPECT_EQ(Logger::Inst().reportsPosted(), 0);
  // The notice is a warning, a type the hook does not report, so it cannot cause another report.
  EXPECT_TRUE(Logged(LogType::Warning, "no report address"));
}

TEST_F(LoggerTest, InitAttachesTheHookOnce) {
  // Run in SetUp has already attached the hook, so these are further calls on a Logger in use.
  Logger::Inst().Init();
  Logger::Inst().Init();
  eng::Log::Error("hooked once");
  const auto reports = WaitReports(1);
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace

namespace {

TEST_F(LoggerTest, TheBootPassesTheChannelGateAndItsFailureReachesTheReportServer) {
  channel::Config c;
  c.initDelay = 0.2f;
  channel::Plugin::Configure(c);
  // The content server has no version files: the version check fails and reports it.
  Global::CdnRoot = server.Url() + "/res/";
  // This path answers 200 with an empty text; other GET paths that were not served give 404.
  server.Serve("/report/res/app_version.txt", "");
  CreateBootScene();
  ASSERT_TRUE(StepUntil([] { return SdkEventHandle::isInit; }));
  EXPECT_TRUE(SdkEventHandle::waitInit);
  // Looks for the text in any body instead of counting, because other reports may arrive before
  // it.
  ASSERT_TRUE(StepUntil([&] {
    for (auto& body : server.bodies())
      if (body.find("load version txt fail") != std::string::npos) return true;
    return false;
  }, 3000, 0.25f));
}

}  // namespace
