// A UI package source compiled and written among a test's assets, as the build does for the
// host's own packages: InstallUiPackage(source, assets(), "ui/rows.bytes").
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pack_ui_compiler.h"

namespace zarvo::test {

inline ::testing::AssertionResult InstallUiPackage(const std::string& source, const std::filesystem::path& assets,
                                                   const std::filesystem::path& file) {
  pack::CompiledPackage pkg;
  std::string error;
  if (!pack::CompileUiPackage(source, assets, pkg, error))
    return ::testing::AssertionFailure() << "the source does not compile: " << error;
  if (!pack::WriteUiPackage(pkg, assets / file, error))
    return ::testing::AssertionFailure() << "the package is not written: " << error;
  return ::testing::AssertionSuccess();
}

}  // namespace zarvo::test
