/*
 * Writes small archives in memory and opens them again from bytes, files and URLs, checking both
 * the contents and the way each failure is reported. Bytes go from Sample through Archive::Write
 * into a load call, which gives either an archive or none, with the reason in the log or in the
 * request's error flags. Asynchronous opens are completed by draining the worker pool or stepping
 * frames. The last tests add a local web server on its own thread, which has to be listening
 * before a request is made and joined before the fixture goes away.
 */
#include "platform/engine/archive.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>
#include <stb/stb_image_write.h>

#include "platform/engine/thread_pool.h"
#include "platform/engine/time.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

// Encodes a w by h image of one colour as PNG bytes. The colour is unpacked from the high byte
// down, so 0xff000080 becomes ff 00 00 80: full red at about half alpha.
std::vector<uint8_t> Png(int w, int h, uint32_t rgba) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < w * h; ++i)
    for (int s = 24; s >= 0; s -= 8) pixels.push_back(uint8_t(rgba >> s));
  std::vector<uint8_t> out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        // The writer passes the vector back as ctx, and whatever it produces is appended there.
        auto* o = static_cast<std::vector<uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, w, h, 4, pixels.data(), w * 4);
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The two texts stand at either end with other kinds between them, so loading by kind has to
// filter and still keep archive order.
std::vector<eng::Archive::Input> Sample() {
  return {{"readme", eng::ArchiveAssetKind::Text, Bytes("hello")},
          {"hero.png", eng::ArchiveAssetKind::Texture, Png(3, 2, 0xff000080)},
          {"hero.skel", eng::ArchiveAssetKind::Skeleton, Bytes("{}")},
          {"second", eng::ArchiveAssetKind::Text, Bytes("world")}};
}

using ArchiveTest = EngineTest;

TEST_F(ArchiveTest, WrittenArchiveOpensWithItsAssetsInOrder) {
  auto bytes = eng::Archive::Write(Sample());
  auto header = eng::Archive::ReadHeader(bytes);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->version, eng::Archive::FormatVersion);
  // The header's checksum covers all bytes after the header and not the header itself.
  EXPECT_EQ(header->crc, eng::Crc32(std::span(bytes).subspan(eng::Archive::HeaderSize)));
  auto a = eng::Archive::LoadFromMemory(bytes, header->crc);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->entries().size(), 4u);
  EXPECT_EQ(a->entries()[1].name, "hero.png");
  EXPECT_EQ(a->entries()[1].kind, eng::ArchiveAssetKind::Texture);
  auto texts = a->LoadAllTextFiles();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->text(), "hello");
  EXPECT_EQ(texts[1]->bytes(), Bytes("world"));
  // Compares pointers, not text: a second load must hand back the same object.
  EXPECT_EQ(a->LoadAllTextFiles()[0], texts[0]);  // made once
  auto textures = a->LoadAllTextures();
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0]->width(), 3);
  // The far corner of the 3 by 2 image, so a wrong width or row stride would show.
  EXPECT_EQ(textures[0]->GetPixel(2, 1), 0xff000080u);
  EXPECT_EQ(a->LoadAllOfKind(eng::ArchiveAssetKind::Skeleton).size(), 1u);
  EXPECT_TRUE(a->LoadAllOfKind(eng::ArchiveAssetKind::UiPackage).empty());
}

TEST_F(ArchiveTest, ChecksumMismatchYieldsNoArchiveAndLogsCrcMismatch) {
  auto bytes = eng::Archive::Write(Sample());
  const uint32_t crc = eng::Archive::ReadHeader(bytes)->crc;
  // Flipping the lowest bit gives an expectation that is sure to differ from the real checksum.
  EXPECT_FALSE(eng::Archive::LoadFromMemory(bytes, crc ^ 1));
  EXPECT_TRUE(Logged(eng::LogType::Error, "CRC Mismatch"));
  EXPECT_TRUE(eng::Archive::LoadFromMemory(bytes, 0));  // 0: no expectation
}

TEST_F(ArchiveTest, DamagedArchivesAreRefused) {
  auto good = eng::Archive::Write(Sample());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* logged;
  };
  auto flipped = good;
  // Changes one bit in the body and leaves the header alone, so the stored checksum no longer
  // fits.
  flipped.back() ^= 0x40;
  auto truncated = good;
  // Three bytes short: the size check has to report this, not the checksum.
  truncated.resize(truncated.size() - 3);
  auto version = good;
  version[4] = 9;
  std::vector<Case> cases = {{"a body byte changed", flipped, "CRC Mismatch"},
                             {"cut short", truncated, "body size"},
                             {"unknown format version", version, "format version"},
                             {"not an archive", Bytes("PK\x03\x04 not ours"), "not an archive"},
                             {"empty", {}, "not an archive"}};
  // A table that points outside the body, with a body CRC that matches.
  std::vector<eng::Archive::Input> one = {{"x", eng::ArchiveAssetKind::Text, Bytes("abc")}};
  auto outside = eng::Archive::Write(one);
  // The sum steps over the table fields ahead of the size, 12 bytes into the body. The 0xff makes
  // the size far larger than the 3 bytes of "abc".
  outside[eng::Archive::HeaderSize + 4 + 2 + 1 + 1 + 4] = 0xff;  // size of "x"
  const uint32_t crc = eng::Crc32(std::span(outside).subspan(eng::Archive::HeaderSize));
  // Stores the new checksum at header bytes 8 to 11, lowest byte first, so 0x11223344 would be
  // written as 44 33 22 11. Without this the load would stop at the checksum and never reach the
  // table check.
  for (int i = 0; i < 4; ++i) outside[8 + i] = uint8_t(crc >> (8 * i));
  cases.push_back({"asset outside the archive", outside, "outside the archive"});
  for (auto& c : cases) {
    // An expected checksum of 0 only drops the caller's comparison; the body is still checked
    // against the header, as the flipped byte shows.
    EXPECT_FALSE(eng::Archive::LoadFromMemory(c.bytes, 0)) << c.what;
    EXPECT_TRUE(Logged(eng::LogType::Error, c.logged)) << c.what;
  }
}

// The open runs on the worker pool; once the worker has read and checked the bytes, the request
// is done the next time the main thread asks it, without waiting for a frame.
TEST_F(ArchiveTest, OpenFromMemoryFinishesOnceTheWorkerHasCheckedIt) {
  auto bytes = eng::Archive::Write(Sample());
  auto request = eng::Archive::LoadFromMemoryAsync(bytes, 0);
  // Waits for the worker only. No frame runs before the question below, so isDone itself has to
  // finish the request.
  eng::ThreadPool::Drain();
  EXPECT_TRUE(request->isDone());
  // Nobody asks this one: it finishes at the start of the next frame.
  auto unasked = eng::Archive::LoadFromMemoryAsync(bytes, 0);
  eng::ThreadPool::Drain();
  Step();
  EXPECT_TRUE(unasked->archive());
  ASSERT_TRUE(request->archive());
  EXPECT_EQ(request->archive()->entries().size(), 4u);
  // 7 stands for a wrong expected checksum. The bytes arrived but were rejected, so the request
  // ends without an archive and without a network error.
  auto bad = eng::Archive::LoadFromMemoryAsync(bytes, 7);
  ASSERT_TRUE(StepUntil([&] { return bad->isDone(); }));
  EXPECT_FALSE(bad->archive());
  EXPECT_FALSE(bad->isNetworkError());
  EXPECT_TRUE(Logged(eng::LogType::Error, "CRC Mismatch"));
}

TEST_F(ArchiveTest, OpensFromPathAndFileUrlAndReportsAMissingFile) {
  auto bytes = eng::Archive::Write(Sample());
  const auto path = data() / "res" / "a.qvx";
  zarvo::test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  const uint32_t crc = eng::Archive::ReadHeader(bytes)->crc;
  EXPECT_TRUE(eng::Archive::LoadFromFile(path.string(), crc));
  // The same file is opened as a plain path and as a file URL; LoadFromFile takes both.
  EXPECT_TRUE(eng::Archive::LoadFromFile("file://" + path.string(), crc));
  auto request = eng::Archive::LoadFromUrl("file://" + path.string(), crc);
  ASSERT_TRUE(StepUntil([&] { return request->isDone(); }));
  EXPECT_TRUE(request->archive());
  auto missing = eng::Archive::LoadFromUrl("file://" + (data() / "none.qvx").string(), 0);
  ASSERT_TRUE(StepUntil([&] { return missing->isDone(); }));
  EXPECT_FALSE(missing->archive());
  // A file that cannot be read counts as a network error, unlike bytes that fail the checksum.
  EXPECT_TRUE(missing->isNetworkError());
}

TEST_F(ArchiveTest, AbortedOpenEndsWithoutArchive) {
  auto bytes = eng::Archive::Write(Sample());
  auto request = eng::Archive::LoadFromMemoryAsync(bytes, 0);
  // The worker may or may not have started by now; either way the request must still become done,
  // with no archive.
  request->Abort();
  ASSERT_TRUE(StepUntil([&] { return request->isDone(); }));
  EXPECT_FALSE(request->archive());
  EXPECT_TRUE(request->isNetworkError());
}

TEST_F(ArchiveTest, UnloadWithObjectsDestroysEverythingLoadedFromIt) {
  // Live counts are shared by the whole process, so the test compares with the values from before
  // and not with zero.
  const int archivesBefore = eng::Archive::LiveCount();
  const int texturesBefore = eng::Texture::LiveCount();
  auto a = eng::Archive::LoadFromMemory(eng::Archive::Write(Sample()), 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(eng::Archive::LiveCount(), archivesBefore + 1);
  auto tex = a->LoadAllTextures().at(0);
  auto text = a->LoadAllTextFiles().at(0);
  auto tracked = std::make_shared<eng::TextFile>("made", Bytes("x"));
  // An object made outside the archive is tied to it here, so Unload(true) destroys it as well.
  a->Track(tracked);
  EXPECT_EQ(eng::Texture::LiveCount(), texturesBefore + 1);
  a->Unload(true);
  // The local shared pointers keep the C++ objects in memory, so destruction shows as a flag,
  // freed pixels and a lower live count.
  EXPECT_TRUE(tex->destroyed());
  EXPECT_FALSE(eng::IsSet(tex));
  EXPECT_TRUE(text->destroyed());
  EXPECT_TRUE(tracked->destroyed());
  EXPECT_TRUE(tex->pixels().empty());
  EXPECT_EQ(eng::Texture::LiveCount(), texturesBefore);
  EXPECT_EQ(eng::Archive::LiveCount(), archivesBefore);
  EXPECT_TRUE(a->LoadAllTextures().empty());
  // The second call must not lower the live count again.
  a->Unload(true);  // twice: nothing
  EXPECT_EQ(eng::Archive::LiveCount(), archivesBefore);
}

TEST_F(ArchiveTest, UnloadWithoutObjectsKeepsWhatWasLoaded) {
  auto a = eng::Archive::LoadFromMemory(eng::Archive::Write(Sample()), 0);
  auto tex = a->LoadAllTextures().at(0);
  // With false only the archive goes; the texture already loaded stays set and keeps its pixels.
  a->Unload(false);
  EXPECT_TRUE(eng::IsSet(tex));
  EXPECT_EQ(tex->GetPixel(0, 0), 0xff000080u);
}

TEST_F(ArchiveTest, KindNamesRoundTrip) {
  for (auto k : {eng::ArchiveAssetKind::Text, eng::ArchiveAssetKind::Texture, eng::ArchiveAssetKind::Skeleton,
                 eng::ArchiveAssetKind::UiPackage})
    EXPECT_EQ(eng::ArchiveAssetKindFromName(eng::ArchiveAssetKindName(k)), k);
  // An unknown name gives an empty result and no fallback kind.
  EXPECT_FALSE(eng::ArchiveAssetKindFromName("sound"));
}

}  // namespace

namespace {

// Serves the sample archive from a real loopback server, directly and through two redirects. The
// handlers run on the server's thread and read the fixture's members, so that thread has to end
// before the fixture does.
class ArchiveWebTest : public zarvo::test::EngineTest {
 protected:
  httplib::Server http;
  int port = 0;
  std::thread thread;
  std::vector<uint8_t> bytes = eng::Archive::Write(Sample());
  void SetUp() override {
    EngineTest::SetUp();
    // One request per connection, so that an idle kept-alive connection does not hold up stop.
    http.set_keep_alive_max_count(1);
    http.Get("/a.qvx", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
    });
    http.Get("/moved.qvx", [](const httplib::Request&, httplib::Response& res) {
      // To the archive on the same server: followed.
      res.status = 302;
      res.set_header("Location", "/a.qvx");
    });
    http.Get("/elsewhere.qvx", [this](const httplib::Request&, httplib::Response& res) {
      // The archive itself as the body of a redirect to another server: not taken.
      res.status = 302;
      res.set_header("Location", "http://127.0.0.2:" + std::to_string(port) + "/a.qvx");
      res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
    });
    // Binding before the thread starts sets port early enough for the tests' URLs and the redirect
    // handler.
    port = http.bind_to_any_port("127.0.0.1");
    // The loop after this holds SetUp until the server runs, so neither a request nor TearDown's
    // stop can come too early.
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    http.stop();
    // Destroying a std::thread that is still joinable ends the program, so the join cannot be left
    // out.
    thread.join();
    EngineTest::TearDown();
  }
  std::string Url(const char* path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

TEST_F(ArchiveWebTest, OpensFromAWebUrlWithItsChecksum) {
  const uint32_t crc = eng::Archive::ReadHeader(bytes)->crc;
  auto ok = eng::Archive::LoadFromUrl(Url("/a.qvx"), crc);
  auto wrong = eng::Archive::LoadFromUrl(Url("/a.qvx"), crc + 1);
  auto missing = eng::Archive::LoadFromUrl(Url("/none.qvx"), 0);
  // The three requests are in flight together and may finish in any order.
  ASSERT_TRUE(StepUntil([&] { return ok->isDone() && wrong->isDone() && missing->isDone(); }));
  ASSERT_TRUE(ok->archive());
  EXPECT_EQ(ok->archive()->LoadAllTextFiles().at(0)->text(), "hello");
  EXPECT_FALSE(wrong->archive());
  // A wrong checksum is neither a transport nor an HTTP failure; only the log tells why there is
  // no archive.
  EXPECT_FALSE(wrong->isNetworkError());
  EXPECT_TRUE(Logged(eng::LogType::Error, "CRC Mismatch"));
  EXPECT_FALSE(missing->archive());
  EXPECT_TRUE(missing->isHttpError());
  EXPECT_EQ(missing->responseCode(), 404);
}

TEST_F(ArchiveWebTest, ARedirectOnTheSameServerIsFollowedOneToAnotherIsNoArchive) {
  auto moved = eng::Archive::LoadFromUrl(Url("/moved.qvx"), 0);
  auto elsewhere = eng::Archive::LoadFromUrl(Url("/elsewhere.qvx"), 0);
  ASSERT_TRUE(StepUntil([&] { return moved->isDone() && elsewhere->isDone(); }));
  ASSERT_TRUE(moved->archive());
  EXPECT_EQ(moved->archive()->LoadAllTextFiles().at(0)->text(), "hello");
  EXPECT_FALSE(elsewhere->archive());
  EXPECT_EQ(elsewhere->responseCode(), 302);
  EXPECT_TRUE(Logged(eng::LogType::Error, "Redirect not followed: HTTP 302 to http://127.0.0.2:" +
                                              std::to_string(port) + "/a.qvx"));
}

}  // namespace
