/*
 * Compiles a package source and adds the result to the toolkit, also handing the atlas images back
 * to the caller. The description goes in directly; other files are reached through a lookup by
 * name.
 */
#include "ui/components/package_support.h"

#include <gtest/gtest.h>

#include <map>

#include "pack_ui_compiler.h"

namespace zarvo::test {

AddedPackage AddCompiledPackage(const std::string& source, bool withAtlases) {
  AddedPackage out;
  pack::CompiledPackage compiled;
  std::string error;
  if (!pack::CompileUiPackage(source, std::filesystem::temp_directory_path(), compiled, error)) {
    // Records the failure without stopping the test, so callers must check the returned package
    // for null.
    ADD_FAILURE() << "package source does not compile: " << error;
    return out;
  }
  std::vector<uint8_t> description;
  // Shared because the lookup passed to AddPackage keeps its own copy of the pointer, so the bytes
  // outlive this call.
  auto files = std::make_shared<std::map<std::string, std::vector<uint8_t>>>();
  for (auto& f : compiled.files) {
    if (f.isDescription) {
      description = f.bytes;
    } else {
      out.atlases.emplace_back(f.name, std::string(f.bytes.begin(), f.bytes.end()));
      // When left out here, the lookup answers nullopt for the atlas.
      if (withAtlases) (*files)[f.name] = f.bytes;
    }
  }
  out.package = gui::Package::AddPackage(
      gui::ByteBuffer(description),
      [files](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        auto it = files->find(name);
        if (it == files->end()) return std::nullopt;
        return it->second;
      });
  EXPECT_NE(out.package, nullptr);
  return out;
}

}  // namespace zarvo::test
