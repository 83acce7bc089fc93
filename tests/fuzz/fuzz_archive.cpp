// Asset archives (.qvx) from the network or a damaged cache: any bytes are refused or opened,
// never crash or read outside the bytes; every entry of an opened archive lies inside its body,
// and its payloads are readable. Half the inputs get their header's CRC fixed up so that the
// parser's table reading is reached.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size > eng::Archive::HeaderSize && (data[size - 1] & 1)) {
    const uint32_t crc = eng::Crc32(std::span<const uint8_t>(bytes).subspan(eng::Archive::HeaderSize));
    std::memcpy(bytes.data() + 8, &crc, 4);  // little-endian hosts
  }
  const size_t total = bytes.size();
  std::string error;
  auto archive = eng::Archive::Parse(std::move(bytes), 0, "fuzz", &error);
  if (!archive) {
    if (error.empty()) std::abort();
    return 0;
  }
  uint64_t sum = 0;
  for (const auto& entry : archive->entries()) {
    if (static_cast<uint64_t>(entry.offset) + entry.size > total) std::abort();
    const auto payload = archive->Payload(entry);
    if (payload.size() != entry.size) std::abort();
    for (uint8_t b : payload) sum += b;
    if (archive->Find(entry.name) == nullptr) std::abort();
  }
  return sum == 0xffffffffffffffffull;
}
