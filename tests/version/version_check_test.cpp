// The boot's version check end to end: the real boot scene, a real loopback content server,
// real data and built-in folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/global.h"
#include "base/settings.h"
#include "content_server.h"
#include "host/app.h"
#include "host/boot.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/thread_pool.h"
#include "platform/engine/time.h"
#include "resources/file_utils.h"
#include "resources/load_manager.h"
#include "screens/a_qvx.h"
#include "screens/msg_box_view.h"
#include "screens/res_update_view.h"
#include "sdk/sdk_event_handle.h"
#include "support/host_fixture.h"
#include "support/process.h"
#include "manifest/app_version.h"
#include "manifest/manifest.h"
#include "resources/content_hash.h"
#include "manifest/release_record.h"
#include "manifest/signature.h"
#include "version/version_manager.h"

namespace {

using namespace Zarvo;
using zarvo::test::ContentServer;
using zarvo::test::ReadFile;
using zarvo::test::WriteFile;
namespace fs = std::filesystem;

const std::vector<ManifestEntry> kV1 = {
    {"res/a", 1, 10}, {"res/b", 2, 20}, {"res/c", 3, 30}, {"config.json", 4, 40}};
// a unchanged (another size), b changed, c dropped, config.json changed, d new.
const std::vector<ManifestEntry> kV2 = {
    {"res/a", 1, 999}, {"res/b", 22, 21}, {"config.json", 44, 41}, {"res/d", 5, 50}};

class VersionCheckTest : public zarvo::test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Global::CdnRoot = server.cdnRoot();
    server.Put("app_version.txt", "1.0.0||");
  }

  void Publish(const std::string& version, const std::vector<ManifestEntry>& entries) {
    server.Put("version.txt", version);
    server.Put("vs.bytes", WriteManifest(entries));
  }
  void Cache(const std::string& version, const std::vector<ManifestEntry>& entries) {
    WriteFile(data() / "version.txt", version);
    WriteFile(data() / "vs.bytes", WriteManifest(entries));
  }
  void CacheFiles(std::initializer_list<const char*> files) {
    for (const char* f : files) WriteFile(data() / f, std::string("cached ") + f);
  }
  bool Has(const char* file) const { return fs::exists(data() / file); }

  // Boots the host with the channel ready and runs frames until the check enters the game or
  // stops. The stale-file removal (its last step writes the version text) and the cache saves
  // were handed to workers before that: waiting for the pool to finish them, however long that
  // takes under load, leaves the removal done and no save in flight.
  void Boot() {
    SdkEventHandle::isInit = true;
    CreateBootScene();
    auto& vm = VersionManager::Inst();
    ASSERT_TRUE(StepUntil([&] { return vm.entered() || !vm.failure().empty(); }));
    eng::ThreadPool::Drain();
    ASSERT_FALSE(vm.removalRunning());
    ASSERT_FALSE(vm.HasOldTable());
    ASSERT_EQ(FileUtils::PendingSaves(), 0);
  }

  ContentServer server;
};

TEST_F(VersionCheckTest, FirstStartTakesTheServersFilesAndClearsTheArchiveFolder) {
  Publish("v1", kV1);
  CacheFiles({"res/left/over.qvx"});
  Boot();
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(vm.entered()) << vm.failure();
  EXPECT_GE(ResUpdateView::Inst().maxProgress, 85);
  EXPECT_EQ(vm.resVersion, "v1");
  EXPECT_FALSE(fs::exists(data() / "res"));
  EXPECT_EQ(vm.GetCrc("res/b"), 2u);
  EXPECT_EQ(ReadFile(data() / "version.txt"), "v1");
  EXPECT_EQ(ReadFile(data() / "vs.bytes"), WriteManifest(kV1));
  EXPECT_FALSE(Has("vs1.bytes"));
  EXPECT_FALSE(Has("app_version.txt"));  // fetched again at every start
  EXPECT_EQ(server.CountOf("app_version.txt"), 1);
  EXPECT_EQ(server.CountOf("version.txt"), 1);
  EXPECT_EQ(server.CountOf("vs.bytes"), 1);
}

TEST_F(VersionCheckTest, SameVersionReadsTheCachedManifestAndDeletesNothing) {
  Publish("v1", kV2);  // the server's manifest differs: it must not even be fetched
  Cache("v1", kV1);
  CacheFiles({"res/a.qvx", "res/b.qvx", "res/c.qvx", "config.json"});
  Boot();
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(vm.entered()) << vm.failure();
  EXPECT_EQ(vm.GetCrc("res/b"), 2u);
  for (const char* f : {"res/a.qvx", "res/b.qvx", "res/c.qvx", "config.json"}) EXPECT_TRUE(Has(f)) << f;
  // Only the two version texts travel (the game's own scripts may follow once it is entered).
  std::vector<std::string> versionFiles;
  for (auto& r : server.requests()) {
    if (r.rfind("res/", 0) != 0) versionFiles.push_back(r);
  }
  EXPECT_EQ(versionFiles, (std::vector<std::string>{"app_version.txt", "version.txt"}));
  EXPECT_EQ(ReadFile(data() / "version.txt"), "v1");
}

// With a warm cache and frames that may settle their work in flight (as paced frames do), each
// file of the check is taken up in the frame it arrives, so the check is held back only by the
// budget of one completion per frame: "app_version.txt" completes in the frame the check starts,
// and from the cached "version.txt" on each file completes in the frame after the one before it
// (the server's "version.txt", then the cached manifest, in whose frame the game is entered).
TEST_F(VersionCheckTest, WithAWarmCacheEachFileOfTheCheckTakesOneFrameOfTheCompletionBudget) {
  Publish("v1", kV1);
  Cache("v1", kV1);
  SdkEventHandle::isInit = true;
  CreateBootScene();
  auto& vm = VersionManager::Inst();
  std::vector<std::pair<std::string, int>> completions;
  LoadManager::Inst().OnLoadFinish = [&](const std::string& url, const Zarvo::Payload&) {
    completions.emplace_back(url, eng::Time::frameCount());
  };
  int checkStarted = -1;
  for (int i = 0; i < 600 && !vm.entered() && vm.failure().empty(); ++i) {
    eng::Engine::Frame(1.0f / 60.0f, 30.0);
    if (checkStarted < 0 && ResUpdateView::Inst().maxProgress >= 10) checkStarted = eng::Time::frameCount();
  }
  ASSERT_TRUE(vm.entered()) << vm.failure();
  const int entered = eng::Time::frameCount();
  LoadManager::Inst().OnLoadFinish = nullptr;
  ASSERT_EQ(completions.size(), 4u);
  const std::vector<std::string> order = {"app_version.txt", "version.txt", "version.txt", "vs.bytes"};
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(completions[k].first, order[k]);
  EXPECT_EQ(completions[0].second, checkStarted);
  EXPECT_EQ(completions[2].second - completions[1].second, 1);
  EXPECT_EQ(completions[3].second - completions[2].second, 1);
  EXPECT_EQ(entered, completions[3].second);
  eng::ThreadPool::Drain();
}

TEST_F(VersionCheckTest, ChangedVersionDeletesExactlyTheStaleFiles) {
  Publish("v2", kV2);
  Cache("v1", kV1);
  CacheFiles({"res/a.qvx", "res/b.qvx", "res/c.qvx", "config.json", "res/d.qvx"});
  Boot();
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(vm.entered()) << vm.failure();
  EXPECT_TRUE(Has("res/a.qvx"));
  EXPECT_FALSE(Has("res/b.qvx"));    // checksum changed
  EXPECT_FALSE(Has("res/c.qvx"));    // no longer listed
  EXPECT_FALSE(Has("config.json"));  // a plain file, cached under its own url
  EXPECT_TRUE(Has("res/d.qvx"));     // not in the old manifest: not touched
  EXPECT_FALSE(Has("vs1.bytes"));
  EXPECT_EQ(ReadFile(data() / "vs.bytes"), WriteManifest(kV2));
  EXPECT_EQ(ReadFile(data() / "version.txt"), "v2");
  EXPECT_EQ(vm.table().at("res/a"), (VersionObject{1, 10, false}));  // the old size
  EXPECT_EQ(vm.GetCrc("res/b"), 22u);
  EXPECT_EQ(vm.GetCrc("res/c"), 0u);
  EXPECT_FALSE(vm.IsInvalid("res/b"));
}

TEST_F(VersionCheckTest, ABackupFromAnUnfinishedUpdateIsComparedAgainEvenWithTheSameVersion) {
  Publish("v2", kV2);
  Cache("v2", kV2);
  WriteFile(data() / "vs1.bytes", WriteManifest(kV1));
  CacheFiles({"res/a.qvx", "res/b.qvx", "res/c.qvx"});
  Boot();
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(vm.entered()) << vm.failure();
  EXPECT_TRUE(Has("res/a.qvx"));
  EXPECT_FALSE(Has("res/b.qvx"));
  EXPECT_FALSE(Has("res/c.qvx"));
  EXPECT_FALSE(Has("vs1.bytes"));
  EXPECT_EQ(server.CountOf("vs.bytes"), 1);
  EXPECT_EQ(ReadFile(data() / "version.txt"), "v2");
}

TEST_F(VersionCheckTest, NoCachedVersionTextButACachedManifestCompares) {
  Publish("v2", kV2);
  WriteFile(data() / "vs.bytes", WriteManifest(kV1));
  CacheFiles({"res/a.qvx", "res/b.qvx"});
  Boot();
  ASSERT_TRUE(VersionManager::Inst().entered());
  EXPECT_TRUE(Has("res/a.qvx"));
  EXPECT_FALSE(Has("res/b.qvx"));
}

TEST_F(VersionCheckTest, AnUnreadableCachedManifestResetsTheCacheAsAFirstStart) {
  Publish("v2", kV2);
  WriteFile(data() / "version.txt", "v1");
  WriteFile(data() / "vs.bytes", "not a manifest");
  CacheFiles({"res/a.qvx"});
  Boot();
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(vm.entered()) << vm.failure();
  EXPECT_FALSE(fs::exists(data() / "res"));
  EXPECT_EQ(vm.GetCrc("res/d"), 5u);
  EXPECT_EQ(ReadFile(data() / "version.txt"), "v2");
  EXPECT_FALSE(Has("vs1.bytes"));
}

TEST_F(VersionCheckTest, AMissingServerVersionStopsTheCheckWithAReport) {
  server.Put("vs.bytes", WriteManifest(kV1));
  Boot();
  auto& vm = VersionManager::Inst();
  EXPECT_FALSE(vm.entered());
  EXPECT_EQ(vm.failure(), "load version txt fail");
  EXPECT_EQ(server.CountOf("version.txt"), 3);  // the ordinary three attempts
  EXPECT_TRUE(Logged(eng::LogType::Warning, "load version txt fail"));
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 10);
}

TEST_F(VersionCheckTest, TheSameOrANewerAppOffersNoPackageUpdate) {
  Publish("v1", kV1);
  server.Put("app_version.txt", "0.0.1|1234|" + std::string(64, 'a'));
  Boot();
  ASSERT_TRUE(VersionManager::Inst().entered());
  EXPECT_FALSE(Logged(eng::LogType::Log, "a newer app package"));
}

TEST_F(VersionCheckTest, AMissingServerManifestStopsTheCheckWithAReport) {
  server.Put("version.txt", "v1");
  Boot();
  auto& vm = VersionManager::Inst();
  EXPECT_FALSE(vm.entered());
  EXPECT_EQ(vm.failure(), "load version bytes fail");
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 15);
}

TEST_F(VersionCheckTest, ARefusedServerManifestDeletesNoArchive) {
  server.Put("version.txt", "v2");
  // Another writer's manifest that lists a path twice.
  std::vector<ManifestEntry> twice = kV2;
  twice.push_back({"res/b", 7, 7});
  server.Put("vs.bytes", WriteManifest(twice));
  Cache("v1", kV1);
  CacheFiles({"res/a.qvx", "res/b.qvx", "res/c.qvx", "config.json"});
  Boot();
  auto& vm = VersionManager::Inst();
  EXPECT_FALSE(vm.entered());
  EXPECT_NE(vm.failure().find("load version bytes fail"), std::string::npos);
  EXPECT_NE(vm.failure().find("twice"), std::string::npos);
  for (const char* f : {"res/a.qvx", "res/b.qvx", "res/c.qvx", "config.json"}) EXPECT_TRUE(Has(f)) << f;
  // The update is unfinished: the next start restores and compares again.
  EXPECT_EQ(ReadFile(data() / "vs1.bytes"), WriteManifest(kV1));
  EXPECT_FALSE(Has("version.txt"));
}

struct SignatureCase {
  const char* name;
  enum { Good, Missing, Wrong, OtherKey } kind;
  bool enters;
  const char* failurePart;
};

// The signed release record of `entries` (sizes as listed; the files need not exist for the
// check itself).
ReleaseRecord RecordOf(uint64_t release, const std::string& manifest, const std::vector<ManifestEntry>& entries) {
  ReleaseRecord record;
  record.release = release;
  record.manifestSize = manifest.size();
  record.manifestSha256 = Sha256Of(manifest);
  for (const auto& e : entries) record.files.push_back({e.path, e.size, Sha256Of(e.path)});
  return record;
}

TEST_F(VersionCheckTest, WithAPublicKeyOnlyAManifestWithAValidSignatureIsTaken) {
  KeyPair pair, other;
  std::string error, signedRecord;
  ASSERT_TRUE(GenerateKeyPair(pair, error));
  ASSERT_TRUE(GenerateKeyPair(other, error));
  const SignatureCase cases[] = {
      {"good", SignatureCase::Good, true, ""},
      {"missing", SignatureCase::Missing, false, "missing"},
      {"wrong", SignatureCase::Wrong, false, "does not match"},
      {"other key", SignatureCase::OtherKey, false, "does not match"},
  };
  const std::string manifest = WriteManifest(kV1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartEngine();
    fs::remove_all(data());
    fs::create_directories(data());
    Settings::Set("manifest_public_key", pair.publicHex);
    Publish("v1", kV1);
    server.Remove("vs.release");
    if (c.kind != SignatureCase::Missing) {
      ASSERT_TRUE(WriteSignedRelease(RecordOf(1, manifest, kV1),
                                     (c.kind == SignatureCase::OtherKey ? other : pair).privatePem,
                                     signedRecord, error));
      // Another hex digit (flipping a bit of 'a' or 'f' would give no hex digit at all, a
      // refusal of another kind, for one key in eight).
      if (c.kind == SignatureCase::Wrong) {
        char& digit = signedRecord[signedRecord.size() - 2];
        digit = digit == '0' ? '1' : '0';
      }
      server.Put("vs.release", signedRecord);
    }
    Boot();
    auto& vm = VersionManager::Inst();
    EXPECT_EQ(vm.entered(), c.enters) << vm.failure();
    if (!c.enters) {
      EXPECT_NE(vm.failure().find(c.failurePart), std::string::npos) << vm.failure();
      EXPECT_FALSE(Has("vs.bytes"));  // a manifest that failed its check is not kept
      EXPECT_FALSE(ContentHash::Inst().active());
    } else {
      EXPECT_EQ(vm.GetCrc("res/a"), 1u);
      EXPECT_TRUE(ContentHash::Inst().active());
      EXPECT_EQ(ContentHash::Inst().release(), 1u);
    }
  }
}

// Hostile answers to a host that holds signed release 2: an older signed release, a record of
// another manifest, a record that lists a file more or less. Each ends the check with its
// refusal in the failure, the log and the error report, and keeps release 2 held.
TEST_F(VersionCheckTest, AnOlderOrMismatchedSignedReleaseIsRefusedAndNamed) {
  KeyPair pair;
  std::string error, text;
  ASSERT_TRUE(GenerateKeyPair(pair, error));
  Settings::Set("manifest_public_key", pair.publicHex);
  const std::string m1 = WriteManifest(kV1), m2 = WriteManifest(kV2);
  Publish("v2", kV2);
  ASSERT_TRUE(WriteSignedRelease(RecordOf(2, m2, kV2), pair.privatePem, text, error));
  server.Put("vs.release", text);
  Boot();
  ASSERT_TRUE(VersionManager::Inst().entered()) << VersionManager::Inst().failure();
  EXPECT_EQ(ReadFile(data() / "vs.release.held"), "2\n");

  auto dropOne = RecordOf(3, m1, kV1);
  dropOne.files.pop_back();
  auto addOne = RecordOf(3, m1, kV1);
  addOne.files.push_back({"res/extra", 1, Sha256Of("x")});
  struct Case {
    const char* name;
    ReleaseRecord record;
    const char* failurePart;
  } cases[] = {
      {"older release", RecordOf(1, m1, kV1), "rollback refused: the server offers release 1, older than release 2"},
      {"another manifest", RecordOf(3, m2, kV1), "vs.bytes is not the manifest release 3 was signed with"},
      {"a file fewer", dropOne, "does not list config.json"},
      {"a file more", addOne, "lists files vs.bytes does not"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartEngine();
    Settings::Set("manifest_public_key", pair.publicHex);
    Publish("v1-" + std::string(c.name), kV1);
    ASSERT_TRUE(WriteSignedRelease(c.record, pair.privatePem, text, error));
    server.Put("vs.release", text);
    Boot();
    auto& vm = VersionManager::Inst();
    EXPECT_FALSE(vm.entered());
    EXPECT_NE(vm.failure().find(c.failurePart), std::string::npos) << vm.failure();
    bool logged = false;
    for (auto& l : logs()) logged |= l.text.find(c.failurePart) != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(ReadFile(data() / "vs.release.held"), "2\n");
    EXPECT_FALSE(ContentHash::Inst().active());
  }
}

// app_version.txt comes before the signed release and names the package the app installs (its
// SHA-256): with a manifest key, a package update is offered only when app_version.txt.sig is
// that key's signature of the exact text. A forged text, a missing, broken or foreign signature
// is refused in the log and a report, no package is offered, and the check goes on.
TEST_F(VersionCheckTest, WithAPublicKeyAPackageUpdateIsOfferedOnlyForASignedAppVersionFile) {
  KeyPair pair, other;
  std::string error, record;
  ASSERT_TRUE(GenerateKeyPair(pair, error));
  ASSERT_TRUE(GenerateKeyPair(other, error));
  const std::string genuine = "9.0.0|1234|" + std::string(64, 'a');
  const std::string forged = "9.0.0|1234|" + std::string(64, 'b');
  auto sign = [&](const KeyPair& key, const std::string& text) {
    std::string signature, why;
    EXPECT_TRUE(SignBytes(key.privatePem, text, signature, why)) << why;
    return signature;
  };
  std::string broken = sign(pair, genuine);
  broken[10] ^= 1;
  struct Case {
    const char* name;
    std::string served, signature;  // an empty signature: none is served
    bool offered;
    const char* refusal;
  } cases[] = {
      {"signed", genuine, sign(pair, genuine), true, ""},
      {"no signature", genuine, "", false, "app_version.txt.sig could not be had"},
      {"forged text", forged, sign(pair, genuine), false, "the signature does not match"},
      {"broken signature", genuine, broken, false, "the signature does not match"},
      {"another key", genuine, sign(other, genuine), false, "the signature does not match"},
      {"not a signature", genuine, "garbage", false, "app_version.txt.sig"},
  };
  const std::string manifest = WriteManifest(kV1);
  ASSERT_TRUE(WriteSignedRelease(RecordOf(1, manifest, kV1), pair.privatePem, record, error));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartEngine();
    fs::remove_all(data());
    fs::create_directories(data());
    // A signature cached by an earlier run is never the one checked.
    WriteFile(data() / "app_version.txt.sig", sign(pair, c.served));
    Settings::Set("manifest_public_key", pair.publicHex);
    Publish("v1", kV1);
    server.Put("vs.release", record);
    server.Put("app_version.txt", c.served);
    if (c.signature.empty()) server.Remove("app_version.txt.sig");
    else server.Put("app_version.txt.sig", c.signature);
    const size_t mark = logs().size();  // the lines of this case only
    auto logged = [&](eng::LogType type, std::string_view part) {
      const auto lines = logs();
      for (size_t i = mark; i < lines.size(); ++i)
        if (lines[i].type == type && lines[i].text.find(part) != std::string::npos) return true;
      return false;
    };
    Boot();
    auto& vm = VersionManager::Inst();
    EXPECT_TRUE(vm.entered()) << vm.failure();
    EXPECT_EQ(logged(eng::LogType::Log, "a newer app package is available: 9.0.0 (1234 bytes)"), c.offered);
    EXPECT_EQ(logged(eng::LogType::Warning, "package update refused: app_version.txt names app 9.0.0 but is not "
                                            "signed by the manifest key"),
              !c.offered);
    if (!c.offered) EXPECT_TRUE(logged(eng::LogType::Warning, c.refusal));
    EXPECT_FALSE(Has("app_version.txt.sig"));
    EXPECT_FALSE(Has("app_version.txt"));
  }
}

TEST_F(VersionCheckTest, WithoutAPublicKeyTheBootWarnsOnce) {
  Publish("v1", kV1);
  Boot();
  ASSERT_TRUE(VersionManager::Inst().entered());
  int warnings = 0;
  for (auto& l : logs()) warnings += l.text.find("manifest_public_key") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

TEST_F(VersionCheckTest, APlainHttpRootElsewhereWithoutASignedReleaseIsRefusedAtStart) {
  Global::CdnRoot = "http://content.invalid/res/";  // refused before any request
  Boot();
  auto& vm = VersionManager::Inst();
  EXPECT_FALSE(vm.entered());
  EXPECT_NE(vm.failure().find("content root refused: content root http://content.invalid/res/ is plain HTTP "
                              "without a signed release"),
            std::string::npos)
      << vm.failure();
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(VersionCheckTest, TheStartSaysWhyThePlainHttpRootIsAllowed) {
  Publish("v1", kV1);
  Boot();
  ASSERT_TRUE(VersionManager::Inst().entered());
  EXPECT_TRUE(Logged(eng::LogType::Log, "version check: content root " + server.cdnRoot() +
                                            " is plain HTTP without a signed release: allowed only because it is on this machine"));
}

// Version texts of 8 MiB of garbage (below the download bound): version.txt stops the check
// with a short report; app_version.txt is set aside and the check goes on. Neither reaches the
// log or a report whole.
TEST_F(VersionCheckTest, HugeVersionTextsAreRefusedWithoutBeingCarriedAround) {
  const std::string garbage(8 << 20, '#');
  const struct {
    const char* file;
    bool enters;
    const char* part;
  } cases[] = {
      {"version.txt", false, "load version txt fail: version.txt is 8388608 bytes, more than 1024"},
      {"app_version.txt", true, "app_version.txt: 8388608 bytes, more than 1024; going on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    RestartEngine();
    fs::remove_all(data());
    fs::create_directories(data());
    Publish("v1", kV1);
    server.Put("app_version.txt", "1.0.0||");
    server.Put(c.file, garbage);
    Boot();
    auto& vm = VersionManager::Inst();
    EXPECT_EQ(vm.entered(), c.enters) << vm.failure();
    EXPECT_LE(vm.resVersion.size(), MaxVersionTextBytes);
    bool named = false;
    size_t longest = 0;
    for (auto& l : logs()) {
      named |= l.text.find(c.part) != std::string::npos;
      longest = std::max(longest, l.text.size());
    }
    EXPECT_TRUE(named);
    EXPECT_LE(longest, eng::Log::MaxTextBytes + 40);
  }
}

TEST_F(VersionCheckTest, TheBuiltInManifestDecidesWhichBuiltInCopiesAreCurrent) {
  Publish("v1", kV1);
  WriteFile(assets() / "vs.bytes", WriteManifest({{"res/a", 1, 1}, {"res/b", 99, 1}}));
  SdkEventHandle::isInit = true;
  CreateBootScene();
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(StepUntil([&] { return vm.GetCrc("res/a") != 0; }));
  EXPECT_FALSE(vm.LoadFromStreaming("res/a"));  // the built-in manifest is not read yet
  ASSERT_TRUE(StepUntil([&] { return vm.entered(); }));
  EXPECT_TRUE(vm.LoadFromStreaming("res/a"));
  EXPECT_FALSE(vm.LoadFromStreaming("res/b"));  // another checksum
  EXPECT_FALSE(vm.LoadFromStreaming("res/c"));  // not built in
  EXPECT_FALSE(vm.LoadFromStreaming("res/x"));  // in neither
}

TEST_F(VersionCheckTest, AnUnreadableBuiltInManifestOnlyDisablesBuiltInCopies) {
  Publish("v1", kV1);
  WriteFile(assets() / "vs.bytes", "broken");
  Boot();
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(vm.entered());
  EXPECT_FALSE(vm.HasStreamingTable());
  EXPECT_FALSE(vm.LoadFromStreaming("res/a"));
}

TEST_F(VersionCheckTest, TheAppVersionFileArrivingForTheLastOfItsBoundedAttemptsLetsTheCheckGoOn) {
  Publish("v1", kV1);
  server.Remove("app_version.txt");
  SdkEventHandle::isInit = true;
  CreateBootScene();
  ASSERT_TRUE(StepUntil([&] { return server.CountOf("app_version.txt") >= VersionManager::DefaultAttempts - 1; },
                        3000, 0.25f));
  EXPECT_EQ(server.CountOf("app_version.txt"), VersionManager::DefaultAttempts - 1);
  EXPECT_EQ(server.CountOf("version.txt"), 0);
  server.Put("app_version.txt", "9.0.0|1234|" + std::string(64, 'a'));
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(StepUntil([&] { return vm.entered(); }, 3000, 0.25f));
  // The last attempt took it: no further one, no restart offer.
  EXPECT_EQ(server.CountOf("app_version.txt"), VersionManager::DefaultAttempts);
  EXPECT_TRUE(vm.failure().empty()) << vm.failure();
  EXPECT_TRUE(Logged(eng::LogType::Log, "a newer app package is available: 9.0.0 (1234 bytes)"));
}

}  // namespace

namespace {

TEST_F(VersionCheckTest, ACorruptBackupResetsTheCacheAsAFirstStart) {
  Publish("v2", kV2);
  Cache("v2", kV2);
  WriteFile(data() / "vs1.bytes", "half a manif");
  CacheFiles({"res/a.qvx"});
  Boot();
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(vm.entered()) << vm.failure();
  EXPECT_FALSE(fs::exists(data() / "res"));
  EXPECT_EQ(vm.GetCrc("res/d"), 5u);
  EXPECT_EQ(ReadFile(data() / "version.txt"), "v2");
  EXPECT_FALSE(Has("vs1.bytes"));
}

}  // namespace

namespace {

// The lines that announce a next attempt at app_version.txt, in order.
std::vector<std::string> RetryLines(const std::vector<zarvo::test::LogLine>& logs) {
  std::vector<std::string> out;
  for (auto& l : logs)
    if (l.type == eng::LogType::Warning && l.text.find("app_version.txt could not be had (attempt") != std::string::npos)
      out.push_back(l.text.substr(l.text.find("(attempt")));
  return out;
}


// The parameter: whether the platform side refuses the restart.
class RestartOfferTest : public VersionCheckTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    VersionCheckTest::SetUp();
    // The boot package, so that the message box exists.
    fs::create_directories(assets() / "ui");
    for (auto& e : fs::directory_iterator(fs::path(ZARVO_BUILTIN_DIR) / "ui"))
      fs::copy_file(e.path(), assets() / "ui" / e.path().filename());
  }
};

TEST_P(RestartOfferTest, ADownContentServerIsTriedABoundedNumberOfTimesThenARestartIsOffered) {
  const bool refuse = GetParam();
  device::Support::Configure({.installerCommand = "", .refuseRestart = refuse, .argv = {"zarvo-host"}});
  Settings::Set("version_check_attempts", "3");
  Settings::Set("version_check_retry_delay", "0.5");
  Global::CdnRoot = "http://127.0.0.1:" + std::to_string(zarvo::test::FreeLoopbackPort()) + "/res/";
  SdkEventHandle::isInit = true;
  CreateBootScene();
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(StepUntil([&] { return !vm.failure().empty() || vm.entered(); }, 3000, 0.05f));
  EXPECT_FALSE(vm.entered());
  EXPECT_EQ(vm.failure(), "load app version fail: app_version.txt could not be had in 3 attempts");
  EXPECT_EQ(RetryLines(logs()), (std::vector<std::string>{"(attempt 1 of 3); trying again in 0.5 s",
                                                          "(attempt 2 of 3); trying again in 1 s"}));
  EXPECT_GE(eng::Time::time(), 1.5);  // the two waits, in game time
  EXPECT_TRUE(Logged(eng::LogType::Warning, "a restart is the way on"));
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 10);
  EXPECT_TRUE(fs::is_empty(data())) << "nothing is cached";

  // The restart offer is on screen; its button restarts the game, or quits when refused.
  auto* box = MsgBoxView::Inst().view();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->m_lbInfo, nullptr);
  EXPECT_EQ(box->m_lbInfo->text(), VersionManager::RestartOfferText);
  EXPECT_FALSE(device::Support::RestartPending());
  EXPECT_FALSE(eng::Engine::quitRequested());
  box->m_btnSure->DispatchEvent(gui::Events::Click);
  EXPECT_EQ(device::Support::RestartPending(), !refuse);
  EXPECT_TRUE(eng::Engine::quitRequested());  // a restart, too, ends this run first
}

INSTANTIATE_TEST_SUITE_P(Platform, RestartOfferTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Refuses" : "Restarts"; });

TEST_F(VersionCheckTest, AMissingAppVersionFileIsAskedForSixTimesWithGrowingWaits) {
  Publish("v1", kV1);
  server.Remove("app_version.txt");
  SdkEventHandle::isInit = true;
  CreateBootScene();
  auto& vm = VersionManager::Inst();
  ASSERT_TRUE(StepUntil([&] { return !vm.failure().empty() || vm.entered(); }, 3000, 0.25f));
  EXPECT_FALSE(vm.entered());
  EXPECT_EQ(vm.failure(), "load app version fail: app_version.txt could not be had in 6 attempts");
  EXPECT_EQ(server.CountOf("app_version.txt"), 6);
  EXPECT_EQ(server.CountOf("version.txt"), 0);
  EXPECT_EQ(RetryLines(logs()), (std::vector<std::string>{
                                    "(attempt 1 of 6); trying again in 1 s",
                                    "(attempt 2 of 6); trying again in 2 s",
                                    "(attempt 3 of 6); trying again in 4 s",
                                    "(attempt 4 of 6); trying again in 8 s",
                                    "(attempt 5 of 6); trying again in 16 s",
                                }));
  EXPECT_GE(eng::Time::time(), 31.0);
  EXPECT_TRUE(Logged(eng::LogType::Warning, "version check stopped (load app version fail"));
}

}  // namespace

namespace {

// The update screen's ceilings as the boot's log lines give them, in order.
std::vector<int> CeilingsLogged(const std::vector<zarvo::test::LogLine>& logs) {
  std::vector<int> out;
  const std::string needle = "update screen: ceiling ";
  for (auto& l : logs)
    if (l.type == eng::LogType::Log && l.text.rfind(needle, 0) == 0)
      out.push_back(std::atoi(l.text.c_str() + needle.size()));
  return out;
}

TEST_F(VersionCheckTest, EachStageOfTheCheckRaisesTheCeilingOnceInOrder) {
  struct Case {
    const char* name;
    bool version, manifest;
    std::vector<int> ceilings;  // up to where the check goes
  };
  const Case cases[] = {
      {"all files", true, true, {5, 10, 15, 75, 80, 85}},
      {"no manifest", true, false, {5, 10, 15}},
      {"no version text", false, false, {5, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartEngine();
    fs::remove_all(data());
    fs::create_directories(data());
    server.Remove("version.txt");
    server.Remove("vs.bytes");
    if (c.version) server.Put("version.txt", "v1");
    if (c.manifest) server.Put("vs.bytes", WriteManifest(kV1));
    const size_t before = logs().size();
    Boot();
    const auto all = logs();
    auto ceilings = CeilingsLogged({all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end()});
    // What follows EnterGame is the script host's (90), not the check's.
    if (c.manifest) {
      ASSERT_GE(ceilings.size(), c.ceilings.size());
      ceilings.resize(c.ceilings.size());
    }
    EXPECT_EQ(ceilings, c.ceilings);
    if (!c.manifest) EXPECT_EQ(ResUpdateView::Inst().maxProgress, float(c.ceilings.back()));
  }
}

}  // namespace

namespace {

TEST_F(VersionCheckTest, AttemptSettingsOutOfRangeStillGiveOneAttemptAndNoEndlessWait) {
  Publish("v1", kV1);
  server.Remove("app_version.txt");
  struct Case {
    const char* attempts;
    const char* delay;
    int requests;
  };
  for (const Case c : {Case{"0", "1", 1}, Case{"-3", "1", 1}, Case{"nan", "1", 1}, Case{"2", "nan", 2},
                       Case{"2", "-4", 2}}) {
    SCOPED_TRACE(std::string(c.attempts) + " attempts, delay " + c.delay);
    RestartEngine();
    const int before = server.CountOf("app_version.txt");
    Settings::Set("version_check_attempts", c.attempts);
    Settings::Set("version_check_retry_delay", c.delay);
    SdkEventHandle::isInit = true;
    CreateBootScene();
    auto& vm = VersionManager::Inst();
    ASSERT_TRUE(StepUntil([&] { return !vm.failure().empty(); }, 600, 0.05f));
    EXPECT_EQ(server.CountOf("app_version.txt") - before, c.requests);
    EXPECT_FALSE(vm.entered());
  }
}

}  // namespace
