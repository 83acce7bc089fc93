// The scripts' inflate (DeflateUtils.DecompressBytes): any bytes at any offset inflate or are
// refused with a reason, never crash, never give more than the bound; what inflates compresses
// back to a stream that inflates to the same bytes.
//
// Input: byte 0 the offset (modulo 8), the rest the data.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_engine.h"
#include "resources/deflate_utils.h"

using zarvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  constexpr size_t kBound = 1 << 20;
  const size_t offset = data[0] % 8;
  const std::vector<uint8_t> bytes(data + 1, data + size);
  std::string error;
  const auto out = Zarvo::DeflateUtils::TryDecompressBytes(bytes, offset, &error, kBound);
  if (!out) {
    Check(error.rfind("inflate: ", 0) == 0, "a refusal names its reason");
    return 0;
  }
  Check(out->size() <= kBound, "never past the bound");
  const auto again = Zarvo::DeflateUtils::TryDecompressBytes(Zarvo::DeflateUtils::CompressBytes(*out), 0, &error, kBound);
  Check(again && *again == *out, "compressing and inflating again gives the same bytes");
  return 0;
}
