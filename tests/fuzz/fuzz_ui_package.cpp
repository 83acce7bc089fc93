// UI package descriptions from the built-in assets or a downloaded archive: any bytes are added
// as a package or refused with a log line, never crash; an added package's items are found by
// their ids and URLs, and removing it leaves no package behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gui::PackageSource none = [](const std::string&) -> std::optional<std::vector<uint8_t>> { return {}; };
  gui::Package* pkg = gui::Package::AddPackage(gui::ByteBuffer(data, size), none);
  if (pkg) {
    for (const auto& item : pkg->items()) {
      if (!item) std::abort();
      if (pkg->GetItem(item->id) == nullptr) std::abort();
      gui::Package::GetItemByURL(gui::Package::URL_PREFIX + pkg->id() + item->id);
    }
    gui::Package::NormalizeURL("ui://" + pkg->name() + "/x");
  }
  gui::Package::RemoveAllPackages();
  if (!gui::Package::packages().empty()) std::abort();
  return 0;
}
