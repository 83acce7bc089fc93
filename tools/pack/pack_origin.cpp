/*
 * Stores and lists the files of a content origin, in a local folder or through the rclone program,
 * and reads the release history kept there. The two Open functions check that the place can be
 * used before handing out an Origin, and ReadHistory works through that interface alone, whichever
 * kind it is given. Read, Write and Remove check the path with Inside before they touch storage.
 * The paths List returns start at the origin's root, so they can go straight back to Read or
 * Remove.
 */
#include "pack_origin.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "pack_files.h"

namespace fs = std::filesystem;

extern char** environ;

namespace pack {
namespace {

// A path below the origin's root: not absolute, no "." or ".." segment, no empty one. The
// history read back from an origin is not trusted to stay inside it.
bool Inside(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  // The <= lets a trailing slash show up as an empty last segment: for "a/" the second round
  // starts at 2, the size, and refuses it. For "a" start becomes 2, past the size of 1, and the
  // loop ends.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

class FolderOrigin : public Origin {
 public:
  explicit FolderOrigin(fs::path root) : _root(std::move(root)) {}
  std::string name() const override { return _root.string(); }
  bool Read(const std::string& path, std::string& bytes) override {
    // Inside has to come first: joining an absolute path with / would drop _root altogether.
    return Inside(path) && ReadWhole(_root / path, bytes);
  }
  bool Write(const std::string& path, const std::string& bytes, std::string& error) override {
    if (!Inside(path)) {
      error = "refused to write " + path + ": not a path inside the origin";
      return false;
    }
    // Written beside the target and renamed into place.
    if (!WriteWhole(_root / path, bytes)) {
      error = "cannot write " + (_root / path).string();
      return false;
    }
    return true;
  }
  bool Remove(const std::string& path, std::string& error) override {
    if (!Inside(path)) {
      error = "refused to remove " + path + ": not a path inside the origin";
      return false;
    }
    std::error_code ec;
    // Removing a file that is not there sets no error, so it counts as success.
    fs::remove(_root / path, ec);
    if (ec) {
      error = "cannot remove " + (_root / path).string() + ": " + ec.message();
      return false;
    }
    // Folders left empty go too (not the root).
    for (fs::path dir = (_root / path).parent_path(); dir != _root && dir.string().size() > _root.string().size();
         dir = dir.parent_path()) {
      // Stops at the first folder that still holds something or cannot be removed. The file itself
      // is gone by then, so this does not make Remove fail.
      if (!fs::is_empty(dir, ec) || ec || !fs::remove(dir, ec)) break;
    }
    return true;
  }
  bool List(const std::string& folder, std::vector<std::string>& paths, std::string& error) override {
    paths.clear();
    std::error_code ec;
    const fs::path start = folder.empty() ? _root : _root / folder;
    if (!fs::exists(start, ec)) return true;
    for (auto it = fs::recursive_directory_iterator(start, ec); !ec && it != fs::end(it); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      // Relative to _root, not to start: a listing of ".zarvo-releases" gives
      // ".zarvo-releases/000001/release.json".
      const std::string rel = fs::relative(it->path(), _root).generic_string();
      if (rel.ends_with(".part")) continue;  // a write in progress (or one a kill cut short)
      paths.push_back(rel);
    }
    if (ec) {
      error = "cannot list " + start.string() + ": " + ec.message();
      return false;
    }
    std::sort(paths.begin(), paths.end());
    return true;
  }

 private:
  fs::path _root;
};

// A remote of rclone ("REMOTE:PATH"), driven through the rclone program: each operation is one
// run of it with its arguments as they are (no shell). A file is uploaded under a temporary
// name and moved into place, so that a reader never sees part of it.
class RcloneOrigin : public Origin {
 public:
  explicit RcloneOrigin(std::string remote) : _remote(std::move(remote)) {
    while (_remote.size() > 1 && _remote.back() == '/') _remote.pop_back();
    const char* program = std::getenv("ZARVO_RCLONE");
    _program = program && *program ? program : "rclone";
    char tmpl[] = "/tmp/zarvo-rclone-XXXXXX";
    // mkdtemp writes the final name into tmpl and makes a folder only its owner can enter. The
    // files in it have fixed names that later runs overwrite, so one object cannot carry two
    // operations at the same time.
    if (mkdtemp(tmpl)) _scratch = tmpl;
  }
  ~RcloneOrigin() override {
    std::error_code ec;
    if (!_scratch.empty()) fs::remove_all(_scratch, ec);
  }
  std::string name() const override { return _remote; }
  bool Read(const std::string& path, std::string& bytes) override {
    if (!Inside(path)) return false;
    const fs::path out = _scratch / "read";
    if (Run({"cat", At(path)}, "", out) != 0) return false;
    return ReadWhole(out, bytes);
  }
  bool Write(const std::string& path, const std::string& bytes, std::string& error) override {
    if (!Inside(path)) {
      error = "refused to write " + path + ": not a path inside the origin";
      return false;
    }
    const fs::path in = _scratch / "write";
    if (!WriteWhole(in, bytes)) {
      error = "cannot write " + in.string();
      return false;
    }
    const std::string part = At(path) + ".part-" + Token();
    // Without --ignore-times rclone may skip a transfer when size and time look the same. The move
    // runs only after the copy succeeded, so a broken upload does not reach the final name.
    if (Run({"copyto", "--ignore-times", in.string(), part}, "", _scratch / "log") != 0 ||
        Run({"moveto", "--ignore-times", part, At(path)}, "", _scratch / "log") != 0) {
      error = "rclone cannot upload " + At(path) + ": " + LastLog();
      return false;
    }
    return true;
  }
  bool Remove(const std::string& path, std::string& error) override {
    if (!Inside(path)) {
      error = "refused to remove " + path + ": not a path inside the origin";
      return false;
    }
    if (Run({"deletefile", At(path)}, "", _scratch / "log") != 0) {
      error = "rclone cannot remove " + At(path) + ": " + LastLog();
      return false;
    }
    return true;
  }
  bool List(const std::string& folder, std::vector<std::string>& paths, std::string& error) override {
    paths.clear();
    const fs::path out = _scratch / "list";
    const int rc = Run({"lsf", "-R", "--files-only", folder.empty() ? _remote : At(folder)}, "", out);
    // This also lets OpenRcloneOrigin accept a path that does not exist yet.
    if (rc == 3) return true;  // no such folder: nothing in it
    std::string text;
    if (rc != 0 || !ReadWhole(out, text)) {
      error = "rclone cannot list " + (folder.empty() ? _remote : At(folder)) + ": " + LastLog();
      return false;
    }
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string rel = text.substr(start, end - start);
      start = end + 1;
      // Leaves out uploads under way or cut short, by the mark Write puts in their names.
      if (rel.empty() || rel.find(".part-") != std::string::npos) continue;
      paths.push_back(folder.empty() ? rel : folder + "/" + rel);
    }
    std::sort(paths.begin(), paths.end());
    return true;
  }

 private:
  std::string At(const std::string& path) const {
    // A remote without a path takes no slash: "site:" gives "site:vs.bytes" and "site:www" gives
    // "site:www/vs.bytes". On some backends a slash after the colon would mean an absolute path.
    return _remote.back() == ':' ? _remote + path : _remote + "/" + path;
  }
  static std::string Token() {
    static std::mt19937_64 pick(std::random_device{}() ^ uint64_t(::getpid()));
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(pick()));
    return text;
  }
  std::string LastLog() const {
    std::string text;
    ReadWhole(_scratch / "log.err", text);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const size_t last = text.rfind('\n');
    return last == std::string::npos ? text : text.substr(last + 1);
  }
  // Runs rclone with `args`; stdout into `out`, stderr into log.err. Its exit code, or -1.
  int Run(std::vector<std::string> args, const std::string&, const fs::path& out) const {
    args.insert(args.begin(), _program);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // program is started.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With no input to read, rclone cannot sit waiting for an answer to a prompt.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string err = (_scratch / "log.err").string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, _program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // The exit code goes back as it is, because List needs to see 3; death by a signal becomes -1
    // and is not mistaken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string _remote, _program;
  fs::path _scratch;
};

}  // namespace

std::unique_ptr<Origin> OpenRcloneOrigin(const std::string& remote, std::string& error) {
  auto origin = std::make_unique<RcloneOrigin>(remote);
  std::vector<std::string> paths;
  // One listing proves the program runs and the remote answers.
  if (!origin->List("", paths, error)) return nullptr;
  return origin;
}

std::unique_ptr<Origin> OpenFolderOrigin(const std::string& folder, std::string& error) {
  std::error_code ec;
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
    error = folder + " is not a folder";
    return nullptr;
  }
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make the folder " + folder + ": " + ec.message();
    return nullptr;
  }
  // An absolute root stays the same place when the working directory changes. A trailing slash
  // survives: with "/srv/site/" as root, Remove's climb from "/srv/site/a" starts at "/srv/site",
  // which is shorter, and so ends by length instead of equality.
  return std::make_unique<FolderOrigin>(fs::absolute(folder).lexically_normal());
}

// A missing history folder lists as empty, so a new origin gives true and no records. On failure
// records may already hold the releases read before the bad one.
bool ReadHistory(Origin& origin, std::vector<KeptRelease>& records, std::string& error) {
  records.clear();
  std::vector<std::string> paths;
  if (!origin.List(kHistoryFolder, paths, error)) return false;
  const std::string prefix = std::string(kHistoryFolder) + "/";
  for (const auto& path : paths) {
    // .zarvo-releases/NNNNNN/release.json
    if (!path.ends_with("/release.json") || path.find("/objects/") != std::string::npos) continue;
    const std::string folder = path.substr(0, path.size() - std::string("/release.json").size());
    // The release.json must lie directly in a release's folder: ".zarvo-releases/000001" has no
    // slash after the prefix, while ".zarvo-releases/a/b" has one and is skipped.
    if (folder.find('/', prefix.size()) != std::string::npos) continue;
    std::string text;
    if (!origin.Read(path, text)) {
      error = "cannot read " + path;
      return false;
    }
    // With exceptions off, broken JSON gives a discarded value, which is not an object and fails
    // the next test.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains("number") || !doc.contains("version") || !doc.contains("files")) {
      error = path + " is not a release record";
      return false;
    }
    KeptRelease r;
    r.folder = folder;
    r.number = doc.value("number", 0);
    r.version = doc.value("version", "");
    r.published = doc.value("published", "");
    r.rollbackOf = doc.value("rollbackOf", 0);
    for (const auto& f : doc["files"])
      r.files.push_back({f.value("path", ""), f.value("object", ""), f.value("crc", 0u), f.value("size", uint64_t(0))});
    for (const auto& v : doc.value("versionFiles", nlohmann::json::array())) r.versionFiles.push_back(v);
    records.push_back(std::move(r));
  }
  // By number, not by path, since paths sort as text: "1000000" comes before "999999".
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return true;
}

}  // namespace pack
