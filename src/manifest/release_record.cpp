/*
 * Writes, signs, reads and checks the text record that ties a release number to a manifest and its
 * files. Writing produces the body lines and appends a signature over exactly those bytes. Reading
 * goes the other way: the last line is split off, the signature is verified over everything before
 * it, and only then is the body parsed. The parser takes one fixed line order and one spelling of
 * numbers and digests. A separate step compares a parsed record with the manifest's entries.
 */
#include "manifest/release_record.h"

#include <openssl/evp.h>

#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "manifest/signature.h"

namespace Zarvo {

namespace {

constexpr std::string_view kFirstLine = "zarvo-release 1";
constexpr std::string_view kSignature = "signature ";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is not the written form: one text per record
}

// The length must match exactly, so out needs room for n bytes and no more. On a bad digit the
// bytes before it have already been written; callers must not use out after false.
bool ReadHex(std::string_view text, unsigned char* out, size_t n) {
  if (text.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

std::string Hex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

// A decimal number without sign, leading zeros (but "0") or anything after it.
bool ReadNumber(std::string_view text, uint64_t& out) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits. A larger number of 20 digits
  // gets past this test and is refused by from_chars as out of range.
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Splits off the text up to the first space.
std::string_view Word(std::string_view& rest) {
  // Without a space the whole text is the word and rest becomes empty. "12 ab my file" gives "12"
  // and leaves "ab my file"; since a path is what remains after the other words, it may contain
  // spaces.
  const size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

ReleaseReadResult Refuse(std::string error) {
  ReleaseReadResult r;
  r.error = std::move(error);
  return r;
}

}  // namespace

Sha256 Sha256Of(std::string_view bytes) {
  Sha256 digest{};
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_sha256(), nullptr);
  return digest;
}

std::string HexOf(const Sha256& digest) { return Hex(digest.data(), digest.size()); }

// These bytes are what gets signed, so any change in spacing, order or number format changes the
// signature. Files keep the order of record.files.
std::string WriteReleaseBody(const ReleaseRecord& record) {
  std::string out;
  out.reserve(128 + record.files.size() * 96);
  out += kFirstLine;
  out += "\nrelease " + std::to_string(record.release) + "\n";
  out += "manifest " + std::to_string(record.manifestSize) + " " + HexOf(record.manifestSha256) + "\n";
  for (const auto& f : record.files) {
    out += "file " + std::to_string(f.size) + " " + HexOf(f.sha256) + " " + f.path + "\n";
  }
  return out;
}

bool WriteSignedRelease(const ReleaseRecord& record, std::string_view privateKeyPem,
                        std::string& out, std::string& error) {
  const std::string body = WriteReleaseBody(record);
  std::string signature;
  // On failure out is left as it was; it is assigned only once there is a signature.
  if (!SignBytes(privateKeyPem, body, signature, error)) return false;
  out = body;
  out += kSignature;
  out += Hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
  out += "\n";
  return true;
}

ReleaseReadResult ParseReleaseBody(std::string_view body) {
  if (body.size() > MaxReleaseRecordBytes) {
    return Refuse("the release record is " + std::to_string(body.size()) + " bytes, more than " +
                  std::to_string(MaxReleaseRecordBytes));
  }
  ReleaseReadResult result;
  ReleaseRecord& record = result.record;
  // Holds views into the caller's bytes, which stay put: remove_prefix below shortens only the
  // view named body.
  std::unordered_set<std::string_view> seen;
  bool haveRelease = false, haveManifest = false;
  size_t lineNo = 0;
  while (!body.empty()) {
    ++lineNo;
    const size_t nl = body.find('\n');
    // A last line without its '\n' is refused, so a body cut in mid-line cannot pass as a shorter
    // one.
    if (nl == std::string_view::npos) return Refuse("line " + std::to_string(lineNo) + " has no line end");
    std::string_view rest = body.substr(0, nl);
    body.remove_prefix(nl + 1);
    const std::string at = "line " + std::to_string(lineNo) + ": ";
    if (lineNo == 1) {
      if (rest != kFirstLine) return Refuse("not a release record (first line is not \"zarvo-release 1\")");
      continue;
    }
    const std::string_view key = Word(rest);
    // In the one order the format has: release, manifest, then the files.
    if (key == "release") {
      if (lineNo != 2 || !ReadNumber(rest, record.release)) return Refuse(at + "a bad or second release line");
      haveRelease = true;
    } else if (key == "manifest") {
      // The order of the tests matters: Word(rest) takes the size off the front, and ReadHex then
      // sees the digest alone. Anything after the digest makes its length wrong and is refused.
      if (lineNo != 3 || !haveRelease || !ReadNumber(Word(rest), record.manifestSize) ||
          !ReadHex(rest, record.manifestSha256.data(), 32)) {
        return Refuse(at + "a bad or second manifest line");
      }
      haveManifest = true;
    } else if (key == "file") {
      if (!haveManifest) return Refuse(at + "a file line before the release and manifest lines");
      ReleaseFile file;
      if (!ReadNumber(Word(rest), file.size) || !ReadHex(Word(rest), file.sha256.data(), 32)) {
        return Refuse(at + "a file line needs a size and a 64-digit SHA-256");
      }
      // Both words are gone by now, so rest is the path up to the line end.
      if (!IsSafeResourcePath(rest)) return Refuse(at + "an unsafe path");
      if (!seen.insert(rest).second) return Refuse(at + "the path " + std::string(rest) + " is listed twice");
      file.path = std::string(rest);
      record.files.push_back(std::move(file));
    } else {
      return Refuse(at + "an unknown line");
    }
  }
  if (lineNo == 0) return Refuse("the release record is empty");
  // Reached with a flag unset when the body stops early, for example after its first line. A
  // record without file lines is accepted.
  if (!haveRelease || !haveManifest) return Refuse("the release record lacks its release or manifest line");
  result.ok = true;
  return result;
}

ReleaseReadResult ReadSignedRelease(std::string_view bytes, std::string_view publicKey) {
  if (bytes.size() > MaxReleaseRecordBytes) {
    return Refuse("the release record is " + std::to_string(bytes.size()) + " bytes, more than " +
                  std::to_string(MaxReleaseRecordBytes));
  }
  // The signature line is the last line; it signs every byte before it.
  if (bytes.empty() || bytes.back() != '\n') return Refuse("the release record does not end with a line end");
  // The final '\n' is left out of the search, so this finds the line end before the signature
  // line. In "A\nsignature ...\n" it is at 1, sigAt is 2, and the signed body is "A\n" with its
  // line end.
  const size_t lastStart = bytes.substr(0, bytes.size() - 1).rfind('\n');
  const size_t sigAt = lastStart == std::string_view::npos ? 0 : lastStart + 1;
  std::string_view line = bytes.substr(sigAt, bytes.size() - 1 - sigAt);
  if (line.substr(0, kSignature.size()) != kSignature) return Refuse("the release record is not signed");
  line.remove_prefix(kSignature.size());
  unsigned char signature[64];
  if (!ReadHex(line, signature, sizeof signature)) return Refuse("the release record's signature is not 128 hex digits");
  const std::string_view body = bytes.substr(0, sigAt);
  std::string why;
  // Verification comes before parsing, so ParseReleaseBody sees only bytes that the key has
  // vouched for.
  if (!VerifySignature(publicKey, body,
                       std::string_view(reinterpret_cast<const char*>(signature), sizeof signature), why)) {
    return Refuse("the release record: " + why);
  }
  return ParseReleaseBody(body);
}

// Compares paths and sizes; the entries' crc and the record's manifest digest play no part here.
// The map borrows paths and files from record, which must not change meanwhile.
bool MatchesManifest(const ReleaseRecord& record, const std::vector<ManifestEntry>& entries,
                     std::string& error) {
  std::unordered_map<std::string_view, const ReleaseFile*> byPath;
  byPath.reserve(record.files.size());
  for (const auto& f : record.files) byPath.emplace(f.path, &f);
  for (const auto& e : entries) {
    const auto it = byPath.find(e.path);
    if (it == byPath.end()) {
      error = "the release record does not list " + e.path;
      return false;
    }
    if (it->second->size != e.size) {
      error = "the release record gives " + e.path + " another size than vs.bytes";
      return false;
    }
  }
  // Every entry has been found by now, so equal counts mean that the record lists nothing more.
  // This relies on entries holding no path twice, which ReadManifest ensures.
  if (byPath.size() != entries.size()) {
    error = "the release record lists files vs.bytes does not";
    return false;
  }
  return true;
}

}  // namespace Zarvo
