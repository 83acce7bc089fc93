// zarvo-pack content: a whole content root from a source tree laid out like the urls.
//
//   SRC/res/...        archives. A folder whose name ends in ".qvx" is one archive holding
//                      every file below it (asset names: their paths inside that folder); any
//                      other file under res/ is an archive of its own holding just that file
//                      (asset name: its file name), named by its path without its last
//                      extension. Archive paths are lower-cased: res/js/Core.js -> res/js/core.qvx.
//   SRC/other files    plain files, copied as they are.
//   OUT/vs.bytes       the manifest over everything above; OUT/version.txt, OUT/app_version.txt;
//                      with --key OUT/vs.bytes.sig, OUT/app_version.txt.sig (the signatures
//                      of those two files) and the signed release record OUT/vs.release
//                      (number --release, default 1); OUT/game.apk with --package.
//   --scripts DIR      a TypeScript project compiled first (pack_scripts.h): its JavaScript
//                      outputs join the sources under res/js/ as if they were files of SRC.
//   --ui DIR           UI package sources (DIR/*.ui.json) compiled into res/ui/<name>.qvx; the
//                      package "bg" also into res/ui/bg/<atlas>.qvx (pack_scripts.h).
// Asset kinds by file name: .png/.jpg/.jpeg textures, .skel skeletons, .ui UI packages, all
// else texts. Files whose names begin with "." are left out. The same sources always give the
// same bytes.
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>

#include <nlohmann/json.hpp>

#include "pack_content.h"
#include "pack_files.h"
#include "pack_manifest_io.h"
#include "pack_release.h"
#include "pack_scripts.h"
#include "platform/engine/archive.h"
#include "verb.h"
#include "manifest/app_version.h"
#include "manifest/signature.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarker = ".zarvo-content";

std::string Lower(std::string s) {
  for (auto& c : s) if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

eng::ArchiveAssetKind KindOf(const std::string& name) {
  const std::string ext = Lower(fs::path(name).extension().string());
  if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") return eng::ArchiveAssetKind::Texture;
  if (ext == ".skel") return eng::ArchiveAssetKind::Skeleton;
  if (ext == ".ui") return eng::ArchiveAssetKind::UiPackage;
  return eng::ArchiveAssetKind::Text;
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < len; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

bool Hidden(const fs::path& rel) {
  for (const auto& part : rel) if (!part.empty() && part.string().front() == '.') return true;
  return false;
}

struct Build {
  std::map<std::string, std::vector<eng::Archive::Input>> archives;  // archive path -> assets
  std::map<std::string, std::string> sourceOf;  // archive -> its one source file; empty for a folder
  std::map<std::string, fs::path> plain;                             // url -> source file
};

// `compiled`: files made from the sources (the scripts' JavaScript), taken as files of `src`.
bool Plan(const fs::path& src, const std::vector<pack::CompiledSource>& compiled, Build& build,
          std::string& error) {
  std::vector<std::pair<fs::path, fs::path>> files;  // (path relative to src, file)
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(src, ec); !ec && it != fs::end(it); it.increment(ec)) {
    if (it->is_regular_file()) files.emplace_back(fs::relative(it->path(), src), it->path());
  }
  if (ec) {
    error = "cannot list " + src.string() + ": " + ec.message();
    return false;
  }
  for (const auto& script : compiled) {
    const fs::path rel(script.rel);
    for (const auto& [existing, file] : files) {
      if (Lower(existing.generic_string()) == Lower(script.rel)) {
        error = existing.generic_string() + " is both a file of the sources and an output of the scripts";
        return false;
      }
    }
    files.emplace_back(rel, script.file);
  }
  std::sort(files.begin(), files.end());
  for (size_t i = 1; i < files.size(); ++i) {
    if (files[i - 1].first == files[i].first) {
      error = files[i].first.generic_string() + " is made twice";
      return false;
    }
  }
  for (const auto& [relPath, file] : files) {
    if (Hidden(relPath)) continue;
    const std::string rel = relPath.generic_string();
    if (pack::IsVersionFile(rel)) {
      error = rel + ": the version files are made by this command, not taken from the sources";
      return false;
    }
    if (rel.find("res/") == std::string::npos) {
      build.plain[rel] = file;
      continue;
    }
    // The first folder whose name ends in ".qvx" makes one archive of everything below it.
    std::string archive, assetName;
    fs::path walked;
    for (auto part = relPath.begin(); part != relPath.end(); ++part) {
      walked /= *part;
      if (std::next(part) != relPath.end() && part->string().ends_with(".qvx")) {
        const std::string folder = walked.generic_string();
        archive = Lower(folder.substr(0, folder.size() - 4));
        assetName = fs::relative(relPath, walked).generic_string();
        break;
      }
    }
    if (archive.empty()) {
      archive = Lower((relPath.parent_path() / relPath.stem()).generic_string());
      assetName = relPath.filename().string();
    }
    std::string bytes;
    if (!pack::ReadWhole(file, bytes)) {
      error = "cannot read " + rel;
      return false;
    }
    const bool single = assetName == relPath.filename().string() &&
                        archive == Lower((relPath.parent_path() / relPath.stem()).generic_string());
    if (const auto seen = build.sourceOf.find(archive); seen != build.sourceOf.end()) {
      if (single || seen->second.empty() == false) {
        error = rel + " and " + (seen->second.empty() ? archive + ".qvx/" : seen->second) +
                " would both be the archive " + archive + ".qvx";
        return false;
      }
    } else {
      build.sourceOf[archive] = single ? rel : std::string();  // empty: a folder archive
    }
    auto& assets = build.archives[archive];
    assets.push_back({assetName, KindOf(assetName), std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  return true;
}

// A name that goes into a URL as it is: the host requests it without escaping, and a CDN or a
// bucket may treat anything else ('#', '?', '%', '+', spaces, non-ASCII letters) as a
// separator, an escape or another name.
bool UrlSafe(const std::string& path) {
  return !path.empty() && std::all_of(path.begin(), path.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~' || c == '/';
  });
}

constexpr const char* kUrlSafeHint = "letters, digits, '-', '_', '.', '~' and '/'";

bool CheckUrls(const Build& build, std::string& error) {
  for (const auto& [archive, assets] : build.archives) {
    if (!UrlSafe(archive)) {
      const auto one = build.sourceOf.find(archive);
      const std::string from = one != build.sourceOf.end() && !one->second.empty() ? one->second : archive + ".qvx";
      error = from + ": the name cannot travel in a URL as it is (use " + kUrlSafeHint + ")";
      return false;
    }
  }
  for (const auto& [url, file] : build.plain) {
    if (!UrlSafe(url)) {
      error = url + ": the name cannot travel in a URL as it is (use " + kUrlSafeHint + ")";
      return false;
    }
  }
  return true;
}

}  // namespace

namespace pack {

bool ReplaceFolder(const fs::path& out, const std::map<std::string, std::string>& files, const char* marker,
                   std::string& error) {
  // Written into a sibling folder first, then swapped in: a failed write leaves OUT as it was.
  std::error_code ec;
  const fs::path target = fs::absolute(out, ec).lexically_normal();
  const fs::path staging = target.string() + ".zarvo-new", old = target.string() + ".zarvo-old";
  fs::remove_all(staging, ec);
  fs::remove_all(old, ec);
  bool ok = pack::WriteWhole(staging / marker, "made by zarvo-pack content\n");
  for (const auto& [path, bytes] : files) ok = ok && pack::WriteWhole(staging / path, bytes);
  if (!ok) {
    fs::remove_all(staging, ec);
    error = "cannot write into " + staging.string();
    return false;
  }
  if (fs::exists(target, ec)) {
    fs::rename(target, old, ec);
    if (ec) {
      fs::remove_all(staging, ec);
      error = "cannot replace " + out.string() + ": " + ec.message();
      return false;
    }
  }
  fs::rename(staging, target, ec);
  if (ec) {
    const std::string why = ec.message();
    std::error_code back;
    fs::rename(old, target, back);
    fs::remove_all(staging, back);
    error = "cannot replace " + out.string() + ": " + why;
    return false;
  }
  fs::remove_all(old, ec);
  return true;
}

}  // namespace pack

namespace pack {

void DefineContentArgs(Options& o, ContentArgs& a, const char* releaseHelp) {
  o.Text("--version", &a.version, "the version text (default: the manifest's checksum)");
  o.Text("--app-version", &a.appVersion, "the app version in app_version.txt (dotted numbers; default 0.0.0)");
  o.Text("--package", &a.package, "the installation package (game.apk); needs --app-version");
  o.Text("--key", &a.key, "the private key that signs the manifest, app_version.txt and the release record (KEY.pem)");
  o.Text("--release", &a.release, releaseHelp);
  o.Text("--scripts", &a.scripts, "a TypeScript project (DIR/tsconfig.json) compiled into res/js/ first");
  o.Text("--types", &a.types, "the host's declarations (zarvo-host --emit-dts FILE) the scripts are checked against");
  o.Text("--tsc", &a.tsc, "npm's TypeScript compiler (typescript/bin/tsc)");
  o.Text("--node", &a.node, "the Node.js program that runs it (default: node on PATH)");
  o.Text("--ui", &a.ui, "UI package sources (DIR/*.ui.json) compiled into res/ui/");
}

int MakeRelease(const char* verb, const ContentArgs& a, PackedRelease& release) {
  const std::string &src = a.src, &key = a.key, &package = a.package, &uiSources = a.ui;
  std::string version = a.version, appVersion = a.appVersion;
  pack::ScriptOptions scripts;
  scripts.project = a.scripts;
  scripts.types = a.types;
  scripts.tsc = a.tsc;
  scripts.node = a.node;
  auto usage = [verb](const std::string& why) {
    std::cerr << "zarvo-pack " << verb << ": " << why << "\n";
    return 2;
  };
  auto fail = [verb](const std::string& why) {
    std::cerr << "zarvo-pack " << verb << ": " << why << "\n";
    return 1;
  };
  if (!version.empty() && !pack::UsableVersionText(version))
    return usage("--version takes one word of printable ASCII (at most 64 characters), not \"" + version + "\"");
  if (!package.empty() && appVersion.empty())
    return usage("--package needs --app-version: the app version the package installs");
  std::string error;
  if (appVersion.empty()) appVersion = "0.0.0";
  if (!Zarvo::ParseAppVersionFile(appVersion, error))
    return usage("--app-version takes dotted numbers such as 1.2.0, not \"" + appVersion + "\"");
  if (scripts.project.empty() && (!scripts.types.empty() || !scripts.tsc.empty()))
    return usage("--types and --tsc go with --scripts DIR");
  uint64_t releaseNumber = 1;
  if (!a.release.empty() && !pack::ParseReleaseNumber(a.release, releaseNumber))
    return usage("--release takes a whole number of at least 1, not \"" + a.release + "\"");
  std::error_code ec;
  if (!fs::is_directory(src, ec)) return fail(src + " is not a folder");
  std::string privatePem, packageBytes;
  if (!key.empty()) {
    if (!pack::ReadWhole(key, privatePem)) return fail("cannot read the key " + key);
    std::string probe;
    if (!Zarvo::SignBytes(privatePem, "zarvo-pack key check", probe, error)) return fail(key + ": " + error);
  }
  if (!package.empty() && !pack::ReadWhole(package, packageBytes)) return fail("cannot read the package " + package);
  pack::ScratchDir scratch;
  std::vector<pack::CompiledSource> compiled;
  if (!scripts.project.empty() && !pack::CompileScripts(scripts, scratch, compiled, error, &release.sourceMaps)) {
    if (scripts.types.empty() && error.find("TS2304") != std::string::npos)
      error += "\nhint: the host's globals (host, require, console, timers) are declared by "
               "`zarvo-host --emit-dts zarvo.d.ts`; pass that file as --types zarvo.d.ts";
    return fail(error);
  }
  release.compiledScripts = compiled.size();
  if (!uiSources.empty() && !pack::CompileUiSources(uiSources, scratch, compiled, error)) return fail(error);
  Build build;
  if (!Plan(src, compiled, build, error) || !CheckUrls(build, error)) return fail(error);

  for (const auto& [archive, assets] : build.archives) {
    const auto bytes = eng::Archive::Write(assets);
    release.files[archive + ".qvx"] = std::string(bytes.begin(), bytes.end());
  }
  for (const auto& [url, file] : build.plain) {
    if (!pack::ReadWhole(file, release.files[url])) return fail("cannot read " + file.string());
  }
  std::vector<Zarvo::ManifestEntry> entries;
  if (!pack::EntriesOf(release.files, entries, error)) return fail(error);
  const std::string manifest = Zarvo::WriteManifest(entries);
  release.version = version.empty() ? pack::ManifestVersion(manifest) : version;
  std::string appLine = appVersion;
  if (!packageBytes.empty()) {
    appLine += "|" + std::to_string(packageBytes.size()) + "|" + Sha256Hex(packageBytes);
    release.files["game.apk"] = packageBytes;
  }
  release.files["vs.bytes"] = manifest;
  release.files["version.txt"] = release.version;
  release.files["app_version.txt"] = appLine;
  if (!privatePem.empty()) {
    // The manifest's and app_version.txt's signatures, and the signed release record: the
    // SHA-256 and size of every file, and the release number.
    if (!pack::SignRelease(release.files, privatePem, releaseNumber, error)) return fail(key + ": " + error);
    release.signedManifest = true;
    release.releaseNumber = releaseNumber;
  }
  release.archives = build.archives.size();
  release.plainFiles = build.plain.size();
  return 0;
}

}  // namespace pack

namespace {

struct {
  pack::ContentArgs content;
  std::string out;
  bool json = false;
} a;

void DefineContent(pack::Options& o) {
  o.Positional("SRC", &a.content.src, "the source tree, laid out like the urls");
  o.Text("-o,--out", &a.out, "the content root to write (replaced; only a folder this command made)", true);
  pack::DefineContentArgs(o, a.content, "the release number in the signed release record (1 or more; default 1)");
  o.Flag("--json", &a.json, "print the outcome as JSON");
}

int RunContent() {
  const std::string& out = a.out;
  // OUT is replaced, so only a folder this command made (or an empty one) is accepted.
  std::error_code ec;
  if (fs::exists(out, ec)) {
    if (!fs::is_directory(out, ec) ||
        (!fs::is_empty(out, ec) && !fs::exists(fs::path(out) / kMarker, ec))) {
      std::cerr << "zarvo-pack content: " << out << " exists and was not made by zarvo-pack content; refusing to "
                << "empty it\n";
      return 1;
    }
  }
  // Every input is checked, and the whole release made, before anything is written: a failed
  // pack leaves OUT as it was.
  pack::PackedRelease release;
  if (const int rc = pack::MakeRelease("content", a.content, release)) return rc;
  std::string error;
  auto files = release.files;
  for (const auto& [rel, map] : release.sourceMaps) files[std::string(pack::kSourceMapFolder) + "/" + rel] = map;
  if (!pack::ReplaceFolder(out, files, kMarker, error)) {
    std::cerr << "zarvo-pack content: " << error << "\n";
    return 1;
  }
  if (a.json) {
    nlohmann::ordered_json doc;
    doc["out"] = out;
    doc["version"] = release.version;
    doc["archives"] = release.archives;
    doc["plainFiles"] = release.plainFiles;
    doc["signed"] = release.signedManifest;
    doc["compiledScripts"] = release.compiledScripts;
    doc["files"] = nlohmann::ordered_json::array();
    for (const auto& [path, bytes] : release.files) doc["files"].push_back({{"path", path}, {"size", bytes.size()}});
    std::cout << doc.dump(2) << "\n";
    return 0;
  }
  std::cout << out << ": version " << release.version << ", " << release.archives << " archives, "
            << release.plainFiles << " plain files" << (release.signedManifest ? ", signed" : "");
  if (release.compiledScripts) std::cout << ", " << release.compiledScripts << " compiled scripts";
  if (!a.content.ui.empty()) std::cout << ", UI packages from " << a.content.ui;
  std::cout << "\n";
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(content, "make a whole content root (archives, plain files, manifest, version files)",
                DefineContent, RunContent);
