// The UI package compiler: a readable package source (JSON) to our binary package format
// (docs/formats.md, "UI packages"): the description plus atlas images packed from the source's
// pictures, and the font files the source names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pack {

struct CompiledFile {
  std::string name;  // file name beside the description ("NAME.bytes", "NAME_atlas0.png")
  std::vector<uint8_t> bytes;
  bool isDescription = false;
  bool isFont = false;  // a font file (an archive keeps it as plain bytes)
};

struct CompiledPackage {
  std::string id, name;
  std::vector<CompiledFile> files;  // the description first
};

// Compiles the source text. Pictures named by the source are read relative to `baseDir`
// (and must stay inside it). False with a message in `error` on any fault; nothing is
// written by this function.
bool CompileUiPackage(const std::string& sourceText, const std::filesystem::path& baseDir,
                      CompiledPackage& out, std::string& error);

// Writes a compiled package: OUT ending in ".qvx" becomes one archive (the description as a
// UI package asset, the atlases as textures); anything else names the description file, and
// the atlases are written beside it. Files go to temporary names and are renamed into place.
bool WriteUiPackage(const CompiledPackage& pkg, const std::filesystem::path& out, std::string& error);

}  // namespace pack
