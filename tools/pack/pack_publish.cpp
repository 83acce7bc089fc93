// zarvo-pack publish SRC --to ORIGIN: packs SRC as `content` does, shows the plan against the
// release the origin serves (files added, changed, removed; the bytes a player on that release
// downloads at most) and, unless --dry-run, uploads in the order apps need:
//   1. every content file into the history's objects, then the release's record;
//   2. the archives and plain files at their urls (and game.apk);
//   3. vs.release and vs.bytes.sig, then vs.bytes; app_version.txt.sig, then app_version.txt;
//   4. version.txt last: apps start an update only when it changes;
//   5. with --keep N, the records beyond the newest N go, with the objects and the files at the
//      root that no kept release lists.
// A kill at any step leaves version.txt naming a release whose files are all at the origin (the
// old one until step 4, the new one after it), and running the same publish again finishes it.
//
// zarvo-pack rollback --to ORIGIN [VERSION] puts a kept release back (by default the one before
// the current) the same way, from the objects, under a new version text ("<its version>-r<N>")
// so that every app, whichever release it holds, moves to it. A signed release goes back signed
// again (--key) as a new signed release above the highest published: hosts refuse a lower
// number than the one they hold, so its kept record can never be put back as it is.
//
// Signed release numbers: publish takes the next one above the highest the origin has published
// (its root's vs.release and every kept record's) unless --release names one, which must be above
// it; the newest release published again keeps its own (a publish cut short is finished).
//
// The origin is a folder, or a remote of rclone ("REMOTE:PATH"; pack_origin.h).
#include <openssl/evp.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "pack_content.h"
#include "pack_files.h"
#include "pack_manifest_io.h"
#include "pack_origin.h"
#include "pack_release.h"
#include "verb.h"
#include "manifest/manifest.h"
#include "manifest/release_record.h"
#include "manifest/signature.h"

namespace {

using Json = nlohmann::ordered_json;
using pack::Origin;
using pack::KeptRelease;

// Crash tests arm one step through the environment: "<step>" (its first time) or "<step>@<n>"
// (its n-th time); the process then kills itself there as a machine that dies would stop it.
void CrashPoint(const char* step) {
#ifdef ZARVO_CRASH_POINTS
  static const char* armed = std::getenv("ZARVO_PACK_CRASH_POINT");
  if (!armed || !*armed) return;
  static std::map<std::string, int> seen;
  std::string want = armed;
  int nth = 1;
  if (const auto at = want.find('@'); at != std::string::npos) {
    nth = std::atoi(want.c_str() + at + 1);
    want.resize(at);
  }
  if (want == step && ++seen[want] == nth) ::raise(SIGKILL);
#else
  (void)step;
#endif
}

std::string Sha16(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < 8; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

bool IsContent(const std::string& path) { return !pack::IsVersionFile(path) && !path.empty() && path[0] != '.'; }

std::string FileOf(const Zarvo::ManifestEntry& e) {
  return e.path.find("res/") != std::string::npos ? e.path + ".qvx" : e.path;
}

// The release the origin's root serves now.
struct Current {
  bool any = false;           // a manifest is there
  int number = 0;             // its record, or 0 when the history has none
  std::string version, manifest;
  std::map<std::string, Zarvo::ManifestEntry> files;  // by file path
};

bool ReadCurrent(Origin& origin, const std::vector<KeptRelease>& records, Current& current, std::string& error) {
  if (!origin.Read("vs.bytes", current.manifest)) return true;
  origin.Read("version.txt", current.version);
  const auto manifest = Zarvo::ReadManifest(current.manifest);
  if (!manifest.ok) {
    error = origin.name() + "/vs.bytes is not a version manifest: " + manifest.error;
    return false;
  }
  current.any = true;
  for (const auto& e : manifest.entries) current.files[FileOf(e)] = e;
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    std::string stored;
    if (r->version == current.version && origin.Read(r->folder + "/vs.bytes", stored) && stored == current.manifest) {
      current.number = r->number;
      break;
    }
  }
  return true;
}

struct Change {
  std::string path;
  uint64_t size = 0;
};

struct Plan {
  std::vector<Change> added, changed, removed;
  uint64_t downloadBytes = 0;
};

int Fail(const char* verb, const std::string& why, int code = 1) {
  std::cerr << "zarvo-pack " << verb << ": " << why << "\n";
  return code;
}

std::string RecordFolder(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d", number);
  return std::string(pack::kHistoryFolder) + "/" + name;
}

struct UploadOptions {
  bool dryRun = false, json = false;
  int keep = 0;  // 0: prune nothing
  int rollbackOf = 0;
};

// Plans, and unless a dry run uploads, `release` as record `number` over `current`.
int Upload(const char* verb, Origin& origin, const pack::PackedRelease& release, int number,
           const std::vector<KeptRelease>& records, const Current& current, const UploadOptions& options) {
  std::string error;
  // The release's content files with their manifest entries.
  std::map<std::string, Zarvo::ManifestEntry> files;
  for (const auto& [path, bytes] : release.files) {
    if (!IsContent(path)) continue;
    Zarvo::ManifestEntry e;
    if (!pack::EntryOf(path, bytes, e, error)) return Fail(verb, error);
    files[path] = e;
  }
  Plan plan;
  for (const auto& [path, e] : files) {
    const auto old = current.files.find(path);
    if (old == current.files.end()) plan.added.push_back({path, e.size});
    else if (old->second.crc != e.crc || old->second.size != e.size) plan.changed.push_back({path, e.size});
    else continue;
    plan.downloadBytes += e.size;
  }
  for (const auto& [path, e] : current.files)
    if (!files.count(path)) plan.removed.push_back({path, e.size});

  Json doc;
  doc["origin"] = origin.name();
  doc["dryRun"] = options.dryRun;
  doc["previous"] = current.any ? Json{{"number", current.number}, {"version", current.version}} : Json(nullptr);
  doc["release"] = {{"number", number}, {"version", release.version}};
  doc["release"]["signedRelease"] = release.releaseNumber ? Json(release.releaseNumber) : Json(nullptr);
  if (options.rollbackOf) doc["rollbackOf"] = options.rollbackOf;
  for (const char* kind : {"added", "changed", "removed"}) {
    const auto& list = std::string(kind) == "added" ? plan.added : std::string(kind) == "changed" ? plan.changed : plan.removed;
    doc[kind] = Json::array();
    for (const auto& c : list) doc[kind].push_back({{"path", c.path}, {"size", c.size}});
  }
  doc["downloadBytes"] = plan.downloadBytes;
  if (!options.json) {
    std::cout << origin.name() << ": release " << number << " (version " << release.version;
    if (release.releaseNumber) std::cout << ", signed release " << release.releaseNumber;
    std::cout << ")";
    if (current.any)
      std::cout << " over " << (current.number ? "release " + std::to_string(current.number) : std::string("a release"))
                << " (version " << current.version << ")";
    std::cout << "\n";
    for (const auto& c : plan.added) std::cout << "  added    " << c.path << " (" << c.size << " bytes)\n";
    for (const auto& c : plan.changed) std::cout << "  changed  " << c.path << " (" << c.size << " bytes)\n";
    for (const auto& c : plan.removed) std::cout << "  removed  " << c.path << "\n";
    if (current.any)
      std::cout << "  a player on version " << current.version << " downloads at most " << plan.downloadBytes
                << " bytes (" << plan.added.size() + plan.changed.size() << " files)\n";
  }
  if (options.dryRun) {
    if (options.json) std::cout << doc.dump(2) << "\n";
    else std::cout << "dry run: nothing uploaded\n";
    return 0;
  }

  Json uploaded = Json::array();
  // Only what differs is written: a publish run again after a kill skips what is there.
  auto same = [&](const std::string& path, const std::string& bytes) {
    std::string there;
    return origin.Read(path, there) && there == bytes;
  };
  auto put = [&](const std::string& path, const std::string& bytes, const char* step) {
    if (same(path, bytes)) return true;
    if (!origin.Write(path, bytes, error)) return false;
    uploaded.push_back(path);
    CrashPoint(step);
    return true;
  };
  // 1. The objects and the record: what a rollback or a resumed publish needs.
  std::vector<std::string> listed;
  if (!origin.List(std::string(pack::kHistoryFolder) + "/objects", listed, error)) return Fail(verb, error);
  const std::set<std::string> objects(listed.begin(), listed.end());
  Json record;
  record["number"] = number;
  record["version"] = release.version;
  record["published"] = UtcNow();
  if (options.rollbackOf) record["rollbackOf"] = options.rollbackOf;
  record["files"] = Json::array();
  for (const auto& [path, e] : files) {
    const std::string& bytes = release.files.at(path);
    const std::string object = std::string(pack::kHistoryFolder) + "/objects/" + path + "." + Sha16(bytes);
    if (!objects.count(object) && !put(object, bytes, "object")) return Fail(verb, error);
    record["files"].push_back({{"path", path}, {"size", e.size}, {"crc", e.crc}, {"object", object}});
  }
  const std::string folder = RecordFolder(number);
  record["versionFiles"] = Json::array();
  for (const auto& [path, bytes] : release.files) {
    if (IsContent(path)) continue;
    if (!put(folder + "/" + path, bytes, "record")) return Fail(verb, error);
    record["versionFiles"].push_back(path);
  }
  for (const auto& [rel, map] : release.sourceMaps) {
    if (!put(folder + "/" + pack::kSourceMapFolder + "/" + rel, map, "record")) return Fail(verb, error);
  }
  // The record is whole once release.json is there; one already written (by an interrupted run)
  // keeps its time.
  const auto kept = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.number == number; });
  std::string there;
  if (kept != records.end() && origin.Read(folder + "/release.json", there)) {
    const auto old = nlohmann::json::parse(there, nullptr, false);
    if (old.is_object() && old.contains("published")) record["published"] = old["published"];
  }
  if (!put(folder + "/release.json", record.dump(2) + "\n", "record")) return Fail(verb, error);

  // 2. The files at their urls.
  for (const auto& [path, e] : files) {
    const std::string& bytes = release.files.at(path);
    if (!put(path, bytes, "file")) return Fail(verb, error);
  }
  if (const auto apk = release.files.find("game.apk"); apk != release.files.end()) {
    if (!put("game.apk", apk->second, "file")) return Fail(verb, error);
  }
  // 3. The signed release record and the signature before the manifest they sign; an unsigned
  // release takes away the old ones.
  if (const auto rec = release.files.find("vs.release"); rec != release.files.end()) {
    if (!put("vs.release", rec->second, "release-record")) return Fail(verb, error);
  } else {
    std::string old;
    if (origin.Read("vs.release", old) && !origin.Remove("vs.release", error)) return Fail(verb, error);
  }
  if (const auto sig = release.files.find("vs.bytes.sig"); sig != release.files.end()) {
    if (!put("vs.bytes.sig", sig->second, "signature")) return Fail(verb, error);
  } else {
    std::string old;
    if (origin.Read("vs.bytes.sig", old) && !origin.Remove("vs.bytes.sig", error)) return Fail(verb, error);
  }
  if (!put("vs.bytes", release.files.at("vs.bytes"), "manifest")) return Fail(verb, error);
  // app_version.txt's signature before the text it signs (a host that meets the new signature
  // with the old text offers no package this start, and never an unsigned one).
  if (const auto sig = release.files.find("app_version.txt.sig"); sig != release.files.end()) {
    if (!put("app_version.txt.sig", sig->second, "app-version-signature")) return Fail(verb, error);
  } else {
    std::string old;
    if (origin.Read("app_version.txt.sig", old) && !origin.Remove("app_version.txt.sig", error))
      return Fail(verb, error);
  }
  if (!put("app_version.txt", release.files.at("app_version.txt"), "app-version")) return Fail(verb, error);
  // 4. The version text last.
  if (!put("version.txt", release.version, "version")) return Fail(verb, error);

  // 5. Pruning: the newest `keep` records stay (the new one among them).
  Json pruned = Json::array();
  if (options.keep > 0) {
    std::vector<KeptRelease> all = records;
    all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& r) { return r.number == number; }), all.end());
    KeptRelease self;
    self.number = number;
    self.folder = folder;
    for (const auto& f : record["files"]) self.files.push_back({f["path"], f["object"], 0, 0});
    all.push_back(self);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    const size_t drop = all.size() > size_t(options.keep) ? all.size() - size_t(options.keep) : 0;
    std::set<std::string> keptPaths, keptObjects, droppedPaths;
    for (size_t i = 0; i < all.size(); ++i) {
      for (const auto& f : all[i].files) {
        if (i < drop) droppedPaths.insert(f.path);
        else keptPaths.insert(f.path), keptObjects.insert(f.object);
      }
    }
    auto remove = [&](const std::string& path) {
      if (!origin.Remove(path, error)) return false;
      pruned.push_back(path);
      CrashPoint("prune");
      return true;
    };
    // Files at the root that only dropped releases listed (files this tool never published stay).
    for (const auto& path : droppedPaths) {
      std::string there;
      if (!keptPaths.count(path) && origin.Read(path, there) && !remove(path)) return Fail(verb, error);
    }
    for (const auto& object : objects)
      if (!keptObjects.count(object) && !remove(object)) return Fail(verb, error);
    // The records last, each by its release.json first (a record without it is no record), then
    // what is left of records without one (a pruning cut short).
    for (size_t i = 0; i < drop; ++i)
      if (!remove(all[i].folder + "/release.json")) return Fail(verb, error);
    std::set<std::string> keptFolders;
    for (size_t i = drop; i < all.size(); ++i) keptFolders.insert(all[i].folder);
    std::vector<std::string> history;
    if (!origin.List(pack::kHistoryFolder, history, error)) return Fail(verb, error);
    const std::string objectsFolder = std::string(pack::kHistoryFolder) + "/objects/";
    for (const auto& path : history) {
      if (path.starts_with(objectsFolder)) continue;
      // .zarvo-releases/NNNNNN/...: the record folder is the first two parts.
      const size_t second = path.find('/', std::string(pack::kHistoryFolder).size() + 1);
      const std::string owner = path.substr(0, second);
      if (!keptFolders.count(owner) && !remove(path)) return Fail(verb, error);
    }
  }
  doc["uploaded"] = uploaded;
  doc["pruned"] = pruned;
  if (options.json) {
    std::cout << doc.dump(2) << "\n";
  } else if (uploaded.empty() && pruned.empty()) {
    std::cout << origin.name() << ": already serves version " << release.version << "; nothing to publish\n";
  } else {
    std::cout << "published release " << number << ": " << uploaded.size() << " files uploaded, version.txt is "
              << release.version;
    if (!pruned.empty()) std::cout << "; " << pruned.size() << " files pruned";
    std::cout << "\n";
  }
  return 0;
}

int NextNumber(const std::vector<KeptRelease>& records) { return records.empty() ? 1 : records.back().number + 1; }

// The signed release number a kept record was published with; 0 when it was unsigned.
uint64_t SignedNumberOf(Origin& origin, const KeptRelease& kept) {
  if (std::find(kept.versionFiles.begin(), kept.versionFiles.end(), "vs.release") == kept.versionFiles.end()) return 0;
  std::string text;
  return origin.Read(kept.folder + "/vs.release", text) ? pack::ReleaseNumberOf(text) : 0;
}

// The highest signed release number this origin has served: hosts that took it refuse any lower
// one, and an equal one is not newer. The record at the root and every kept one count (a
// publish cut short after its record went up has served it).
uint64_t HighestSignedNumber(Origin& origin, const std::vector<KeptRelease>& records) {
  uint64_t highest = 0;
  std::string text;
  if (origin.Read("vs.release", text)) highest = pack::ReleaseNumberOf(text);
  for (const auto& kept : records) highest = std::max(highest, SignedNumberOf(origin, kept));
  return highest;
}

// Signs `release` anew as signed release `number` with the key file `keyFile`.
bool Resign(pack::PackedRelease& release, const std::string& keyFile, uint64_t number, std::string& error) {
  std::string pem;
  if (!pack::ReadWhole(keyFile, pem)) {
    error = "cannot read the key " + keyFile;
    return false;
  }
  if (!pack::SignRelease(release.files, pem, number, error)) {
    error = keyFile + ": " + error;
    return false;
  }
  release.signedManifest = true;
  release.releaseNumber = number;
  return true;
}

// "REMOTE:PATH" (a colon before any slash) is a remote of rclone; anything else a folder.
std::unique_ptr<Origin> Open(const std::string& to, std::string& error) {
  const size_t colon = to.find(':');
  if (colon != std::string::npos && colon > 0 && (to.find('/') == std::string::npos || to.find('/') > colon))
    return pack::OpenRcloneOrigin(to, error);
  return pack::OpenFolderOrigin(to, error);
}

// ---- publish

struct {
  pack::ContentArgs content;
  std::string to;
  bool dryRun = false, json = false;
  int keep = 10;
} p;

void DefinePublish(pack::Options& o) {
  o.Positional("SRC", &p.content.src, "the source tree, laid out like the urls");
  o.Text("--to", &p.to, "the origin: the folder a CDN pulls from (a web server's root, a mounted bucket), or a "
         "remote of rclone (REMOTE:PATH)", true);
  pack::DefineContentArgs(o, p.content,
                          "the release number in the signed release record (default: one above the highest the "
                          "origin has published; a given one must be above it)");
  o.Flag("--dry-run", &p.dryRun, "show the plan and stop");
  o.Number("--keep", &p.keep, "releases kept in the origin's history (default 10; 0 keeps all)", 0, 100000);
  o.Flag("--json", &p.json, "print the plan and the outcome as JSON");
}

int RunPublish() {
  pack::PackedRelease release;
  if (const int rc = pack::MakeRelease("publish", p.content, release)) return rc;
  std::string error;
  auto origin = Open(p.to, error);
  if (!origin) return Fail("publish", error);
  std::vector<KeptRelease> records;
  Current current;
  if (!pack::ReadHistory(*origin, records, error) || !ReadCurrent(*origin, records, current, error))
    return Fail("publish", error);
  const std::string& manifest = release.files.at("vs.bytes");
  // A version text apps already hold with other content would never reach them.
  int number = NextNumber(records);
  const KeptRelease* resumed = nullptr;
  for (const auto& r : records) {
    if (r.version != release.version) continue;
    std::string stored;
    if (!origin->Read(r.folder + "/vs.bytes", stored) || stored != manifest) {
      return Fail("publish", "version " + release.version + " is release " + std::to_string(r.number) +
                                 "'s with other content: apps that hold it would not update; give another --version",
                  2);
    }
    // The newest release again: an interrupted publish is finished, or there is nothing to do.
    // An older one again (after a rollback) is published anew, above the rollback.
    if (&r == &records.back()) {
      number = r.number;
      resumed = &r;
    }
  }
  if (current.any && current.version == release.version && current.manifest != manifest && number == NextNumber(records))
    return Fail("publish", "version " + release.version + " is the origin's now, with other content: apps would "
                           "not update; give another --version", 2);
  // The signed release number: hosts refuse a lower one than they hold, and an equal one is not
  // newer, so a new release goes above the highest the origin has published; the newest again
  // keeps its own.
  if (release.signedManifest) {
    const uint64_t highest = HighestSignedNumber(*origin, records);
    const uint64_t kept = resumed ? SignedNumberOf(*origin, *resumed) : 0;
    uint64_t signedNumber = kept ? kept : highest + 1;
    if (!p.content.release.empty()) {
      uint64_t given = 0;
      pack::ParseReleaseNumber(p.content.release, given);  // checked by MakeRelease
      if (kept && given != kept)
        return Fail("publish", "version " + release.version + " is release " + std::to_string(resumed->number) +
                                   ", published as signed release " + std::to_string(kept) + ", not " +
                                   p.content.release + "; leave --release out to finish it",
                    2);
      if (!kept && given <= highest)
        return Fail("publish", "--release " + p.content.release + " is not above signed release " +
                                   std::to_string(highest) + ", the highest " + origin->name() +
                                   " has published: hosts that hold it would refuse it or take it as no news; give "
                                   "a higher number or leave --release out",
                    2);
      signedNumber = given;
    }
    if (signedNumber != release.releaseNumber && !Resign(release, p.content.key, signedNumber, error))
      return Fail("publish", error);
  }
  UploadOptions options;
  options.dryRun = p.dryRun;
  options.json = p.json;
  options.keep = p.keep;
  return Upload("publish", *origin, release, number, records, current, options);
}

// ---- rollback

struct {
  std::string to, version, key;
  bool dryRun = false, json = false;
  int keep = 0;
} r;

void DefineRollback(pack::Options& o) {
  o.Positional("VERSION", &r.version, "the kept release to put back, by its version text (default: the one before "
                                      "the current)", false);
  o.Text("--to", &r.to, "the origin (a folder, or REMOTE:PATH of rclone)", true);
  o.Text("--key", &r.key, "the private key (KEY.pem) that signs the origin's releases: needed for a signed origin, "
         "since the release put back is signed again as a new release, above the highest published");
  o.Flag("--dry-run", &r.dryRun, "show the plan and stop");
  o.Number("--keep", &r.keep, "prune the history to this many releases afterwards (default 0: keep all)", 0, 100000);
  o.Flag("--json", &r.json, "print the plan and the outcome as JSON");
}

int RunRollback() {
  std::string error;
  auto origin = Open(r.to, error);
  if (!origin) return Fail("rollback", error);
  std::vector<KeptRelease> records;
  Current current;
  if (!pack::ReadHistory(*origin, records, error) || !ReadCurrent(*origin, records, current, error))
    return Fail("rollback", error);
  if (records.empty()) return Fail("rollback", origin->name() + " keeps no release history (zarvo-pack publish makes it)");
  const KeptRelease* target = nullptr;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    std::string stored;
    origin->Read(it->folder + "/vs.bytes", stored);
    if (!r.version.empty()) {
      if (it->version == r.version) {
        target = &*it;
        break;
      }
    } else if ((current.number == 0 || it->number < current.number) && stored != current.manifest) {
      target = &*it;
      break;
    }
  }
  if (!target) {
    std::string kept;
    for (const auto& rec : records) kept += " " + rec.version;
    return Fail("rollback", (r.version.empty() ? std::string("no earlier release is kept")
                                               : "no kept release has the version " + r.version) +
                                "; kept:" + kept);
  }
  // The release from the history, checked against its record before anything is written.
  pack::PackedRelease release;
  const std::string objectsFolder = std::string(pack::kHistoryFolder) + "/objects/";
  for (const auto& f : target->files) {
    // The record names where its files go and come from: only content paths and its objects.
    if (!IsContent(f.path) || f.object.rfind(objectsFolder, 0) != 0 || f.object.find("/../") != std::string::npos)
      return Fail("rollback", target->folder + "/release.json names " + f.path + " (" + f.object +
                                  "), which is not a content file of the origin; it cannot be put back");
    std::string bytes;
    Zarvo::ManifestEntry e;
    if (!origin->Read(f.object, bytes) || !pack::EntryOf(f.path, bytes, e, error) || e.crc != f.crc || e.size != f.size)
      return Fail("rollback", "release " + std::to_string(target->number) + "'s copy of " + f.path + " (" + f.object +
                                  ") is missing or damaged; it cannot be put back");
    release.files[f.path] = std::move(bytes);
  }
  for (const auto& v : target->versionFiles) {
    if (v == "version.txt") continue;
    if (!pack::IsVersionFile(v)) return Fail("rollback", target->folder + "/release.json names " + v + " as a version file");
    if (!origin->Read(target->folder + "/" + v, release.files[v]))
      return Fail("rollback", "cannot read " + target->folder + "/" + v);
  }
  if (!release.files.count("vs.bytes") || !release.files.count("app_version.txt"))
    return Fail("rollback", target->folder + " lacks its manifest or app_version.txt");
  // A signed release goes back as a new signed release: hosts refuse a number lower than the
  // one they hold, so the kept record (an older number) is never put back as it is.
  std::string rootRecord;
  const bool signedOrigin = origin->Read("vs.release", rootRecord) || release.files.count("vs.release");
  const uint64_t highest = HighestSignedNumber(*origin, records);
  if (signedOrigin || !r.key.empty()) {
    if (r.key.empty())
      return Fail("rollback", origin->name() + " serves signed releases (the highest is signed release " +
                                  std::to_string(highest) + "): the release put back must be signed again as signed "
                                  "release " + std::to_string(highest + 1) + ", which needs --key KEY.pem; nothing "
                                  "was changed",
                  2);
    std::string pem;
    if (!pack::ReadWhole(r.key, pem)) return Fail("rollback", "cannot read the key " + r.key);
    const std::string publicKey = Zarvo::PublicKeyHexOf(pem);
    if (publicKey.empty()) return Fail("rollback", r.key + " is not a private key (zarvo-pack keygen makes one)");
    // The key must be the one hosts hold: the one that signed what the origin serves, or the
    // release put back.
    const auto keptRecord = release.files.find("vs.release");
    const std::string signedBefore =
        !rootRecord.empty() ? rootRecord : keptRecord != release.files.end() ? keptRecord->second : std::string();
    if (!signedBefore.empty()) {
      const auto check = Zarvo::ReadSignedRelease(signedBefore, publicKey);
      if (!check.ok)
        return Fail("rollback", r.key + " does not sign the releases of " + origin->name() + " (" + check.error +
                                    "); hosts would refuse what it signs");
    }
    // Every file of the release put back is the one its own record signed.
    if (const auto kept = release.files.find("vs.release"); kept != release.files.end()) {
      const auto record = Zarvo::ReadSignedRelease(kept->second, publicKey);
      if (!record.ok) return Fail("rollback", target->folder + "/vs.release: " + record.error);
      for (const auto& f : record.record.files) {
        const auto bytes = release.files.find(pack::FileOfEntry({}, f.path).generic_string());
        if (bytes == release.files.end() || bytes->second.size() != f.size || Zarvo::Sha256Of(bytes->second) != f.sha256)
          return Fail("rollback", "release " + std::to_string(target->number) + "'s copy of " + f.path +
                                      " is not the file its signed record lists; it cannot be put back");
      }
    }
    std::string error;
    if (!pack::SignRelease(release.files, pem, highest + 1, error)) return Fail("rollback", r.key + ": " + error);
    release.signedManifest = true;
    release.releaseNumber = highest + 1;
  }
  const int number = NextNumber(records);
  const std::string suffix = "-r" + std::to_string(number);
  release.version = target->version.substr(0, 64 - suffix.size()) + suffix;
  release.files["version.txt"] = release.version;
  UploadOptions options;
  options.dryRun = r.dryRun;
  options.json = r.json;
  options.keep = r.keep;
  options.rollbackOf = target->number;
  return Upload("rollback", *origin, release, number, records, current, options);
}

}  // namespace

ZARVO_PACK_VERB(publish, "pack and upload a release to a content origin, in the order apps need", DefinePublish,
                RunPublish);
ZARVO_PACK_VERB(rollback,
                "put a kept release back on a content origin under a new version text (and, for a signed origin, "
                "as a new signed release above the current one)",
                DefineRollback, RunRollback);
