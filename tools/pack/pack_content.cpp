// zarvo-pack content: a whole content root from a source tree laid out like the urls.
//
//   SRC/res/...        archives. A folder whose name ends in ".qvx" is one archive holding
//                      every file below it (asset names: their paths inside that folder); any
//                      other file under res/ is an archive of its own holding just that file
//                      (asset name: its file name), named by its path without its last
//                      extension. Archive paths are lower-cased: res/js/Core.js -> res/js/core.qvx.
//   SRC/other files    plain files, copied as they are.
//   OUT/vs.bytes       the manifest over everything above; OUT/version.txt, OUT/app_version.txt;
//                      OUT/vs.bytes.sig and the signed release record OUT/vs.release
//                      (number --release, default 1) with --key; OUT/game.apk with --package.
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

#include "pack_files.h"
#include "pack_manifest_io.h"
#include "pack_release.h"
#include "pack_scripts.h"
#include "platform/engine/archive.h"
#include "verb.h"
#include "version/signature.h"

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

int RunContent(const std::vector<std::string>& args) {
  std::string src, out, version, appVersion = "0.0.0", key, package, release = "1";
  pack::ScriptOptions scripts;
  std::string uiSources;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "-o" && hasValue) out = args[++i];
    else if (args[i] == "--version" && hasValue) version = args[++i];
    else if (args[i] == "--app-version" && hasValue) appVersion = args[++i];
    else if (args[i] == "--key" && hasValue) key = args[++i];
    else if (args[i] == "--package" && hasValue) package = args[++i];
    else if (args[i] == "--release" && hasValue) release = args[++i];
    else if (args[i] == "--scripts" && hasValue) scripts.project = args[++i];
    else if (args[i] == "--types" && hasValue) scripts.types = args[++i];
    else if (args[i] == "--tsc" && hasValue) scripts.tsc = args[++i];
    else if (args[i] == "--node" && hasValue) scripts.node = args[++i];
    else if (args[i] == "--ui" && hasValue) uiSources = args[++i];
    else if (src.empty() && args[i].rfind("-", 0) != 0) src = args[i];
    else {
      std::cerr << "zarvo-pack content: unexpected argument " << args[i] << "\n";
      return 2;
    }
  }
  if (src.empty() || out.empty()) {
    std::cerr << "zarvo-pack content: SRC and -o OUT are required\n";
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(src, ec)) {
    std::cerr << "zarvo-pack content: " << src << " is not a folder\n";
    return 1;
  }
  // OUT is emptied first, so only a folder this command made (or an empty one) is accepted.
  if (fs::exists(out, ec)) {
    if (!fs::is_directory(out, ec) ||
        (!fs::is_empty(out, ec) && !fs::exists(fs::path(out) / kMarker, ec))) {
      std::cerr << "zarvo-pack content: " << out
                << " exists and was not made by zarvo-pack content; refusing to empty it\n";
      return 1;
    }
  }
  if (scripts.project.empty() && (!scripts.types.empty() || !scripts.tsc.empty())) {
    std::cerr << "zarvo-pack content: --types and --tsc go with --scripts DIR\n";
    return 2;
  }
  uint64_t releaseNumber = 0;
  if (!pack::ParseReleaseNumber(release, releaseNumber)) {
    std::cerr << "zarvo-pack content: --release takes a whole number of at least 1\n";
    return 2;
  }
  std::string error;
  // The scripts compile before anything is written: a type error leaves OUT as it was.
  pack::ScratchDir scratch;
  std::vector<pack::CompiledSource> compiled;
  if (!scripts.project.empty() && !pack::CompileScripts(scripts, scratch, compiled, error)) {
    std::cerr << "zarvo-pack content: " << error << "\n";
    return 1;
  }
  const size_t scriptCount = compiled.size();
  if (!uiSources.empty() && !pack::CompileUiSources(uiSources, scratch, compiled, error)) {
    std::cerr << "zarvo-pack content: " << error << "\n";
    return 1;
  }
  Build build;
  if (!Plan(src, compiled, build, error)) {
    std::cerr << "zarvo-pack content: " << error << "\n";
    return 1;
  }
  std::string privatePem, packageBytes;
  if (!key.empty() && !pack::ReadWhole(key, privatePem)) {
    std::cerr << "zarvo-pack content: cannot read the key " << key << "\n";
    return 1;
  }
  if (!package.empty() && !pack::ReadWhole(package, packageBytes)) {
    std::cerr << "zarvo-pack content: cannot read the package " << package << "\n";
    return 1;
  }

  fs::remove_all(out, ec);
  fs::create_directories(out, ec);
  const fs::path root(out);
  bool ok = pack::WriteWhole(root / kMarker, "made by zarvo-pack content\n");
  for (const auto& [archive, assets] : build.archives) {
    const auto bytes = eng::Archive::Write(assets);
    ok = ok && pack::WriteWhole(root / (archive + ".qvx"), std::string(bytes.begin(), bytes.end()));
  }
  for (const auto& [url, file] : build.plain) {
    std::string bytes;
    ok = ok && pack::ReadWhole(file, bytes) && pack::WriteWhole(root / url, bytes);
  }
  if (!ok) {
    std::cerr << "zarvo-pack content: cannot write into " << out << "\n";
    return 1;
  }
  std::vector<Zarvo::ManifestEntry> entries;
  if (!pack::CollectEntries(root, entries, error)) {
    std::cerr << "zarvo-pack content: " << error << "\n";
    return 1;
  }
  const std::string manifest = Zarvo::WriteManifest(entries);
  if (version.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x",
                  unsigned(crc32(0L, reinterpret_cast<const Bytef*>(manifest.data()), uInt(manifest.size()))));
    version = hex;
  }
  std::string appLine = appVersion;
  if (!packageBytes.empty()) {
    appLine += "|" + std::to_string(packageBytes.size()) + "|" + Sha256Hex(packageBytes);
    ok = ok && pack::WriteWhole(root / "game.apk", packageBytes);
  }
  ok = ok && pack::WriteWhole(root / "vs.bytes", manifest) &&
       pack::WriteWhole(root / "version.txt", version) &&
       pack::WriteWhole(root / "app_version.txt", appLine);
  if (!privatePem.empty()) {
    std::string signature;
    if (!Zarvo::SignBytes(privatePem, manifest, signature, error)) {
      std::cerr << "zarvo-pack content: " << key << ": " << error << "\n";
      return 1;
    }
    ok = ok && pack::WriteWhole(root / "vs.bytes.sig", signature);
    // The signed release record: the SHA-256 of every file, and the release number.
    if (ok && !pack::WriteRelease(root, entries, manifest, privatePem, releaseNumber, error)) {
      std::cerr << "zarvo-pack content: " << error << "\n";
      return 1;
    }
  }
  if (!ok) {
    std::cerr << "zarvo-pack content: cannot write into " << out << "\n";
    return 1;
  }
  std::cout << out << ": version " << version << ", " << build.archives.size() << " archives, "
            << build.plain.size() << " plain files" << (privatePem.empty() ? "" : ", signed");
  if (scriptCount) std::cout << ", " << scriptCount << " compiled scripts";
  if (!uiSources.empty()) std::cout << ", UI packages from " << uiSources;
  std::cout << "\n";
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(content,
                "content SRC -o OUT [--version TEXT] [--app-version TEXT] [--package FILE] [--key KEY.pem [--release N]]\n"
                "          [--scripts DIR [--types FILE.d.ts] [--tsc FILE] [--node FILE]] [--ui DIR]",
                "a whole content root: archives for res/, plain files, vs.bytes, version.txt, "
                "app_version.txt, and vs.bytes.sig and the signed release record vs.release (number N, default 1) with a key; --scripts compiles a TypeScript "
                "project (strict, against --types) into res/js/ first; --ui compiles DIR/*.ui.json into res/ui/",
                RunContent);
