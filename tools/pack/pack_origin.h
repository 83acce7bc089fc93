// A content origin: the place a CDN pulls the content root from (a web server's folder, a mounted
// bucket), and the release history `zarvo-pack publish` keeps in it.
//
// Layout below the origin's root:
//   version.txt, vs.bytes, vs.bytes.sig, app_version.txt, game.apk, archives, plain files
//                              the release apps see now, at the urls they request
//   .zarvo-releases/NNNNNN/    one kept release: its version files and release.json (number,
//                              version, UTC time, its content files with size, checksum and object)
//   .zarvo-releases/objects/   every content file of every kept release, by path and SHA-256
//                              ("res/js/core.qvx.<16 hex digits>"), from which a rollback restores
// Names starting with "." are never content, so the history cannot clash with a release's files
// (and a web server can refuse to serve them).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pack {

class Origin {
 public:
  virtual ~Origin() = default;
  virtual std::string name() const = 0;
  // False when the file is absent or cannot be read.
  virtual bool Read(const std::string& path, std::string& bytes) = 0;
  // The whole file or nothing: a reader never sees part of it.
  virtual bool Write(const std::string& path, const std::string& bytes, std::string& error) = 0;
  virtual bool Remove(const std::string& path, std::string& error) = 0;
  // Every file below `folder` ("" for all), as paths from the root.
  virtual bool List(const std::string& folder, std::vector<std::string>& paths, std::string& error) = 0;
};

// A folder of this machine (made when missing). None with `error` when it cannot be one.
std::unique_ptr<Origin> OpenFolderOrigin(const std::string& folder, std::string& error);
// A remote of rclone, "REMOTE:PATH" as rclone's own configuration names it (the program is
// `rclone` on PATH, or ZARVO_RCLONE). None with `error` when rclone cannot list it.
std::unique_ptr<Origin> OpenRcloneOrigin(const std::string& remote, std::string& error);

inline constexpr const char* kHistoryFolder = ".zarvo-releases";

// One content file of a release.
struct KeptFile {
  std::string path, object;
  uint32_t crc = 0;
  uint64_t size = 0;
};

// A kept release, as its release.json describes it.
struct KeptRelease {
  int number = 0;
  std::string version, published, folder;
  int rollbackOf = 0;  // the release it put back, or 0
  std::vector<KeptFile> files;
  std::vector<std::string> versionFiles;  // the version files kept in its folder
};

// The releases kept in `origin`, oldest first. False with `error` for a record that does not read.
bool ReadHistory(Origin& origin, std::vector<KeptRelease>& records, std::string& error);

}  // namespace pack
