// The signed release record: its text, its signature, and the records it refuses.
#include <gtest/gtest.h>

#include "manifest/release_record.h"
#include "manifest/signature.h"

namespace {

using namespace Zarvo;

ReleaseRecord Sample() {
  ReleaseRecord r;
  r.release = 12;
  r.manifestSize = 321;
  r.manifestSha256 = Sha256Of("manifest");
  r.files = {{"res/js/main", 40, Sha256Of("main")}, {"config/demo.json", 27, Sha256Of("demo")},
             {"res/ui/a b", 5, Sha256Of("ab")}};
  return r;
}

class ReleaseRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(GenerateKeyPair(pair, error)) << error;
  }
  KeyPair pair;
};

TEST_F(ReleaseRecordTest, ASignedRecordReadsBackAsWritten) {
  std::string text, error;
  ASSERT_TRUE(WriteSignedRelease(Sample(), pair.privatePem, text, error)) << error;
  EXPECT_EQ(text.rfind("zarvo-release 1\nrelease 12\nmanifest 321 " + HexOf(Sha256Of("manifest")) + "\n", 0), 0u);
  EXPECT_NE(text.find("\nfile 5 " + HexOf(Sha256Of("ab")) + " res/ui/a b\n"), std::string::npos);
  const auto read = ReadSignedRelease(text, pair.publicHex);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.record, Sample());
  EXPECT_EQ(HexOf(Sha256Of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(ReleaseRecordTest, AnyChangeToASignedRecordIsRefused) {
  std::string text, error;
  ASSERT_TRUE(WriteSignedRelease(Sample(), pair.privatePem, text, error));
  KeyPair other;
  ASSERT_TRUE(GenerateKeyPair(other, error));
  std::string otherText;
  ASSERT_TRUE(WriteSignedRelease(Sample(), other.privatePem, otherText, error));
  std::string higher = text;
  higher.replace(higher.find("release 12"), 10, "release 99");
  std::string sizeChanged = text;
  sizeChanged.replace(sizeChanged.find("file 40 "), 8, "file 41 ");
  std::string cut = text.substr(0, text.size() - 1);
  std::string unsignedBody = WriteReleaseBody(Sample());
  std::string shortSig = text;
  shortSig.erase(shortSig.size() - 3, 2);
  const struct {
    const char* name;
    std::string bytes;
    const char* errorPart;
  } cases[] = {
      {"release raised", higher, "does not match"},
      {"size changed", sizeChanged, "does not match"},
      {"other key", otherText, "does not match"},
      {"no signature", unsignedBody, "not signed"},
      {"no last line end", cut, "line end"},
      {"short signature", shortSig, "128 hex digits"},
      {"empty", "", "line end"},
      {"too big", std::string(MaxReleaseRecordBytes + 1, '\n'), "more than"},
  };
  for (const auto& c : cases) {
    const auto read = ReadSignedRelease(c.bytes, pair.publicHex);
    EXPECT_FALSE(read.ok) << c.name;
    EXPECT_NE(read.error.find(c.errorPart), std::string::npos) << c.name << ": " << read.error;
  }
}

TEST_F(ReleaseRecordTest, TheParserRefusesEveryMalformedBody) {
  const std::string head = "zarvo-release 1\nrelease 3\nmanifest 10 " + HexOf(Sha256Of("m")) + "\n";
  const std::string digest = HexOf(Sha256Of("f"));
  const struct {
    const char* name;
    std::string body;
    const char* errorPart;
  } cases[] = {
      {"other format", "zarvo-release 2\nrelease 3\n", "not a release record"},
      {"no release", "zarvo-release 1\nmanifest 10 " + HexOf(Sha256Of("m")) + "\n", "bad or second manifest"},
      {"no manifest", "zarvo-release 1\nrelease 3\n", "lacks"},
      {"two releases", head + "release 4\n", "second release"},
      {"manifest first", "zarvo-release 1\nmanifest 10 " + HexOf(Sha256Of("m")) + "\nrelease 3\n", "bad or second manifest"},
      {"file first", "zarvo-release 1\nfile 1 " + digest + " res/a\nrelease 3\n", "before the release"},
      {"signed number", "zarvo-release 1\nrelease -3\n", "bad or second release"},
      {"leading zero", "zarvo-release 1\nrelease 03\n", "bad or second release"},
      {"number too big", "zarvo-release 1\nrelease 99999999999999999999\n", "bad or second release"},
      {"upper-case digest", head + "file 1 " + std::string(64, 'A') + " res/a\n", "64-digit"},
      {"short digest", head + "file 1 " + digest.substr(1) + " res/a\n", "64-digit"},
      {"no path", head + "file 1 " + digest + "\n", "unsafe path"},
      {"parent path", head + "file 1 " + digest + " res/../../etc/passwd\n", "unsafe path"},
      {"absolute path", head + "file 1 " + digest + " /etc/passwd\n", "unsafe path"},
      {"twice", head + "file 1 " + digest + " res/a\nfile 1 " + digest + " res/a\n", "listed twice"},
      {"unknown line", head + "exec rm -rf\n", "unknown line"},
      {"CR line end", head + "file 1 " + digest + " res/a\r\n", "unsafe path"},
  };
  for (const auto& c : cases) {
    const auto read = ParseReleaseBody(c.body);
    EXPECT_FALSE(read.ok) << c.name;
    EXPECT_NE(read.error.find(c.errorPart), std::string::npos) << c.name << ": " << read.error;
  }
  EXPECT_TRUE(ParseReleaseBody(head + "file 1 " + digest + " res/a\n").ok);
}

TEST_F(ReleaseRecordTest, TheRecordMustListExactlyTheManifestsEntriesAndSizes) {
  ReleaseRecord r = Sample();
  std::vector<ManifestEntry> entries = {{"res/js/main", 1, 40}, {"config/demo.json", 2, 27}, {"res/ui/a b", 3, 5}};
  std::string error;
  EXPECT_TRUE(MatchesManifest(r, entries, error)) << error;
  entries[1].size = 28;
  EXPECT_FALSE(MatchesManifest(r, entries, error));
  EXPECT_NE(error.find("another size"), std::string::npos);
  entries[1].size = 27;
  entries.pop_back();
  EXPECT_FALSE(MatchesManifest(r, entries, error));
  entries.push_back({"res/other", 3, 5});
  EXPECT_FALSE(MatchesManifest(r, entries, error));
  EXPECT_NE(error.find("does not list res/other"), std::string::npos);
}

}  // namespace
