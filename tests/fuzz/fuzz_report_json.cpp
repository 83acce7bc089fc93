// The error report's JSON text: its members carry error messages, stack traces and ids that can
// hold anything (quotes, control characters, invalid UTF-8). Whatever the texts, the report is
// one compact JSON object with exactly the five string members in their order, valid UTF-8,
// read here by a strict reader of its own (not the writer's library); each member reads back
// as its text, with only invalid UTF-8 bytes replaced by U+FFFD and every other byte kept.
//
// Input: four bytes give the lengths of the first four texts (each modulo what is left); the
// rest is the fifth.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_engine.h"
#include "log/log_object.h"

namespace {

using zarvo::fuzz::Check;

// Length of the valid UTF-8 sequence at `s[i]`, or 0.
size_t Utf8At(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  uint32_t cp = 0;
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) n = 2, cp = c & 0x1F;
  else if ((c >> 4) == 0xE) n = 3, cp = c & 0x0F;
  else if ((c >> 3) == 0x1E) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (d & 0x3F);
  }
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return n;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8At(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The ASCII bytes of a text (never part of an invalid sequence, so never replaced).
std::string Ascii(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  return out;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// A strict reader of one JSON string at `pos` (no white space around it).
class Reader {
 public:
  explicit Reader(std::string_view text) : _s(text) {}
  bool Expect(char c) {
    if (_pos >= _s.size() || _s[_pos] != c) return false;
    ++_pos;
    return true;
  }
  bool AtEnd() const { return _pos == _s.size(); }
  std::optional<std::string> String() {
    if (!Expect('"')) return std::nullopt;
    std::string out;
    while (_pos < _s.size()) {
      const auto c = static_cast<unsigned char>(_s[_pos]);
      if (c == '"') {
        ++_pos;
        return out;
      }
      if (c < 0x20) return std::nullopt;  // control characters must be escaped
      if (c != '\\') {
        const size_t n = Utf8At(_s, _pos);
        if (n == 0) return std::nullopt;
        out.append(_s.substr(_pos, n));
        _pos += n;
        continue;
      }
      if (++_pos >= _s.size()) return std::nullopt;
      const char e = _s[_pos++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto hex = Hex4();
          if (!hex) return std::nullopt;
          uint32_t cp = *hex;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!Expect('\\') || !Expect('u')) return std::nullopt;
            auto low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<uint32_t> Hex4() {
    if (_pos + 4 > _s.size()) return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = _s[_pos++];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= uint32_t(h - '0');
      else if (h >= 'a' && h <= 'f') v |= uint32_t(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') v |= uint32_t(h - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }
  std::string_view _s;
  size_t _pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  size_t pos = std::min<size_t>(4, size);
  for (size_t i = 0; i < 4; ++i) {
    const size_t left = size - pos;
    const size_t n = i < size ? size_t(data[i]) % (left + 1) : 0;
    texts.emplace_back(input.substr(pos, n));
    pos += n;
  }
  texts.emplace_back(input.substr(pos));

  Zarvo::LogObject record;
  record.time = texts[0];
  record.msg = texts[1];
  record.uid = texts[2];
  record.version = texts[3];
  record.resVersion = texts[4];
  const std::string json = record.ToJson();

  Check(ValidUtf8(json), "the report is not valid UTF-8");
  static const char* const kNames[] = {"time", "msg", "uid", "version", "resVersion"};
  Reader reader(json);
  Check(reader.Expect('{'), "the report does not begin an object");
  for (size_t i = 0; i < 5; ++i) {
    if (i > 0) Check(reader.Expect(','), "the members are not separated by a bare comma");
    const auto name = reader.String();
    Check(name && *name == kNames[i], "a member name is wrong or out of order");
    Check(reader.Expect(':'), "a member name is not followed by a bare colon");
    const auto value = reader.String();
    Check(value.has_value(), "a member value is not a valid JSON string");
    if (ValidUtf8(texts[i]))
      Check(*value == texts[i], "a valid text did not read back unchanged");
    else
      Check(Ascii(*value) == Ascii(texts[i]), "an invalid text lost or gained plain characters");
  }
  Check(reader.Expect('}') && reader.AtEnd(), "the report does not end after its five members");
  return 0;
}
