// zarvo-pack archive SRC_DIR -o OUT.qvx: every file below SRC_DIR becomes one asset of the
// archive, named by its path inside SRC_DIR ('/'-separated), in name order. Kinds by file name:
// .png/.jpg/.jpeg textures, .skel skeletons, .ui UI package descriptions, everything else
// texts. Files and folders whose names begin with "." are left out. The same folder always
// gives the same bytes.
#include <algorithm>
#include <iostream>

#include "pack_files.h"
#include "platform/engine/archive.h"
#include "verb.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

eng::ArchiveAssetKind KindOf(const std::string& name) {
  const std::string ext = Lower(fs::path(name).extension().string());
  if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") return eng::ArchiveAssetKind::Texture;
  if (ext == ".skel") return eng::ArchiveAssetKind::Skeleton;
  if (ext == ".ui") return eng::ArchiveAssetKind::UiPackage;
  return eng::ArchiveAssetKind::Text;
}

int Fail(const std::string& why) {
  std::cerr << "zarvo-pack archive: " << why << "\n";
  return 1;
}

struct {
  std::string src, out;
} a;

void DefineArchive(pack::Options& o) {
  o.Positional("SRC_DIR", &a.src, "the folder whose files become the archive's assets");
  o.Text("-o,--out", &a.out, "the archive to write (OUT.qvx)", true);
}

int RunArchive() {
  const std::string& src = a.src;
  const std::string& out = a.out;
  std::error_code ec;
  if (!fs::is_directory(src, ec)) return Fail(src + " is not a folder");
  std::vector<std::pair<std::string, fs::path>> files;
  for (auto it = fs::recursive_directory_iterator(src, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string leaf = it->path().filename().string();
    if (!leaf.empty() && leaf[0] == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    files.emplace_back(fs::relative(it->path(), src).generic_string(), it->path());
  }
  if (ec) return Fail("cannot read " + src + ": " + ec.message());
  std::sort(files.begin(), files.end());
  std::vector<eng::Archive::Input> assets;
  for (auto& [name, path] : files) {
    if (name.size() > 0xffff) return Fail(name + ": the name is too long for an archive");
    std::string bytes;
    if (!pack::ReadWhole(path, bytes)) return Fail("cannot read " + path.string());
    if (bytes.size() > 0xffffffffu) return Fail(name + ": too large for an archive");
    assets.push_back({name, KindOf(name), std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  const auto archive = eng::Archive::Write(assets);
  if (!pack::WriteWhole(out, std::string(archive.begin(), archive.end()))) return Fail("cannot write " + out);
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", eng::Archive::ReadHeader(archive)->crc);
  std::cout << out << ": " << assets.size() << " assets, " << archive.size() << " bytes, crc " << crc << "\n";
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(archive, "pack every file of a folder into one archive", DefineArchive, RunArchive);
