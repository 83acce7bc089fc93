// zarvo-pack's content, manifest, sign, keygen and serve verbs, run as the real program on real
// folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/engine/archive.h"
#include "support/engine_fixture.h"
#include "manifest/app_version.h"
#include "manifest/manifest.h"
#include "manifest/release_record.h"
#include "manifest/signature.h"

#include <nlohmann/json.hpp>

namespace {

using namespace Zarvo;
using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;
namespace fs = std::filesystem;

class PackTest : public ::testing::Test {
 protected:
  // Runs zarvo-pack with `args`; returns its exit code, output in `output`.
  int Pack(const std::string& args) {
    const fs::path out = tmp.path() / "pack.out";
    const std::string cmd = std::string(ZARVO_PACK_BIN) + " " + args + " >" + out.string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    output = ReadFile(out);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  void Sources() {
    WriteFile(src.path() / "res/js/core.js", "console.log('core');");
    WriteFile(src.path() / "res/js/Lander.js", "console.log('lander');");
    WriteFile(src.path() / "res/ui/Main.qvx/main.ui", "ui description");
    WriteFile(src.path() / "res/ui/Main.qvx/atlas/atlas0.png", "not really a png");
    WriteFile(src.path() / "config/servers.json", "{\"a\":1}");
    WriteFile(src.path() / "notes.txt", "plain");
    WriteFile(src.path() / ".hidden", "left out");
  }
  std::string Root(const char* name) { return (tmp.path() / name).string(); }

  TempDir tmp, src;
  std::string output;
};

TEST_F(PackTest, ContentBuildsArchivesPlainFilesAndTheVersionFiles) {
  Sources();
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("out") + " --version 7 --app-version 1.2.0"), 0)
      << output;
  const fs::path out = tmp.path() / "out";
  for (const char* f : {"res/js/core.qvx", "res/js/lander.qvx", "res/ui/main.qvx",
                        "config/servers.json", "notes.txt", "vs.bytes", "version.txt",
                        "app_version.txt"}) {
    EXPECT_TRUE(fs::exists(out / f)) << f;
  }
  EXPECT_FALSE(fs::exists(out / ".hidden"));
  EXPECT_FALSE(fs::exists(out / "vs.bytes.sig"));
  EXPECT_EQ(ReadFile(out / "version.txt"), "7");
  EXPECT_EQ(ReadFile(out / "app_version.txt"), "1.2.0");

  const auto manifest = ReadManifest(ReadFile(out / "vs.bytes"));
  ASSERT_TRUE(manifest.ok) << manifest.error;
  std::vector<std::string> paths;
  for (auto& e : manifest.entries) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"config/servers.json", "notes.txt", "res/js/core",
                                             "res/js/lander", "res/ui/main"}));
  for (auto& e : manifest.entries) {
    const std::string bytes = ReadFile(out / (e.path.find("res/") != std::string::npos ? e.path + ".qvx" : e.path));
    EXPECT_EQ(e.size, bytes.size()) << e.path;
    if (e.path.find("res/") != std::string::npos) {
      // The manifest's checksum is the one the archive is opened against.
      auto archive = eng::Archive::LoadFromFile((out / (e.path + ".qvx")).string(), e.crc);
      ASSERT_NE(archive, nullptr) << e.path;
    } else {
      EXPECT_EQ(e.crc, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()))));
    }
  }
  auto ui = eng::Archive::LoadFromFile((out / "res/ui/main.qvx").string());
  ASSERT_NE(ui, nullptr);
  ASSERT_EQ(ui->entries().size(), 2u);
  EXPECT_EQ(ui->entries()[0].name, "atlas/atlas0.png");
  EXPECT_EQ(ui->entries()[0].kind, eng::ArchiveAssetKind::Texture);
  EXPECT_EQ(ui->entries()[1].name, "main.ui");
  EXPECT_EQ(ui->entries()[1].kind, eng::ArchiveAssetKind::UiPackage);
  auto core = eng::Archive::LoadFromFile((out / "res/js/core.qvx").string());
  ASSERT_NE(core, nullptr);
  ASSERT_EQ(core->LoadAllTextFiles().size(), 1u);
  EXPECT_EQ(core->LoadAllTextFiles()[0]->text(), "console.log('core');");
}

TEST_F(PackTest, RebuildingUnchangedSourcesGivesByteIdenticalOutput) {
  Sources();
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("a")), 0) << output;
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("b")), 0) << output;
  const std::string firstVersion = ReadFile(tmp.path() / "a/version.txt");
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("a")), 0) << output;  // over its own output
  size_t files = 0;
  for (auto& f : fs::recursive_directory_iterator(tmp.path() / "a")) {
    if (!f.is_regular_file()) continue;
    const auto rel = fs::relative(f.path(), tmp.path() / "a");
    EXPECT_EQ(ReadFile(f.path()), ReadFile(tmp.path() / "b" / rel)) << rel;
    ++files;
  }
  EXPECT_GE(files, 8u);
  EXPECT_EQ(ReadFile(tmp.path() / "a/version.txt"), firstVersion);
  // Any change of a source changes the default version text.
  WriteFile(src.path() / "res/js/core.js", "console.log('core 2');");
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("a")), 0) << output;
  EXPECT_NE(ReadFile(tmp.path() / "a/version.txt"), firstVersion);
}

TEST_F(PackTest, ContentSignsTheManifestAndDescribesThePackage) {
  Sources();
  ASSERT_EQ(Pack("keygen -o " + Root("key.pem")), 0) << output;
  const std::string publicHex = output.substr(0, 64);
  struct stat st {};
  ASSERT_EQ(::stat(Root("key.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(ReadFile(Root("key.pem")).find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(output.find("PRIVATE"), std::string::npos);  // the secret half is never printed
  WriteFile(tmp.path() / "game.apk", std::string(1000, 'p'));
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("out") + " --app-version 2.0 --key " +
                 Root("key.pem") + " --package " + Root("game.apk")),
            0)
      << output;
  const fs::path out = tmp.path() / "out";
  std::string error;
  EXPECT_TRUE(VerifySignature(publicHex, ReadFile(out / "vs.bytes"), ReadFile(out / "vs.bytes.sig"), error))
      << error;
  auto app = ParseAppVersionFile(ReadFile(out / "app_version.txt"), error);
  ASSERT_TRUE(app) << error;
  EXPECT_EQ(app->appVersion, "2.0");
  EXPECT_EQ(app->packageSize, 1000u);
  EXPECT_EQ(app->packageSha256.size(), 64u);
  EXPECT_EQ(ReadFile(out / "game.apk"), std::string(1000, 'p'));

  // The sign verb gives the same signature (Ed25519 is deterministic).
  ASSERT_EQ(Pack("sign " + (out / "vs.bytes").string() + " --key " + Root("key.pem") + " -o " +
                 Root("again.sig")),
            0)
      << output;
  EXPECT_EQ(ReadFile(Root("again.sig")), ReadFile(out / "vs.bytes.sig"));
}

TEST_F(PackTest, ContentWritesASignedReleaseRecordOfEveryFile) {
  Sources();
  ASSERT_EQ(Pack("keygen -o " + Root("key.pem")), 0) << output;
  const std::string publicHex = output.substr(0, 64);
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("out") + " --key " + Root("key.pem") + " --release 5"), 0)
      << output;
  const fs::path out = tmp.path() / "out";
  const auto read = ReadSignedRelease(ReadFile(out / "vs.release"), publicHex);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.record.release, 5u);
  EXPECT_EQ(read.record.manifestSha256, Sha256Of(ReadFile(out / "vs.bytes")));
  const auto manifest = ReadManifest(ReadFile(out / "vs.bytes"));
  ASSERT_TRUE(manifest.ok);
  std::string error;
  EXPECT_TRUE(MatchesManifest(read.record, manifest.entries, error)) << error;
  bool plainListed = false;
  for (const auto& f : read.record.files) {
    if (f.path == "config/servers.json") {
      plainListed = true;
      EXPECT_EQ(f.sha256, Sha256Of("{\"a\":1}"));
    }
  }
  EXPECT_TRUE(plainListed);
  ASSERT_EQ(Pack("release " + Root("out") + " --public-key " + publicHex), 0) << output;
  EXPECT_NE(output.find(": release 5, " + std::to_string(manifest.entries.size()) + " files, every one as signed"), std::string::npos) << output;
  // One plain file changed after signing: the check names it.
  WriteFile(out / "config/servers.json", "{\"a\":2}");
  EXPECT_EQ(Pack("release " + Root("out") + " --public-key " + publicHex), 1);
  EXPECT_NE(output.find("config/servers.json is not the file the record lists"), std::string::npos) << output;
  // A root changed by hand gets its record anew, with a higher number.
  ASSERT_EQ(Pack("release " + Root("out") + " --key " + Root("key.pem") + " --release 6"), 0) << output;
  ASSERT_EQ(Pack("release " + Root("out") + " --public-key " + publicHex), 0) << output;
  EXPECT_EQ(ReadSignedRelease(ReadFile(out / "vs.release"), publicHex).record.release, 6u);
  EXPECT_EQ(Pack("content " + src.str() + " -o " + Root("out") + " --key " + Root("key.pem") + " --release 0"), 2);
}

// app_version.txt is read before the release record and names the package apps install: the
// key signs it too, and `release` checks and rewrites that signature with the record.
TEST_F(PackTest, ContentSignsTheAppVersionFileAndReleaseChecksIt) {
  Sources();
  WriteFile(tmp.path() / "game.apk", std::string(1000, 'p'));
  ASSERT_EQ(Pack("keygen -o " + Root("key.pem")), 0) << output;
  const std::string publicHex = output.substr(0, 64);
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("out") + " --key " + Root("key.pem") +
                 " --app-version 2.0 --package " + Root("game.apk")),
            0)
      << output;
  const fs::path out = tmp.path() / "out";
  std::string error;
  EXPECT_TRUE(VerifySignature(publicHex, ReadFile(out / "app_version.txt"), ReadFile(out / "app_version.txt.sig"), error))
      << error;
  // Never an entry of the manifest or the record.
  const auto manifest = ReadManifest(ReadFile(out / "vs.bytes"));
  ASSERT_TRUE(manifest.ok);
  for (const auto& e : manifest.entries) EXPECT_EQ(e.path.find("app_version"), std::string::npos) << e.path;
  ASSERT_EQ(Pack("release " + Root("out") + " --public-key " + publicHex), 0) << output;
  // A forged text under the genuine signature, and no signature at all, are named.
  const std::string genuine = ReadFile(out / "app_version.txt");
  WriteFile(out / "app_version.txt", "9.0|1000|" + std::string(64, 'b'));
  EXPECT_EQ(Pack("release " + Root("out") + " --public-key " + publicHex), 1);
  EXPECT_NE(output.find("app_version.txt.sig: the signature does not match"), std::string::npos) << output;
  fs::remove(out / "app_version.txt.sig");
  EXPECT_EQ(Pack("release " + Root("out") + " --public-key " + publicHex), 1);
  EXPECT_NE(output.find("has no app_version.txt.sig"), std::string::npos) << output;
  // Written anew with the record for a root changed by hand.
  ASSERT_EQ(Pack("release " + Root("out") + " --key " + Root("key.pem") + " --release 2"), 0) << output;
  ASSERT_EQ(Pack("release " + Root("out") + " --public-key " + publicHex), 0) << output;
  EXPECT_TRUE(VerifySignature(publicHex, ReadFile(out / "app_version.txt"), ReadFile(out / "app_version.txt.sig"), error))
      << error;
  EXPECT_NE(ReadFile(out / "app_version.txt"), genuine);
}

TEST_F(PackTest, ContentRefusesSourcesThatCannotBeServedAndForeignOutputFolders) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    const char* errorPart;
  };
  const Case cases[] = {
      {"a version file among the sources", {{"version.txt", "1"}}, "version files"},
      {"two files for one archive", {{"res/a/x.js", "1"}, {"res/a/x.txt", "2"}}, "both be the archive"},
      {"two cases for one archive", {{"res/a/X.js", "1"}, {"res/a/x.js", "2"}}, "both be the archive"},
      {"a file beside a folder archive", {{"res/a/x.js", "1"}, {"res/a/x.qvx/y.js", "2"}}, "both be the archive"},
  };
  int n = 0;
  for (const auto& c : cases) {
    TempDir s;
    for (auto& [path, text] : c.files) WriteFile(s.path() / path, text);
    const std::string out = Root(("case" + std::to_string(++n)).c_str());
    EXPECT_EQ(Pack("content " + s.str() + " -o " + out), 1) << c.name;
    EXPECT_FALSE(fs::exists(out + "/vs.bytes")) << c.name;
    EXPECT_NE(output.find(c.errorPart), std::string::npos) << c.name << ": " << output;
  }
  Sources();
  WriteFile(tmp.path() / "mine/precious.txt", "keep me");
  EXPECT_EQ(Pack("content " + src.str() + " -o " + Root("mine")), 1);
  EXPECT_NE(output.find("refusing"), std::string::npos) << output;
  EXPECT_EQ(ReadFile(tmp.path() / "mine/precious.txt"), "keep me");
  EXPECT_EQ(Pack("content " + src.str()), 2);  // no -o
}

TEST_F(PackTest, ManifestVerbGivesTheContentRootsManifest) {
  Sources();
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("out")), 0) << output;
  ASSERT_EQ(Pack("manifest " + Root("out") + " -o " + Root("vs.bytes")), 0) << output;
  EXPECT_EQ(ReadFile(Root("vs.bytes")), ReadFile(tmp.path() / "out/vs.bytes"));
  // Under res/ only archives can be served.
  WriteFile(tmp.path() / "out/res/loose.txt", "x");
  EXPECT_EQ(Pack("manifest " + Root("out") + " -o " + Root("vs2.bytes")), 1);
  EXPECT_NE(output.find("res/loose.txt"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(Root("vs2.bytes")));
  WriteFile(tmp.path() / "out/res/loose.txt", "");
  fs::remove(tmp.path() / "out/res/loose.txt");
  WriteFile(tmp.path() / "out/res/fake.qvx", "not an archive at all");
  EXPECT_EQ(Pack("manifest " + Root("out") + " -o " + Root("vs2.bytes")), 1);
  EXPECT_NE(output.find("not a .qvx archive"), std::string::npos) << output;
}

TEST_F(PackTest, SignRefusesAFileThatIsNotAPrivateKey) {
  WriteFile(tmp.path() / "data.bin", "data");
  WriteFile(tmp.path() / "bad.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  EXPECT_EQ(Pack("sign " + Root("data.bin") + " --key " + Root("bad.pem")), 1);
  EXPECT_NE(output.find("not an Ed25519 private key"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(Root("data.bin.sig")));
}

}  // namespace

namespace {

TEST_F(PackTest, InspectListsAManifestsEntriesInFileOrder) {
  // Not sorted: inspect shows the file's own order.
  WriteFile(tmp.path() / "vs.bytes", WriteManifest({{"res/z", 0xabcdef01, 5}, {"a.json", 2, 3}}));
  ASSERT_EQ(Pack("inspect " + Root("vs.bytes")), 0) << output;
  EXPECT_NE(output.find("version manifest, 2 entries"), std::string::npos) << output;
  EXPECT_LT(output.find("res/z"), output.find("a.json"));
  EXPECT_NE(output.find("abcdef01\t5\tres/z"), std::string::npos) << output;
  ASSERT_EQ(Pack("inspect " + Root("vs.bytes") + " --json"), 0) << output;
  const auto doc = nlohmann::json::parse(output);
  EXPECT_EQ(doc["type"], "manifest");
  ASSERT_EQ(doc["entries"].size(), 2u);
  EXPECT_EQ(doc["entries"][0]["path"], "res/z");
  EXPECT_EQ(doc["entries"][0]["crcValue"], 0xabcdef01u);
  EXPECT_EQ(doc["entries"][1]["size"], 3);
  // A refused manifest says why.
  WriteFile(tmp.path() / "bad.bytes", WriteManifest({{"res/a", 1, 1}, {"res/a", 2, 2}}));
  EXPECT_EQ(Pack("inspect " + Root("bad.bytes")), 1);
  EXPECT_NE(output.find("twice"), std::string::npos) << output;
}

}  // namespace

namespace {

// Every file below `root` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto& f : fs::recursive_directory_iterator(root))
    if (f.is_regular_file()) files[fs::relative(f.path(), root).generic_string()] = ReadFile(f.path());
  return files;
}

// A refused pack, whatever input it refuses, leaves the previous output exactly as it was.
TEST_F(PackTest, ARefusedPackLeavesTheOutputAsItWas) {
  Sources();
  ASSERT_EQ(Pack("keygen -o " + Root("key.pem")), 0) << output;
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("out") + " --version 5 --key " + Root("key.pem")), 0)
      << output;
  const auto before = Snapshot(tmp.path() / "out");
  ASSERT_TRUE(before.count("vs.bytes.sig"));
  WriteFile(tmp.path() / "notakey.pem", "just text");
  WriteFile(tmp.path() / "game.apk", "package");
  struct Case {
    std::string args;
    int code;
    const char* message;
  };
  const std::string pack = "content " + src.str() + " -o " + Root("out") + " ";
  const Case cases[] = {
      {pack + "--key " + Root("notakey.pem"), 1, "notakey.pem"},
      {pack + "--key " + Root("key.pem.pub"), 1, "key.pem.pub"},  // the public half
      {pack + "--key " + Root("missing.pem"), 1, "cannot read the key"},
      {pack + "--app-version banana", 2, "dotted numbers"},
      {pack + "--package " + Root("game.apk"), 2, "--package needs --app-version"},
      {pack + "--package " + Root("missing.apk") + " --app-version 1.0", 1, "cannot read the package"},
      {pack + "--version 'two words'", 2, "one word"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pack(c.args), c.code) << c.args << "\n" << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.args << "\n" << output;
    EXPECT_EQ(Snapshot(tmp.path() / "out"), before) << c.args;
  }
  // Names a URL cannot carry as they are are refused before anything is written.
  for (const char* name : {"we ird#1.txt", "res/js/a+b.js", "config/half%20.json", "res/ui/été.png", "q?.txt"}) {
    TempDir s;
    WriteFile(s.path() / name, "x");
    WriteFile(s.path() / "fine.txt", "y");
    EXPECT_EQ(Pack("content " + s.str() + " -o " + Root("out")), 1) << name;
    EXPECT_NE(output.find("cannot travel in a URL"), std::string::npos) << name << "\n" << output;
    EXPECT_EQ(Snapshot(tmp.path() / "out"), before) << name;
  }
  // Asset names inside a folder archive never travel in a URL: any name is fine there.
  WriteFile(src.path() / "res/ui/Main.qvx/with space.png", "x");
  EXPECT_EQ(Pack("content " + src.str() + " -o " + Root("out")), 0) << output;
}

TEST_F(PackTest, KeygenKeepsAnExistingKeyUnlessForced) {
  ASSERT_EQ(Pack("keygen -o " + Root("key.pem")), 0) << output;
  const std::string key = ReadFile(Root("key.pem")), pub = ReadFile(Root("key.pem.pub"));
  EXPECT_EQ(Pack("keygen -o " + Root("key.pem")), 1);
  EXPECT_NE(output.find("exists"), std::string::npos) << output;
  EXPECT_NE(output.find("--force"), std::string::npos) << output;
  EXPECT_EQ(ReadFile(Root("key.pem")), key);
  EXPECT_EQ(ReadFile(Root("key.pem.pub")), pub);
  // Only the public half left over is refused too: it may be the one apps hold.
  fs::remove(Root("key.pem"));
  EXPECT_EQ(Pack("keygen -o " + Root("key.pem")), 1) << output;
  EXPECT_FALSE(fs::exists(Root("key.pem")));
  ASSERT_EQ(Pack("keygen -o " + Root("key.pem") + " --force"), 0) << output;
  EXPECT_NE(ReadFile(Root("key.pem.pub")), pub);
}

TEST_F(PackTest, InspectOfAFolderSaysSo) {
  Sources();
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("out")), 0) << output;
  EXPECT_EQ(Pack("inspect " + Root("out")), 1) << output;
  EXPECT_NE(output.find("is a folder"), std::string::npos) << output;
  EXPECT_NE(output.find("vs.bytes"), std::string::npos) << output;
}

// A content root changed by hand (an archive rebuilt, the manifest redone) is a new release:
// the manifest verb writes a new version text beside the manifest, and signs with --key.
TEST_F(PackTest, HandEditsWithArchiveAndManifestGiveANewVersionText) {
  Sources();
  ASSERT_EQ(Pack("keygen -o " + Root("key.pem")), 0) << output;
  const std::string publicHex = output.substr(0, 64);
  ASSERT_EQ(Pack("content " + src.str() + " -o " + Root("out") + " --version 3 --key " + Root("key.pem")), 0)
      << output;
  const fs::path out = tmp.path() / "out";
  WriteFile(tmp.path() / "core/core.js", "console.log('core, by hand');");
  ASSERT_EQ(Pack("archive " + (tmp.path() / "core").string() + " -o " + (out / "res/js/core.qvx").string()), 0)
      << output;
  ASSERT_EQ(Pack("manifest " + out.string() + " -o " + (out / "vs.bytes").string() + " --key " + Root("key.pem")),
            0)
      << output;
  const std::string version = ReadFile(out / "version.txt");
  EXPECT_NE(version, "3");
  EXPECT_EQ(version.size(), 8u) << version;
  std::string error;
  EXPECT_TRUE(VerifySignature(publicHex, ReadFile(out / "vs.bytes"), ReadFile(out / "vs.bytes.sig"), error))
      << error;
  const auto manifest = ReadManifest(ReadFile(out / "vs.bytes"));
  ASSERT_TRUE(manifest.ok);
  const std::string core = ReadFile(out / "res/js/core.qvx");
  const auto header = eng::Archive::ReadHeader(std::vector<uint8_t>(core.begin(), core.end()));
  ASSERT_TRUE(header);
  bool listed = false;
  for (auto& e : manifest.entries) {
    if (e.path != "res/js/core") continue;
    EXPECT_EQ(e.crc, header->crc);
    listed = true;
  }
  EXPECT_TRUE(listed);
  // A signed root is not re-listed without the key: the old signature would no longer match.
  EXPECT_EQ(Pack("manifest " + out.string() + " -o " + (out / "vs.bytes").string() + " --version 4"), 2) << output;
  EXPECT_NE(output.find("--key"), std::string::npos) << output;
  EXPECT_EQ(ReadFile(out / "version.txt"), version);
  // A chosen version text.
  ASSERT_EQ(Pack("manifest " + out.string() + " -o " + (out / "vs.bytes").string() + " --version 4 --key " +
                 Root("key.pem")),
            0)
      << output;
  EXPECT_EQ(ReadFile(out / "version.txt"), "4");
}

}  // namespace

namespace {

TEST_F(PackTest, EveryVerbHasHelpAndTheCommandLineKeepsTheUsualConventions) {
  ASSERT_EQ(Pack("--help"), 0) << output;
  std::vector<std::string> verbs;
  for (size_t at = output.find("Subcommands:"); at != std::string::npos;) {
    at = output.find("\n  ", at);
    if (at == std::string::npos) break;
    at += 3;
    verbs.push_back(output.substr(at, output.find(' ', at) - at));
  }
  EXPECT_GE(verbs.size(), 9u) << output;
  for (const auto& verb : verbs) {
    EXPECT_EQ(Pack(verb + " --help"), 0) << verb << "\n" << output;
    EXPECT_NE(output.find("Usage:"), std::string::npos) << verb;
    EXPECT_NE(output.find(verb), std::string::npos) << verb;
  }
  ASSERT_EQ(Pack("--version"), 0);
  EXPECT_EQ(output, "zarvo-pack 1.0.0\n");
  struct Case {
    std::string args;
    const char* message;
  };
  const Case usage[] = {
      {"", "zarvo-pack"},
      {"frobnicate", "unknown verb frobnicate"},
      {"content", "SRC is required"},
      {"content " + src.str(), "--out is required"},
      {"content " + src.str() + " -o x --no-such-flag", "no-such-flag"},
      {"serve " + src.str() + " --port 70000", "--port"},
      {"serve " + src.str() + " --port=ten", "--port"},
      {"keygen", "--out is required"},
  };
  for (const auto& c : usage) {
    EXPECT_EQ(Pack(c.args), 2) << c.args << "\n" << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.args << "\n" << output;
  }
  // --opt=value, and --json outcomes a script can read.
  Sources();
  ASSERT_EQ(Pack("content " + src.str() + " --out=" + Root("out") + " --version=9 --json"), 0) << output;
  const auto doc = nlohmann::json::parse(output);
  EXPECT_EQ(doc["version"], "9");
  EXPECT_EQ(doc["archives"], 3);
  EXPECT_EQ(doc["signed"], false);
  bool listed = false;
  for (const auto& f : doc["files"]) listed = listed || (f["path"] == "res/js/core.qvx" && f["size"] > 0);
  EXPECT_TRUE(listed) << output;
  ASSERT_EQ(Pack("keygen --out=" + Root("k.pem") + " --json"), 0) << output;
  const auto key = nlohmann::json::parse(output);
  EXPECT_EQ(key["publicKey"].get<std::string>().size(), 64u);
  EXPECT_EQ(key["publicKeyFile"], Root("k.pem") + ".pub");
}

}  // namespace
