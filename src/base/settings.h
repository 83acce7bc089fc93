// Deployment settings: compiled defaults, then "settings.json" in the built-in assets, then
// ZARVO_<KEY> environment variables (key upper-cased), then command-line values; later ones win.
//
// Known keys (each subsystem reads its own):
//   cdn_root             content server's resource folder, ending in "/res/"   -> Global::CdnRoot
//   log_url              error-report endpoint                                  -> Global::LogUrl
//   web_host             the game's web server                                  -> Global::Webhost
//   ts_key               16-character key of encrypted script texts (secret)
//   trusted_certs        PEM file of the certificates trusted by own-handler HTTPS
//   content_ca_file      PEM file of the certificates trusted for an HTTPS content root (content_tls.h)
//   manifest_public_key  Ed25519 public key (PEM or hex) that signs the release record "vs.release"
//                        and "app_version.txt" ("app_version.txt.sig")
//   installer_command    program that installs a downloaded package
//   max_download_bytes, low_speed_limit, low_speed_time   bounds of web requests (web_limits.h)
//   manifest_max_bytes   the largest inflated body of "vs.bytes" (64 MiB; manifest/manifest.h)
//   inflate_max_bytes    the most one DeflateUtils call inflates (64 MiB; deflate_utils.h)
//   refuse_restart       "true": the platform side refuses restarts
//   version_check_attempts     tries of "app_version.txt" before the restart offer (6)
//   version_check_retry_delay  seconds before its first retry, doubled for each later one (1)
//   script_time_limit    seconds one call into script may run before it is stopped (5)
//   channel_*            behaviour of the desktop channel plug-in
//   app_version          the app's version name (dotted numbers; default the build's)
//   cdn_query            the query of content requests: timestamp, version or none
//   log_level            the lowest kind of log line written: info, warning or error
// docs/settings.md describes each; KnownKeys() lists them with what each takes, and Validate()
// checks every value at start.
// Keys are lower case with '_'. Values are texts; secrets are never logged (see IsSecret). Main thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Zarvo {

class Settings {
 public:
  // Reads `<assetsDir>/settings.json` (a flat JSON object; missing file: nothing) and the
  // environment. Returns false with `error` set when the file exists but is not valid.
  static bool Load(const std::string& assetsDir, std::string& error);
  // Reads one more settings file over the values so far (command-line values still win).
  static bool LoadFile(const std::string& path, std::string& error);
  // A value given on the command line (wins over everything else).
  static void SetOverride(const std::string& key, const std::string& value);

  static std::optional<std::string> Find(const std::string& key);
  static std::string Get(const std::string& key, const std::string& fallback = "");
  static bool GetBool(const std::string& key, bool fallback = false);
  static double GetNumber(const std::string& key, double fallback = 0);
  static void Set(const std::string& key, const std::string& value) { Values()[key] = value; }

  // Keys whose values must never reach a log, a report or the screen.
  static bool IsSecret(const std::string& key);
  // The values now set for secret keys (to mask them out of texts that leave the app).
  static std::vector<std::string> SecretValues();
  // The environment variable read for `key`: "ZARVO_" + key upper-cased.
  static std::string EnvName(const std::string& key);

  // The keys the host reads, with what each takes; a name ending in '*' is a family of keys.
  struct Key {
    const char* name;
    const char* takes;
  };
  static const std::vector<Key>& KnownKeys();
  static bool IsKnown(const std::string& key);
  // Checks every value set against what its key takes: false with `error` for the first that
  // cannot be used (a bad manifest_public_key is refused here, not at the first update).
  static bool Validate(std::string& error);
  // The reason `value` cannot serve a key that takes `takes`, for the kinds only a higher layer
  // can check ("public key", "dotted numbers"); empty when it can. Set by the top layer.
  static std::function<std::string(const std::string& takes, const std::string& value)> valueCheck;
  // One warning per key of a settings file that the host does not read.
  static std::vector<std::string>& Warnings();

  // Writes the values that Global holds (server addresses) into Global.
  static void ApplyToGlobal();
  static void Reset() { Values().clear(); }

 private:
  static std::map<std::string, std::string>& Values();
};

}  // namespace Zarvo
