// The signed release record "vs.release" and its signature: any bytes are refused with a reason
// unless they carry a valid signature of the target's own key, which no input can; any body
// that parses writes back to the same text and record; a parsed record signed with the key
// reads back, signature and all, as the same record; with one byte of its body changed, never.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_engine.h"
#include "manifest/release_record.h"
#include "manifest/signature.h"

using zarvo::fuzz::Check;

namespace {

const Zarvo::KeyPair& Key() {
  static const Zarvo::KeyPair pair = [] {
    Zarvo::KeyPair p;
    std::string error;
    if (!Zarvo::GenerateKeyPair(p, error)) zarvo::fuzz::Fail("no key");
    return p;
  }();
  return pair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto& key = Key();
  const auto signedRead = Zarvo::ReadSignedRelease(bytes, key.publicHex);
  Check(!signedRead.ok && !signedRead.error.empty(), "nothing unsigned by the key is taken");

  const auto read = Zarvo::ParseReleaseBody(bytes);
  if (!read.ok) {
    Check(!read.error.empty(), "a refusal names its reason");
    return 0;
  }
  for (const auto& f : read.record.files) Check(Zarvo::IsSafeResourcePath(f.path), "every path is safe");
  const std::string written = Zarvo::WriteReleaseBody(read.record);
  Check(written == bytes, "a body that parses is the one text of its record");
  std::string text, error;
  Check(Zarvo::WriteSignedRelease(read.record, key.privatePem, text, error), "the record can be signed");
  const auto back = Zarvo::ReadSignedRelease(text, key.publicHex);
  Check(back.ok && back.record == read.record, "a signed record reads back");
  std::string changed = text;
  changed[size / 2] = char(changed[size / 2] ^ 1);
  Check(!Zarvo::ReadSignedRelease(changed, key.publicHex).ok, "a changed body fails its signature");
  return 0;
}
