// Small file helpers shared by zarvo-pack's verbs.
#pragma once

#include <filesystem>
#include <string>

namespace pack {

// Reads a whole file; false when it cannot be read.
bool ReadWhole(const std::filesystem::path& path, std::string& out);
// Writes atomically (eng::WriteFileAtomic: a synced temporary file renamed into place, the folder
// synced), so neither a reader nor a crash ever leaves half a file.
// `privateFile` makes the file readable by its owner only (keys).
enum class FileMode { Normal, Private };
bool WriteWhole(const std::filesystem::path& path, const std::string& bytes,
                FileMode mode = FileMode::Normal);

}  // namespace pack
