/*
 * Packs and unpacks raw deflate data in memory with zlib. Unpacking is done in TryDecompressBytes,
 * which reports failure through its result; the DecompressBytes forms turn that into an exception.
 */
#include "resources/deflate_utils.h"

#include <zlib.h>

#include <stdexcept>

#include "base/settings.h"
#include "platform/jsbridge/byte_buffer.h"

namespace Zarvo {

std::vector<uint8_t> DeflateUtils::CompressBytes(const std::vector<uint8_t>& bytes) {
  z_stream z{};
  // Negative window bits mean raw deflate: a 32 KiB window with no zlib header or checksum. The
  // inflate side must use the same -15.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate: cannot start");
  // Room for the worst case, so the single Z_FINISH call below can complete; with too little room
  // it would not return Z_STREAM_END.
  std::vector<uint8_t> out(deflateBound(&z, uLong(bytes.size())) + 16);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = uInt(bytes.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t produced = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate: did not finish");
  out.resize(produced);
  return out;
}

std::vector<uint8_t> DeflateUtils::CompressString(const std::string& text) {
  return CompressBytes(std::vector<uint8_t>(text.begin(), text.end()));
}

size_t DeflateUtils::MaxInflateBytes() {
  const double wanted = Settings::GetNumber("inflate_max_bytes", double(DefaultMaxInflateBytes));
  // Not a number, below 1 or beyond what memory could hold: the default.
  return wanted >= 1 && wanted <= double(size_t(1) << 40) ? size_t(wanted) : DefaultMaxInflateBytes;
}

// A maxOut of 0 means the limit from the settings. Bytes after the final block are ignored, and
// `error` is written only on failure.
std::optional<std::vector<uint8_t>> DeflateUtils::TryDecompressBytes(const std::vector<uint8_t>& bytes, size_t offset,
                                                                     std::string* error, size_t maxOut) {
  if (maxOut == 0) maxOut = MaxInflateBytes();
  auto fail = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
    if (error) *error = "inflate: " + why;
    return std::nullopt;
  };
  if (offset > bytes.size()) return fail("offset past the end of the data");
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return fail("cannot start");
  z.next_in = const_cast<Bytef*>(bytes.data() + offset);
  z.avail_in = uInt(bytes.size() - offset);
  std::vector<uint8_t> out;
  uint8_t chunk[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      std::string why = z.msg ? z.msg : (rc == Z_BUF_ERROR ? "the stream ends before its final block" : "not a deflate stream");
      inflateEnd(&z);
      return fail(why);
    }
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    // Tested after each chunk, so the output held in memory exceeds the limit by at most 16384
    // bytes before it is given up.
    if (out.size() > maxOut) {
      inflateEnd(&z);
      return fail("the output passes the limit of " + std::to_string(maxOut) + " bytes (setting inflate_max_bytes)");
    }
    // Input used up with room left in the chunk means a truncated stream. A full chunk proves
    // nothing, since inflate may still hold output, so the loop then runs once more.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      return fail("the stream ends before its final block");
    }
  }
  inflateEnd(&z);
  return out;
}

std::vector<uint8_t> DeflateUtils::DecompressBytes(const std::vector<uint8_t>& bytes, int offset) {
  if (offset < 0) throw std::runtime_error("inflate: negative offset");
  std::string error;
  auto out = TryDecompressBytes(bytes, size_t(offset), &error);
  if (!out) throw std::runtime_error(error);
  return std::move(*out);
}

// Skips the first two bytes, so the output of CompressString, which has nothing in front of the
// stream, does not fit here as it is. Input shorter than two bytes throws.
std::string DeflateUtils::DecompressString(const std::vector<uint8_t>& bytes) {
  auto out = DecompressBytes(bytes, 2);
  return std::string(out.begin(), out.end());
}

std::shared_ptr<jsb::ByteBuffer> DeflateUtils::DecompressBytes(const std::shared_ptr<jsb::ByteBuffer>& buffer,
                                                               int offset) {
  if (!buffer) throw std::runtime_error("inflate: no buffer");
  return jsb::ByteBuffer::Make(DecompressBytes(buffer->ToVector(), offset));
}

}  // namespace Zarvo
