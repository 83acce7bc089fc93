// A release made from content sources in memory, as `zarvo-pack content` writes it to a folder
// and `zarvo-pack publish` uploads it to an origin. Every input is checked before anything
// exists: a refused release writes nothing anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "verb.h"

namespace pack {

// The inputs of a release (the flags of `content` and `publish`).
struct ContentArgs {
  // `release` empty: the verb's default (1 for `content`; for `publish`, one above the origin's).
  std::string src, version, appVersion, key, package, scripts, types, tsc, node = "node", ui, release;
};

// Adds the flags of `args` (all but SRC and the output) to a verb; `releaseHelp` is the help
// text of --release, whose default differs by verb.
void DefineContentArgs(Options& o, ContentArgs& args, const char* releaseHelp);

// Everything a content root holds: archives, plain files, vs.bytes, version.txt,
// app_version.txt, and vs.bytes.sig, app_version.txt.sig, vs.release and game.apk when there are.
struct PackedRelease {
  std::map<std::string, std::string> files;  // content-root path -> bytes
  std::string version;
  // The compiled scripts' source maps ("res/js/lobby.js.map" -> JSON): kept beside the
  // release for `zarvo-pack symbolicate`, never shipped to players.
  std::map<std::string, std::string> sourceMaps;
  size_t archives = 0, plainFiles = 0, compiledScripts = 0;
  bool signedManifest = false;
  uint64_t releaseNumber = 0;  // in vs.release; 0 when unsigned
};

// Makes the release of `args` in memory. 0 on success; else the exit code (1 a refused input or
// a failed read, 2 bad usage) with the message printed, starting with "zarvo-pack <verb>: ".
int MakeRelease(const char* verb, const ContentArgs& args, PackedRelease& release);

// Where `content` keeps the source maps inside its output (a hidden name: never in the manifest,
// never served by deploy/nginx.conf), and `publish` inside a release's record.
inline constexpr const char* kSourceMapFolder = ".zarvo-sourcemaps";

}  // namespace pack
