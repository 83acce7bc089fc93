/*
 * Edits UTF-8 text through a caret and an anchor, both byte offsets, whose span is the selection.
 * Typed input is split into characters and each is checked against the rules before the accepted
 * ones replace the selection in one step. Deleting a single character first selects it, so both
 * kinds of deletion share one path. The caret moves find character or line boundaries and then
 * either drag the anchor along or leave it.
 */
#include "platform/toolkit/edit_buffer.h"

// Must be defined before the include: it selects the 8-bit PCRE2 functions, which fit UTF-8 in
// std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace gui {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte length of the character at i, read from its lead byte. A sequence that is cut short
// yields only the bytes that belong to it: E2 82 AC gives 3, E2 followed by "A" gives 1. For i
// inside the text the result is at least 1, so loops that step by it end.
size_t CharLen(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + n > s.size()) n = s.size() - i;
  for (size_t k = 1; k < n; ++k)
    if (!IsContinuation(static_cast<unsigned char>(s[i + k]))) return k;
  return n;
}

}  // namespace

// Owns both PCRE2 handles and frees them together.
struct EditBuffer::Pattern {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  ~Pattern() {
    if (data) pcre2_match_data_free(data);
    if (code) pcre2_code_free(code);
  }
};

EditBuffer::EditBuffer() = default;
// Defined here because the unique_ptr can only delete Pattern where its type is complete.
EditBuffer::~EditBuffer() = default;

size_t EditBuffer::Length(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += CharLen(s, i)) ++n;
  return n;
}

size_t EditBuffer::OffsetOf(const std::string& s, size_t characters) {
  size_t i = 0;
  for (; i < s.size() && characters > 0; --characters) i += CharLen(s, i);
  return i;
}

void EditBuffer::SetText(const std::string& text) {
  _text = text;
  _caret = _anchor = _text.size();
}

std::string EditBuffer::selectedText() const { return _text.substr(selectionStart(), selectionEnd() - selectionStart()); }

size_t EditBuffer::Prev(size_t pos) const {
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && IsContinuation(static_cast<unsigned char>(_text[pos]))) --pos;
  return pos;
}

size_t EditBuffer::Next(size_t pos) const { return pos >= _text.size() ? _text.size() : pos + CharLen(_text, pos); }

void EditBuffer::SetSelection(size_t anchor, size_t caret) {
  auto fix = [&](size_t p) {
    // The end of the text is a valid position, so only offsets before it are moved back: in a lone
    // three-byte character, 2 becomes 0 and 3 stays.
    p = std::min(p, _text.size());
    while (p > 0 && p < _text.size() && IsContinuation(static_cast<unsigned char>(_text[p]))) --p;
    return p;
  };
  _anchor = fix(anchor);
  _caret = fix(caret);
}

bool EditBuffer::set_restrict(const std::string& pattern, std::string* error) {
  if (pattern.empty()) {
    _pattern.reset();
    _restrict.clear();
    return true;
  }
  int code = 0;
  PCRE2_SIZE offset = 0;
  // Anchoring at both ends makes the pattern cover the whole character. The old pattern is
  // replaced only after this succeeds.
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                 PCRE2_UTF | PCRE2_ANCHORED | PCRE2_ENDANCHORED, &code, &offset, nullptr);
  if (!re) {
    if (error) {
      PCRE2_UCHAR msg[256];
      pcre2_get_error_message(code, msg, sizeof msg);
      *error = "restrict pattern \"" + pattern + "\" at " + std::to_string(offset) + ": " +
               reinterpret_cast<const char*>(msg);
    }
    return false;
  }
  auto p = std::make_unique<Pattern>();
  p->code = re;
  // Allocated once and reused by each check.
  p->data = pcre2_match_data_create_from_pattern(re, nullptr);
  _pattern = std::move(p);
  _restrict = pattern;
  return true;
}

bool EditBuffer::Allowed(const std::string& ch) const {
  if (!_pattern) return true;
  int rc = pcre2_match(_pattern->code, reinterpret_cast<PCRE2_SPTR>(ch.data()), ch.size(), 0, 0, _pattern->data,
                       nullptr);
  // Negative codes cover both no match and errors, so either refuses the character.
  return rc >= 0;
}

bool EditBuffer::Insert(const std::string& input) {
  size_t start = selectionStart(), end = selectionEnd();
  // Characters that survive outside the selection. With maxLength 5 and "ell" selected in "hello",
  // kept is 2, so inserting "ipsum" takes "ips" and gives "hipso".
  size_t kept = Length(_text) - Length(_text.substr(start, end - start));
  std::string accepted;
  for (size_t i = 0; i < input.size();) {
    size_t n = CharLen(input, i);
    std::string ch = input.substr(i, n);
    i += n;
    if (n == 1 && static_cast<unsigned char>(ch[0]) >= 0x80) continue;  // a broken sequence
    if (ch == "\r") ch = "\n";
    if (ch == "\n" && !multiline) continue;
    if (n == 1 && static_cast<unsigned char>(ch[0]) < 0x20 && ch != "\n" && ch != "\t") continue;
    // Line breaks skip the pattern, since multiline has already decided on them.
    if (ch != "\n" && !Allowed(ch)) continue;
    if (maxLength > 0 && kept >= maxLength) break;
    accepted += ch;
    ++kept;
  }
  // Empty input over a selection still deletes it.
  if (accepted.empty() && (start == end || !input.empty())) return false;  // refused input keeps the selection
  _text.replace(start, end - start, accepted);
  _caret = _anchor = start + accepted.size();
  return true;
}

bool EditBuffer::EraseSelection() {
  size_t s = selectionStart(), e = selectionEnd();
  if (s == e) return false;
  _text.erase(s, e - s);
  _caret = _anchor = s;
  return true;
}

bool EditBuffer::Backspace() {
  if (!hasSelection()) {
    if (_caret == 0) return false;
    // Selects the character before the caret for EraseSelection to remove.
    _anchor = Prev(_caret);
  }
  return EraseSelection();
}

bool EditBuffer::Delete() {
  if (!hasSelection()) {
    if (_caret >= _text.size()) return false;
    _anchor = Next(_caret);
  }
  return EraseSelection();
}

// Does not check pos: callers must pass a character boundary within the text.
void EditBuffer::MoveTo(size_t pos, bool extend) {
  _caret = pos;
  if (!extend) _anchor = pos;
}

void EditBuffer::MoveLeft(bool extend) {
  // A plain move with a selection only collapses it to that side, without a further step.
  if (hasSelection() && !extend) MoveTo(selectionStart(), false);
  else MoveTo(Prev(_caret), extend);
}

void EditBuffer::MoveRight(bool extend) {
  if (hasSelection() && !extend) MoveTo(selectionEnd(), false);
  else MoveTo(Next(_caret), extend);
}

void EditBuffer::MoveHome(bool extend) {
  // Searches before the caret, because a break right at it ends the current line: in "ab\ncd" with
  // the caret at 2, the result is 0, not 3. At 0 the subtraction would wrap round, hence the
  // separate case.
  size_t nl = _caret == 0 ? std::string::npos : _text.rfind('\n', _caret - 1);
  MoveTo(nl == std::string::npos ? 0 : nl + 1, extend);
}

void EditBuffer::MoveEnd(bool extend) {
  // Starts at the caret itself, so a caret already at the line's end stays put.
  size_t nl = _text.find('\n', _caret);
  MoveTo(nl == std::string::npos ? _text.size() : nl, extend);
}

}  // namespace gui
