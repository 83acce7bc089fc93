// The loader pipeline against the content index (a table of the current and the built-in
// manifest): checksums, the built-in copy, retries of listed urls, and the typed loaders'
// refusals.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/engine/thread_pool.h"
#include "resources/asset_holders.h"
#include "resources/base_loader.h"
#include "resources/content_index.h"
#include "resources/file_utils.h"
#include "resources/resources_fixture.h"

namespace {

using namespace Zarvo;
using namespace zarvo::test;

// A manifest as the loaders see it: the current entries, the built-in ones, the stale paths.
struct Entry {
  std::string path;
  uint32_t crc = 0;
  uint32_t size = 0;
};

// A content index backed by plain tables that a test can fill at will, even after it is installed.
// Keys are urls without the archive extension, as in res/s for the file res/s.qvx.
class TableIndex final : public ContentIndex {
 public:
  std::map<std::string, uint32_t> current, builtin;
  std::set<std::string> stale;
  bool hasVer(const std::string& realUrl) const override { return current.count(realUrl) != 0; }
  // The built-in copy counts as current only if both tables list the url with the same checksum; a
  // url missing from either one is not read from there.
  bool LoadFromStreaming(const std::string& url) const override {
    const auto b = builtin.find(url), c = current.find(url);
    return b != builtin.end() && c != current.end() && b->second == c->second;
  }
  bool IsInvalid(const std::string& realUrl) const override { return stale.count(realUrl) != 0; }
  // An unlisted url gives 0, so callers that need to tell it from a listed one have to ask hasVer.
  uint32_t GetCrc(const std::string& realUrl) const override {
    const auto it = current.find(realUrl);
    return it == current.end() ? 0 : it->second;
  }
  bool CachesDownload(const std::string&) const override { return true; }
};

class PipelineTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    // Installed after the base set-up, so that it is the index in force when the test starts. The
    // fixture shares the object, so entries added later through List take effect at once.
    ContentIndex::Set(index);
  }
  // Takes the checksum from the archive's own header, so tests can list exactly the value an
  // archive carries. A header that cannot be read gives 0.
  static uint32_t CrcOf(const std::string& archive) {
    auto h = eng::Archive::ReadHeader(std::span(reinterpret_cast<const uint8_t*>(archive.data()), archive.size()));
    return h ? h->crc : 0;
  }
  // Only the path and the checksum reach the table, so the size of 1 that several tests pass has
  // no effect.
  void List(const std::vector<Entry>& entries) {
    for (const auto& e : entries) index->current[e.path] = e.crc;
  }
  void ListBuiltin(const std::vector<Entry>& entries) {
    for (const auto& e : entries) index->builtin[e.path] = e.crc;
  }
  std::shared_ptr<TableIndex> index = std::make_shared<TableIndex>();
  // Two archives with the same entry name but different texts: their checksums tell them apart for
  // the loader, their texts tell the test which one was loaded.
  const std::string good = ArchiveBytes({TextInput("t", "good")});
  const std::string other = ArchiveBytes({TextInput("t", "other")});
};

TEST_F(PipelineTest, StaleCachedCopyIsDeletedBeforeTheLoadAndFetchedAgain) {
  // The manifest changed res/s; until the stale-file removal has run, the cached copy is stale.
  List({{"res/s", CrcOf(good), 1}});
  index->stale.insert("res/s");
  // The cached archive is also the wrong one. Had it been opened, a checksum error would be in the
  // log, so the absence of that line shows that the copy was removed first.
  PutLocal("res/s.qvx", other);
  server.Put("res/s.qvx", good);
  lm().LoadTxt("res/s");
  ASSERT_TRUE(StepUntilFinished("res/s"));
  EXPECT_EQ(lm().GetData<std::string>("res/s"), "good");
  EXPECT_EQ(server.Hits("res/s.qvx"), 1);
  EXPECT_FALSE(Logged(eng::LogType::Error, "CRC Mismatch"));  // never opened
}

TEST_F(PipelineTest, FailedDownloadLeavesTheCacheUntouched) {
  PutLocal("keep.txt", "cached");
  lm().LoadTxt("gone.txt");
  ASSERT_TRUE(StepUntilFinished("gone.txt", 600));
  // Waits for the pool's work and then steps twice, so that a late write to the cache would
  // already have happened when the files are checked.
  eng::ThreadPool::Drain();
  Step(2);
  EXPECT_FALSE(LocalExists("gone.txt"));
  EXPECT_EQ(Local("keep.txt"), "cached");
}

TEST_F(PipelineTest, ListedUrlIsRetriedEverySecondWithoutEnd) {
  List({{"missing.txt", 5, 1}});
  Deliveries got;
  lm().LoadTxt("missing.txt", got.handler());
  // For a listed url the retry count is -1, which stands for retrying without end: the manifest
  // says the file exists, so its absence is treated as temporary.
  ASSERT_EQ(lm().GetAsset("missing.txt")->retryCount, -1);
  // Six hits are twice the three attempts an unlisted url gets, enough to show that this limit
  // does not apply.
  ASSERT_TRUE(StepUntil([&] { return server.Hits("missing.txt") >= 6; }, 6000));
  EXPECT_FALSE(lm().GetAsset("missing.txt")->IsFinish());
  EXPECT_EQ(got.size(), 0u);
  // The record would otherwise keep retrying, so the test has to end it itself.
  lm().CancelLoad("missing.txt");
}

TEST_F(PipelineTest, CachedArchiveWithWrongChecksumIsDeletedAndFetchedAgain) {
  List({{"res/a", CrcOf(good), uint32_t(good.size())}});
  PutLocal("res/a.qvx", other);
  server.Put("res/a.qvx", good);
  Deliveries got;
  lm().LoadTxt("res/a", got.handler());
  ASSERT_TRUE(StepUntilFinished("res/a"));
  // The cached copy was opened this time and its checksum did not match the listed one. It is then
  // replaced by a download within the same load, so the handler sees only the good text.
  EXPECT_TRUE(Logged(eng::LogType::Error, "CRC Mismatch"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.payload<std::string>(), "good");
  EXPECT_EQ(server.Hits("res/a.qvx"), 1);
  eng::ThreadPool::Drain();
  EXPECT_EQ(Local("res/a.qvx"), good);
}

TEST_F(PipelineTest, DownloadedArchiveWithWrongChecksumNeverReachesTheCache) {
  List({{"res/a", CrcOf(good), uint32_t(good.size())}});
  server.Put("res/a.qvx", other);
  lm().LoadTxt("res/a");
  // The served archive stays wrong, so a listed url is fetched again and again; three rounds are
  // enough to show that none of them is stored.
  ASSERT_TRUE(StepUntil([&] { return server.Hits("res/a.qvx") >= 3; }, 6000));
  eng::ThreadPool::Drain();
  Step(2);
  EXPECT_FALSE(LocalExists("res/a.qvx"));
  EXPECT_FALSE(lm().GetAsset("res/a")->IsFinish());
  lm().CancelLoad("res/a");
  // Said once, with the url and both checksums, as an error (the report hook takes errors);
  // the engine's own checksum line, which reports never carry, does not come at all.
  size_t stale = 0;
  for (const auto& line : logs()) {
    if (line.text.find("stale archive on the content server") == std::string::npos) continue;
    ++stale;
    EXPECT_EQ(line.type, eng::LogType::Error);
    EXPECT_NE(line.text.find(server.base() + "res/a.qvx"), std::string::npos) << line.text;
    char crcs[64];
    // The expected text has the checksum that was received first and the listed one second, each
    // as eight hexadecimal digits with leading zeros.
    std::snprintf(crcs, sizeof crcs, "%08x, the manifest lists %08x", unsigned(CrcOf(other)), unsigned(CrcOf(good)));
    EXPECT_NE(line.text.find(crcs), std::string::npos) << line.text;
  }
  // One line in spite of at least three failed downloads: repeats for the same url are not logged
  // again.
  EXPECT_EQ(stale, 1u);
  EXPECT_FALSE(Logged(eng::LogType::Error, "CRC Mismatch"));
}

TEST_F(PipelineTest, CurrentBuiltinCopyIsUsedWithoutWritingTheCache) {
  const std::string builtin = ArchiveBytes({TextInput("t", "shipped")});
  ListBuiltin({{"res/b", CrcOf(builtin), uint32_t(builtin.size())}});
  List({{"res/b", CrcOf(builtin), uint32_t(builtin.size())}});
  PutBuiltin("res/b.qvx", builtin);
  // The server offers a different text, so the loaded value shows which source was used.
  server.Put("res/b.qvx", good);
  lm().LoadTxt("res/b");
  ASSERT_TRUE(StepUntilFinished("res/b"));
  EXPECT_EQ(lm().GetData<std::string>("res/b"), "shipped");
  eng::ThreadPool::Drain();
  Step(2);
  EXPECT_EQ(server.Hits("res/b.qvx"), 0);
  EXPECT_FALSE(LocalExists("res/b.qvx"));
}

TEST_F(PipelineTest, StaleBuiltinCopyIsPassedOverForTheServer) {
  const std::string builtin = ArchiveBytes({TextInput("t", "shipped")});
  // The built-in table lists the checksum of the shipped archive and the current table another
  // one, so LoadFromStreaming says no and the server is next.
  ListBuiltin({{"res/b", CrcOf(builtin), uint32_t(builtin.size())}});
  List({{"res/b", CrcOf(good), uint32_t(good.size())}});
  PutBuiltin("res/b.qvx", builtin);
  server.Put("res/b.qvx", good);
  lm().LoadTxt("res/b");
  ASSERT_TRUE(StepUntilFinished("res/b"));
  EXPECT_EQ(lm().GetData<std::string>("res/b"), "good");
  EXPECT_EQ(server.Hits("res/b.qvx"), 1);
}

TEST_F(PipelineTest, CachedCopyWinsOverBuiltinAndServer) {
  const std::string builtin = ArchiveBytes({TextInput("t", "shipped")});
  // The built-in entry is given the current checksum on purpose: the built-in copy counts as
  // usable, and only the order of the sources keeps it from being read. All three copies hold
  // different texts.
  ListBuiltin({{"res/b", CrcOf(good), 1}});
  List({{"res/b", CrcOf(good), 1}});
  PutLocal("res/b.qvx", good);
  PutBuiltin("res/b.qvx", builtin);
  server.Put("res/b.qvx", other);
  lm().LoadTxt("res/b");
  ASSERT_TRUE(StepUntilFinished("res/b"));
  EXPECT_EQ(lm().GetData<std::string>("res/b"), "good");
  EXPECT_EQ(server.Hits("res/b.qvx"), 0);
}

TEST_F(PipelineTest, BuiltinPlainFileIsReadAsTheFileItIs) {
  // The 9 only has to be the same in both tables for the built-in copy to count as current.
  ListBuiltin({{"config.json", 9, 2}});
  List({{"config.json", 9, 2}});
  PutBuiltin("config.json", "{}");
  lm().LoadTxt("config.json");
  ASSERT_TRUE(StepUntilFinished("config.json"));
  EXPECT_EQ(lm().GetData<std::string>("config.json"), "{}");
}

TEST_F(PipelineTest, ListedArchiveWithoutTheExpectedAssetFailsOnceInsteadOfRetryingForever) {
  const std::string noTexture = ArchiveBytes({TextInput("t", "not a picture")});
  List({{"res/img/icon", CrcOf(noTexture), 1}});
  server.Put("res/img/icon.qvx", noTexture);
  Deliveries got;
  lm().LoadImage("res/img/icon", got.handler());
  // The url is listed, so a failed transfer would be retried without end. Here the archive arrives
  // intact with the right checksum, and fetching it again would bring the same bytes, so the
  // missing texture ends the load for good.
  ASSERT_TRUE(StepUntilFinished("res/img/icon"));
  EXPECT_EQ(lm().GetAsset("res/img/icon")->state, AssetState::Fail);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(Logged(eng::LogType::Error, "no texture"));
  Step(200);
  EXPECT_EQ(server.Hits("res/img/icon.qvx"), 1);
  EXPECT_EQ(lm().LoadingCount(), 0);
  // The archive was opened to look for the texture and must be closed again on the way to the
  // failure.
  EXPECT_EQ(eng::Archive::LiveCount(), 0);
}

TEST_F(PipelineTest, PlainFileForATypeThatNeedsAnArchiveFailsWithoutTransfer) {
  for (auto type : {AssetType::Sk, AssetType::Atlas, AssetType::Fui}) {
    // The url has no res/ in it and so names a plain file, which these three types cannot be
    // loaded from.
    const std::string url = std::string("plain_") + AssetTypeName(type);
    server.Put(url, "x");
    Deliveries got;
    lm().Load(url, type, got.handler());
    if (!lm().GetAsset(url)) continue;  // a type without its loader in this build is refused up front
    ASSERT_TRUE(StepUntilFinished(url)) << url;
    EXPECT_EQ(lm().GetAsset(url)->state, AssetState::Fail) << url;
    EXPECT_EQ(got.size(), 1u) << url;
    // The file is on the server, yet it is not requested: the mismatch between type and url is
    // known before any transfer.
    EXPECT_EQ(server.Hits(url), 0) << url;
  }
  EXPECT_EQ(lm().LoadingCount(), 0);
}

TEST_F(PipelineTest, PlainImageDecodesAndBrokenImageFailsOnceAndLeavesNoCachedCopy) {
  server.Put("pic.png", PngBytes(2, 3, 0x00ff00ff));
  server.Put("broken.png", "GIF89a? no");
  lm().LoadImage("pic.png");
  lm().LoadImage("broken.png");
  ASSERT_TRUE(StepUntilFinished("pic.png"));
  ASSERT_TRUE(StepUntilFinished("broken.png"));
  auto image = lm().GetData<std::shared_ptr<ImageAsset>>("pic.png");
  ASSERT_TRUE(image && image->Tex());
  EXPECT_EQ(image->Tex()->height(), 3);
  // The picture is 2 wide and 3 high, so (1, 2) is its last pixel; reading it shows that the whole
  // image was decoded.
  EXPECT_EQ(image->Tex()->GetPixel(1, 2), 0x00ff00ffu);
  // A plain picture comes without an archive, so the holder has none to keep or to close.
  EXPECT_FALSE(image->ab);
  EXPECT_EQ(lm().GetAsset("broken.png")->state, AssetState::Fail);
  // An unlisted url may be tried three times, but that is for failed transfers. Bytes that arrive
  // and cannot be decoded fail at the first attempt.
  EXPECT_EQ(server.Hits("broken.png"), 1);
  eng::ThreadPool::Drain();
  Step(2);
  EXPECT_TRUE(LocalExists("pic.png"));
  EXPECT_FALSE(LocalExists("broken.png"));
}

TEST_F(PipelineTest, DownloadsLeaveNoPartFilesBehind) {
  // Each file has its own length and letter, so mixed-up or shortened writes would show: f3 is
  // 10003 times the letter d.
  for (int i = 0; i < 5; ++i) server.Put("f" + std::to_string(i) + ".txt", std::string(10000 + i, 'a' + i));
  for (int i = 0; i < 5; ++i) lm().LoadTxt("f" + std::to_string(i) + ".txt");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(StepUntilFinished("f" + std::to_string(i) + ".txt"));
  eng::ThreadPool::Drain();
  // Saving goes on after the records are finished, so the folder is looked at only when no save is
  // pending.
  ASSERT_TRUE(StepUntil([] { return FileUtils::PendingSaves() == 0; }));
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(data())) {
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
    ++files;
  }
  // The count completes the check for part files: exactly the five finished files are there and
  // nothing else.
  EXPECT_EQ(files, 5);
  EXPECT_EQ(Local("f3.txt"), std::string(10003, 'd'));
}

}  // namespace

namespace {

TEST_F(PipelineTest, ADownloadItsTypedLoaderRefusesNeverReachesTheCache) {
  // Bytes that are no picture, as a plain file and as an archive without a texture.
  const std::string noTexture = ArchiveBytes({TextInput("t", "not a picture")});
  // Only the archive is listed; the plain picture is not. Both must be kept out of the cache,
  // whichever retry rule applies to them.
  List({{"res/img/bad", CrcOf(noTexture), 1}});
  server.Put("img/bad.png", "not a picture");
  server.Put("res/img/bad.qvx", noTexture);
  for (const std::string url : {"img/bad.png", "res/img/bad"}) {
    lm().LoadImage(url);
    ASSERT_TRUE(StepUntilFinished(url)) << url;
    EXPECT_EQ(lm().GetAsset(url)->state, AssetState::Fail) << url;
  }
  // The decision to store a download falls after the typed loader has accepted it, so time is
  // given for a wrong write to happen before the folder is checked.
  eng::ThreadPool::Drain();
  Step(2);
  EXPECT_FALSE(LocalExists("img/bad.png"));
  EXPECT_FALSE(LocalExists("res/img/bad.qvx"));
  // An accepted download is cached.
  server.Put("notes/ok.txt", "fine");
  lm().LoadTxt("notes/ok.txt");
  ASSERT_TRUE(StepUntilFinished("notes/ok.txt"));
  eng::ThreadPool::Drain();
  Step(2);
  EXPECT_EQ(Local("notes/ok.txt"), "fine");
}

TEST_F(PipelineTest, ALoaderIsInItsSourcesPhaseUntilItReportsThenBackInThePoolFree) {
  const std::string builtin = ArchiveBytes({TextInput("t", "shipped")});
  ListBuiltin({{"res/b", CrcOf(builtin), 1}});
  List({{"res/b", CrcOf(builtin), 1}});
  PutBuiltin("res/b.qvx", builtin);
  PutLocal("notes/local.txt", "cached");
  server.Put("notes/web.txt", "served");
  struct Case {
    std::string url;
    LoadState phase;
  };
  for (const Case& c : {Case{"notes/local.txt", LoadState::LoadLocal}, Case{"res/b", LoadState::LoadStreaming},
                        Case{"notes/web.txt", LoadState::LoadWeb}}) {
    // The loader is taken and run directly, without a request to the manager, so its states can be
    // watched from start to end.
    auto loader = LoadManager::GetLoader(std::make_shared<AssetObject>(c.url, AssetType::Txt));
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->state(), LoadState::Free);
    std::optional<LoadState> atEnd;
    bool loaded = false;
    // The state and the data have to be read inside this callback: afterwards the loader goes back
    // to the pool, is Free again and has let go of its asset.
    loader->set_onDone([&](BaseLoader& done, bool ok) {
      atEnd = done.state();
      loaded = ok && done.asset()->data.get<std::string>() != nullptr;
    });
    loader->Load();
    ASSERT_TRUE(StepUntil([&] { return atEnd.has_value(); })) << c.url;
    EXPECT_EQ(*atEnd, c.phase) << c.url;
    EXPECT_TRUE(loaded) << c.url;
    EXPECT_EQ(loader->state(), LoadState::Free) << c.url;
    EXPECT_FALSE(loader->asset()) << c.url;
  }
  // A download stopped while in flight: Abort, reported as not loaded.
  server.Put("notes/held.txt", "late");
  server.Hold("notes/held.txt");
  auto loader = LoadManager::GetLoader(std::make_shared<AssetObject>("notes/held.txt", AssetType::Txt));
  std::optional<LoadState> atEnd;
  // Starts as true, so the false expected below can only come from the callback.
  bool loaded = true;
  loader->set_onDone([&](BaseLoader& done, bool ok) {
    atEnd = done.state();
    loaded = ok;
  });
  loader->Load();
  // Aborting only once the request has reached the server makes sure that a running transfer is
  // stopped, not one that has yet to begin.
  ASSERT_TRUE(StepUntil([&] { return server.Waiting("notes/held.txt") == 1; }));
  EXPECT_EQ(loader->state(), LoadState::LoadWeb);
  loader->Abort();
  // The state changes within the call to Abort, while the report to the callback is waited for
  // with further steps. Until then the loader is not free for another asset.
  EXPECT_EQ(loader->state(), LoadState::Abort);
  ASSERT_TRUE(StepUntil([&] { return atEnd.has_value(); }));
  EXPECT_EQ(*atEnd, LoadState::Abort);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(loader->state(), LoadState::Free);
  server.Release("notes/held.txt");
}

}  // namespace
