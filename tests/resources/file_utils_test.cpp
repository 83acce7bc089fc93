/*
 * Checks saving and deleting local files through FileUtils, which paths count as relative and
 * contained, and the deflate helpers. Saves run on worker threads and report back while the test
 * steps frames, whereas deletes act at once, so the tests that race the two first block every
 * worker, queue their calls, then open the gate. After that they step until the callbacks have
 * come or no save is pending, and compare the folder's exact contents. The deflate tests need no
 * engine and cover round trips, offsets, broken input and the bound on output size.
 */
#include "resources/file_utils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <condition_variable>
#include <mutex>

#include "base/loom.h"
#include "platform/engine/thread_pool.h"
#include "platform/jsbridge/byte_buffer.h"
#include "base/settings.h"
#include "resources/deflate_utils.h"
#include "support/engine_fixture.h"

namespace {

using namespace Zarvo;
using zarvo::test::EngineTest;
using zarvo::test::ReadFile;
using zarvo::test::WriteFile;
namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Fixture with a gate for the worker threads. A test that calls BlockWorkers() must call Open()
// before it drains the pool or waits for a save, or it waits on jobs that cannot end.
class FileUtilsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Loom::Initialize();
  }
  // Occupies every worker until Open(), so the saves queued meanwhile land afterwards.
  void BlockWorkers() {
    // One waiting job per thread leaves no worker free, so whatever is submitted next stays in the
    // queue.
    const int n = eng::ThreadPool::threadCount();
    for (int i = 0; i < n; ++i)
      eng::ThreadPool::Submit([this] {
        std::unique_lock guard(_lock);
        // The predicate lets a job that starts after Open() pass straight through, and sends one
        // that wakes for no reason back to waiting.
        _cv.wait(guard, [this] { return _open; });
      });
  }
  void Open() {
    {
      // The flag changes under the lock: otherwise a worker that had just read it as false, but
      // was not yet asleep, could miss the notification and wait forever.
      std::lock_guard guard(_lock);
      _open = true;
    }
    _cv.notify_all();
  }
  // Lists folders as well as files, so a temporary file left behind by a save shows up too. Sorted
  // because directory iteration has no fixed order.
  std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  // The blocked jobs reach these members through `this`, so the fixture has to outlive them.
  std::mutex _lock;
  std::condition_variable _cv;
  bool _open = false;
};

TEST_F(FileUtilsTest, SaveMakesFoldersReplacesAndReportsOnTheMainThread) {
  const auto path = (data() / "res" / "deep" / "a.qvx").string();
  // Filled by the callbacks without a lock, which relies on their running on the thread that steps
  // the engine.
  std::vector<bool> results;
  FileUtils::SaveFileLocal(path, Bytes("first"), [&](bool ok) { results.push_back(ok); });
  ASSERT_TRUE(StepUntil([&] { return results.size() == 1; }));
  EXPECT_TRUE(results[0]);
  EXPECT_EQ(ReadFile(path), "first");
  FileUtils::SaveFileLocal(path, Bytes("second"), [&](bool ok) { results.push_back(ok); });
  // Saving no bytes still has to create a file, of length zero.
  FileUtils::SaveFileLocal((data() / "empty.bin").string(), {}, [&](bool ok) { results.push_back(ok); });
  ASSERT_TRUE(StepUntil([&] { return results.size() == 3; }));
  EXPECT_EQ(ReadFile(path), "second");
  EXPECT_TRUE(fs::is_regular_file(data() / "empty.bin"));
  EXPECT_EQ(fs::file_size(data() / "empty.bin"), 0u);
  EXPECT_EQ(FilesIn(data()), (std::vector<std::string>{"empty.bin", "res", "res/deep", "res/deep/a.qvx"}));
}

TEST_F(FileUtilsTest, SaveThatCannotWriteReportsFalseAndLeavesNothing) {
  // A regular file stands where the save needs a folder, so the folder cannot be made.
  WriteFile(data() / "blocker", "a file where a folder should be");
  std::optional<bool> result;
  FileUtils::SaveFileLocal((data() / "blocker" / "x.txt").string(), Bytes("x"), [&](bool ok) { result = ok; });
  ASSERT_TRUE(StepUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(*result);
  EXPECT_EQ(FilesIn(data()), std::vector<std::string>{"blocker"});
}

TEST_F(FileUtilsTest, DeleteAfterASaveIsNotUndoneWhenTheSaveLandsLater) {
  const auto path = (data() / "version.txt").string();
  WriteFile(path, "old");
  BlockWorkers();
  std::optional<bool> saved;
  FileUtils::SaveFileLocal(path, Bytes("new"), [&](bool ok) { saved = ok; });
  // The save is still queued, so this removes the old file at once. When the save runs later it
  // has to notice the delete and drop its bytes, or "new" would bring the file back.
  FileUtils::DeleteFile(path);
  EXPECT_FALSE(fs::exists(path));
  Open();
  ASSERT_TRUE(StepUntil([&] { return saved.has_value(); }));
  EXPECT_FALSE(*saved);  // superseded: its bytes did not land
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(FilesIn(data()).empty());
}

TEST_F(FileUtilsTest, LaterSaveWinsWhateverOrderTheWorkersFinishIn) {
  const auto path = (data() / "a.bin").string();
  BlockWorkers();
  // Fewer than Loom's limit of jobs at once, which would hold this thread while the workers wait.
  for (int i = 0; i < 6; ++i) FileUtils::SaveFileLocal(path, Bytes("v" + std::to_string(i)));
  Open();
  eng::ThreadPool::Drain();
  // Draining ends the worker jobs; frames are then stepped until the count of pending saves is
  // down to zero as well.
  ASSERT_TRUE(StepUntil([] { return FileUtils::PendingSaves() == 0; }));
  EXPECT_EQ(ReadFile(path), "v5");
  EXPECT_EQ(FilesIn(data()), std::vector<std::string>{"a.bin"});
}

TEST_F(FileUtilsTest, DeleteDirSupersedesSavesUnderIt) {
  BlockWorkers();
  FileUtils::SaveFileLocal((data() / "res" / "a.qvx").string(), Bytes("a"));
  // The queued save names res/a.qvx and not the folder itself, so the delete has to supersede
  // saves by the folder they lie under.
  FileUtils::DeleteDir((data() / "res").string(), true);
  Open();
  eng::ThreadPool::Drain();
  ASSERT_TRUE(StepUntil([] { return FileUtils::PendingSaves() == 0; }));
  EXPECT_FALSE(fs::exists(data() / "res" / "a.qvx"));
}

TEST_F(FileUtilsTest, ExistsStripsFileSchemeAndDeletesSwallowErrors) {
  WriteFile(data() / "a.txt", "a");
  EXPECT_TRUE(FileUtils::Exists((data() / "a.txt").string()));
  EXPECT_TRUE(FileUtils::Exists("file://" + (data() / "a.txt").string()));
  EXPECT_FALSE(FileUtils::Exists((data() / "b.txt").string()));
  EXPECT_FALSE(FileUtils::Exists(data().string()));  // a folder is not a file
  // Neither a missing file nor a folder passed as a file may throw, and the folder must stay.
  FileUtils::DeleteFile((data() / "b.txt").string());
  FileUtils::DeleteFile(data().string());
  EXPECT_TRUE(fs::is_directory(data()));
  FileUtils::DeleteFile((data() / "a.txt").string());
  EXPECT_FALSE(fs::exists(data() / "a.txt"));
  WriteFile(data() / "d" / "x", "x");
  FileUtils::DeleteDir((data() / "d").string(), false);  // not empty, not recursive: stays
  EXPECT_TRUE(fs::exists(data() / "d" / "x"));
  FileUtils::DeleteDir((data() / "d").string(), true);
  EXPECT_FALSE(fs::exists(data() / "d"));
  FileUtils::DeleteDir((data() / "none").string(), true);
}

TEST(SafeRelativePath, RefusesWhatLeavesItsFolder) {
  struct Case {
    std::string url;
    bool safe;
  };
  // Two dots matter only as a whole path segment: "..hidden/ok" and "a..b" pass, while "a/.." is
  // refused although it leads no higher than the starting folder. The string with a zero byte is
  // built with its length, since a plain literal would end at "a" and be accepted.
  const std::vector<Case> cases = {
      {"version.txt", true},         {"res/js/core", true},      {"a/b/c.png", true},
      {"..hidden/ok", true},         {"a..b", true},             {"", false},
      {"../x", false},               {"a/../../x", false},       {"a/..", false},
      {"..", false},                 {"/etc/passwd", false},     {"a\\b", false},
      {std::string("a\0b", 3), false}, {"res/..\\..\\x", false},
  };
  for (auto& c : cases) EXPECT_EQ(FileUtils::IsSafeRelativePath(c.url), c.safe) << c.url;
}

TEST(DeflateUtilsTest, DecompressBytesAtOffsetZeroInvertsCompressBytes) {
  std::vector<uint8_t> input;
  // A varied but regular pattern, so it still compresses: i = 32 gives 224 ^ 1 = 225.
  for (int i = 0; i < 100000; ++i) input.push_back(uint8_t((i * 7) ^ (i >> 5)));
  auto packed = DeflateUtils::CompressBytes(input);
  EXPECT_LT(packed.size(), input.size());
  EXPECT_EQ(DeflateUtils::DecompressBytes(packed, 0), input);
  EXPECT_EQ(DeflateUtils::DecompressBytes(DeflateUtils::CompressBytes({}), 0), std::vector<uint8_t>{});
}

TEST(DeflateUtilsTest, DecompressStringSkipsAZlibHeaderAndIgnoresTheTrailer) {
  // A zlib stream (RFC 1950: header, deflate, Adler-32) made by zlib itself.
  const std::string text = "hello, hello, hello";
  // compressBound gives the worst-case size; compress then writes the real length into `size`, and
  // the buffer is cut to it.
  std::vector<uint8_t> zlib(compressBound(uLong(text.size())));
  uLongf size = uLongf(zlib.size());
  ASSERT_EQ(compress(zlib.data(), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size())), Z_OK);
  zlib.resize(size);
  EXPECT_EQ(DeflateUtils::DecompressString(zlib), text);
  // CompressString has no header, so two bytes of its stream are lost to the offset.
  const std::string t = "a longer text that is not short";
  // Inflating from the wrong place may either throw or yield other text, and both leave this
  // false.
  bool same = false;
  try {
    same = DeflateUtils::DecompressString(DeflateUtils::CompressString(t)) == t;
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(same);
}

TEST(DeflateUtilsTest, DataThatIsNotADeflateStreamRaisesAnError) {
  // Both fail in their first block: 0xff selects the reserved block type, and "p" starts a stored
  // block whose length and its complement do not match.
  const std::vector<std::vector<uint8_t>> bad = {{0xff, 0xff, 0xff, 0xff}, Bytes("plain words")};
  for (auto& b : bad) EXPECT_THROW(DeflateUtils::DecompressBytes(b, 0), std::runtime_error);
  auto packed = DeflateUtils::CompressBytes(Bytes(std::string(5000, 'q') + "tail"));
  // Half a stream ends before its last block; it must throw and not return the part that did
  // inflate.
  packed.resize(packed.size() / 2);
  EXPECT_THROW(DeflateUtils::DecompressBytes(packed, 0), std::runtime_error);
  // The offset lies beyond the two bytes of input.
  EXPECT_THROW(DeflateUtils::DecompressBytes(Bytes("ab"), 5), std::runtime_error);
  std::string why;
  EXPECT_FALSE(DeflateUtils::TryDecompressBytes(Bytes("plain words"), 0, &why));
  EXPECT_FALSE(why.empty());
}

TEST(DeflateUtilsTest, ScriptBufferFormReturnsANewBufferAndDefaultsToOffsetTwo) {
  auto packed = DeflateUtils::CompressBytes(Bytes("buffered"));
  // With a two-byte zlib header in front, the default offset of 2 lands on the first byte of the
  // deflate data.
  packed.insert(packed.begin(), {0x78, 0x9c});
  auto in = jsb::ByteBuffer::Make(packed);
  auto out = DeflateUtils::DecompressBytes(in);
  ASSERT_TRUE(out);
  EXPECT_NE(out, in);
  EXPECT_EQ(out->ToString(), "buffered");
  EXPECT_EQ(in->size(), packed.size());
}

// A deflate bomb: a small stream that inflates far past the bound. Refused once the output
// passes it, by the argument or by the setting inflate_max_bytes; at the bound it inflates.
TEST(DeflateUtilsTest, InflatingIsBoundedByTheLimitOrTheSetting) {
  const auto bomb = DeflateUtils::CompressBytes(std::vector<uint8_t>(200000, 0));
  EXPECT_LT(bomb.size(), 1000u);
  std::string error;
  // The limit is inclusive: 199999 refuses the 200000 bytes, and 200000 lets them through.
  EXPECT_FALSE(DeflateUtils::TryDecompressBytes(bomb, 0, &error, 199999));
  EXPECT_EQ(error, "inflate: the output passes the limit of 199999 bytes (setting inflate_max_bytes)");
  ASSERT_TRUE(DeflateUtils::TryDecompressBytes(bomb, 0, &error, 200000));
  EXPECT_EQ(DeflateUtils::MaxInflateBytes(), DeflateUtils::DefaultMaxInflateBytes);
  const struct {
    const char* setting;
    size_t bound;
  } settings[] = {{"100000", 100000}, {"0", DeflateUtils::DefaultMaxInflateBytes},
                  {"-5", DeflateUtils::DefaultMaxInflateBytes}, {"lots", DeflateUtils::DefaultMaxInflateBytes}};
  // Zero, a negative number and a word that is no number all fall back to the default bound.
  for (const auto& s : settings) {
    Settings::Set("inflate_max_bytes", s.setting);
    EXPECT_EQ(DeflateUtils::MaxInflateBytes(), s.bound) << s.setting;
  }
  Settings::Set("inflate_max_bytes", "100000");
  // No limit is passed, so the setting's 100000 applies and the 200000 bytes exceed it.
  EXPECT_THROW(DeflateUtils::DecompressBytes(bomb, 0), std::runtime_error);
  Settings::Set("inflate_max_bytes", "");
}

}  // namespace
