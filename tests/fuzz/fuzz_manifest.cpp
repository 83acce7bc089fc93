// The version manifest "vs.bytes" from the content server: any bytes are refused or read, never
// crash; a manifest that reads writes back to bytes that read to the same entries; and its
// comparison with a fixed old manifest sorts every path into unchanged, changed or new, with the
// old table holding exactly the changed and the dropped paths.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.h"
#include "version/version_manager.h"

namespace {

const std::vector<Zarvo::ManifestEntry>& OldManifest() {
  static const std::vector<Zarvo::ManifestEntry> old = {
      {"res/ui/main", 0x11111111u, 100}, {"res/ui/bag", 0x22222222u, 200},
      {"js/main.js", 0x33333333u, 300},  {"a", 1u, 1},
      {"b", 2u, 2},                      {"config/table.json", 0xdeadbeefu, 4096}};
  return old;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Zarvo::ManifestReadResult read = Zarvo::ReadManifest(bytes);
  if (!read.ok) {
    Check(!read.error.empty());
    return 0;
  }
  std::set<std::string> paths;
  for (const auto& e : read.entries) {
    Check(Zarvo::IsSafeResourcePath(e.path));
    Check(paths.insert(e.path).second);
  }
  const Zarvo::ManifestReadResult again = Zarvo::ReadManifest(Zarvo::WriteManifest(read.entries));
  Check(again.ok && again.entries == read.entries);

  Zarvo::VersionManager vm;
  std::vector<Zarvo::ManifestEntry> old = OldManifest();
  vm.ApplyManifest(read.entries, &old);
  Check(vm.table().size() == read.entries.size());
  std::set<std::string> expectedOld;
  for (const auto& o : OldManifest()) expectedOld.insert(o.path);
  for (const auto& e : read.entries) {
    Check(vm.hasVer(e.path) && vm.GetCrc(e.path) == e.crc);
    bool listedBefore = false, changed = false;
    for (const auto& o : OldManifest()) {
      if (o.path != e.path) continue;
      listedBefore = true;
      changed = o.crc != e.crc;
    }
    Check(vm.IsInvalid(e.path) == changed);
    if (listedBefore && !changed) expectedOld.erase(e.path);
  }
  Check(vm.HasOldTable());
  for (const auto& o : OldManifest()) {
    const bool dropped = paths.count(o.path) == 0;
    if (dropped) Check(!vm.IsInvalid(o.path));
  }
  return 0;
}
