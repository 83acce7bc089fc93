// zarvo-pack richtext, run as the program content authors run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Hands this process's environment on to the spawned tool. Pack() starts the program, reads its
// output through a pipe and returns text and exit status, which the tests compare with the
// expected JSON, table or refusal.
extern char** environ;

namespace {

// The status stays -1 when the program could not be started, and is -1 too when it did not exit
// normally.
struct ToolRun {
  int status = -1;
  std::string out;
};

// Runs zarvo-pack with `args` (no shell), collecting its standard output.
ToolRun Pack(std::vector<std::string> args) {
  args.insert(args.begin(), ZARVO_PACK);
  std::vector<char*> argv;
  // These pointers reach into the strings of args, which therefore must not change until the spawn
  // is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  ToolRun run;
  if (posix_spawn(&pid, ZARVO_PACK, &actions, nullptr, argv.data(), environ) != 0) return run;
  // The parent's write end has to go, or read() would never report the end of the output.
  close(pipeFds[1]);
  char buf[4096];
  // Read to the end before waiting: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) run.out.append(buf, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

TEST(PackRichText, JsonListsRecordsSharedMapsAndFormatChanges) {
  const ToolRun run = Pack({"richtext", "--json",
                        "<font color='#FF0000' bold='1'>xy</font><a type='shop' params='7'>Go</a>"
                        "<face>smile</face>"});
  ASSERT_EQ(run.status, 0);
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["mode"], "character");
  const auto& records = doc["records"];
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0]["kind"], "TEXT");
  EXPECT_EQ(records[0]["text"], "x");
  EXPECT_EQ(records[0]["format"], (nlohmann::json{{"bold", "true"}, {"color", "#FF0000"}}));
  // Both letters come from one font tag, so they refer to the same map.
  EXPECT_EQ(records[0]["attrs"], records[1]["attrs"]);
  EXPECT_EQ(records[2]["kind"], "TEXT_LINK");
  EXPECT_EQ(records[2]["format"], nlohmann::json::object()) << "a link has its own format";
  EXPECT_EQ(records[3]["kind"], "FACE");
  EXPECT_EQ(records[3]["index"], 0);
  EXPECT_EQ(records[3]["width"], 30);
  const auto& maps = doc["attrs"];
  // Four records but two maps: one for x and y, one for the link; the face has none.
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0]["records"], (nlohmann::json{0, 1}));
  EXPECT_EQ(maps[1]["values"], (nlohmann::json{{"params", "7"}, {"type", "shop"}}));
}

TEST(PackRichText, WholeLineModeTableShowsLinesAndBreaks) {
  const ToolRun run = Pack({"richtext", "--whole-line", "ab<br>cd"});
  ASSERT_EQ(run.status, 0);
  // Whole-line mode keeps ab and cd in one piece each, and the break is a record of its own.
  EXPECT_NE(run.out.find("3 record(s), whole-line mode"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"ab\""), std::string::npos);
  EXPECT_NE(run.out.find("\"\\n\""), std::string::npos);
  EXPECT_NE(run.out.find("\"cd\""), std::string::npos);
}

TEST(PackRichText, RefusesAMissingText) {
  // Exit status 2 stands for wrong usage, both for no text and for an unknown option.
  EXPECT_EQ(Pack({"richtext"}).status, 2);
  EXPECT_EQ(Pack({"richtext", "--bogus", "x"}).status, 2);
}

}  // namespace
