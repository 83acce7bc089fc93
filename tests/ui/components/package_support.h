// UI packages for the UI class tests, compiled from readable sources by the package compiler
// (the one behind `zarvo-pack ui`).
#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/package.h"

namespace zarvo::test {

struct AddedPackage {
  gui::Package* package = nullptr;
  // The compiled atlas images (PNG), by file name.
  std::vector<std::pair<std::string, std::string>> atlases;
};

// Compiles `source` and adds the package. With `withAtlases` false the package is added without
// its atlas files, as the background package is shipped: its images come from elsewhere.
// Fails the test (and returns no package) on a compile fault.
AddedPackage AddCompiledPackage(const std::string& source, bool withAtlases = true);

}  // namespace zarvo::test
