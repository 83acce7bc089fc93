// DeflateUtils: bare deflate streams (RFC 1951, no header or trailer), with zlib.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jsb {
class ByteBuffer;
}

namespace Zarvo {

class DeflateUtils {
 public:
  static constexpr const char* FullName = "Zarvo.DeflateUtils";

  // The input as a bare deflate stream at the default level.
  static std::vector<uint8_t> CompressBytes(const std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> CompressString(const std::string& text);
  // Skips `offset` bytes and inflates the bare stream that follows, to its final block; what
  // follows the final block is ignored. Throws std::runtime_error on data that is not a deflate
  // stream (or an offset past the end), and on one that inflates past MaxInflateBytes().
  static std::vector<uint8_t> DecompressBytes(const std::vector<uint8_t>& bytes, int offset);
  // The same as a value: none (with the reason in `error`) instead of throwing. The output is
  // bounded by `maxOut` bytes (0: MaxInflateBytes()); a stream that inflates past it is refused
  // as soon as it does, so a few bytes cannot make the host hold gigabytes.
  static std::optional<std::vector<uint8_t>> TryDecompressBytes(const std::vector<uint8_t>& bytes, size_t offset,
                                                                std::string* error = nullptr, size_t maxOut = 0);
  // The bound on what one call inflates: the setting inflate_max_bytes (bytes, at least 1),
  // else DefaultMaxInflateBytes.
  static constexpr size_t DefaultMaxInflateBytes = 64u << 20;
  static size_t MaxInflateBytes();
  // DecompressBytes(bytes, 2) read as UTF-8: skips a zlib header without checking it.
  static std::string DecompressString(const std::vector<uint8_t>& bytes);
  // The script-buffer form: a new buffer of the inflated bytes. Throws as DecompressBytes.
  static std::shared_ptr<jsb::ByteBuffer> DecompressBytes(const std::shared_ptr<jsb::ByteBuffer>& buffer,
                                                          int offset = 2);
};

}  // namespace Zarvo
