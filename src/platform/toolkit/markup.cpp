/*
 * Turns tagged text into a flat list of styled runs, with one parser for square-bracket tags and
 * one for an HTML subset. Both walk the input by byte index and collect plain text in a pending
 * string, which they hand to the Builder before a recognised tag takes effect, so the text gets
 * the style that held when it was read. The Builder keeps a stack of complete styles: opening an
 * element pushes a changed copy of the top one, closing it pops back. The small helpers check
 * numbers, colours and link targets and bound how far a parser looks ahead.
 */
#include "platform/toolkit/markup.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gui {
namespace {

constexpr int kMaxSize = 200;       // font sizes above this are refused
constexpr size_t kMaxName = 16;     // tag names
constexpr size_t kMaxValue = 2048;  // attribute values and link targets

std::string Lower(std::string s) {
  // The cast to unsigned char matters: UTF-8 bytes above 0x7F may be negative as char, which
  // std::tolower does not accept.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Accepts unsigned decimal digits with optional blanks around them; a sign or a unit such as
// "20px" fails. On failure `out` keeps its value, and callers rely on that by presetting it to 0.
bool ParseInt(const std::string& s, int& out) {
  std::string t = Trim(s);
  // Six digits at most keep v at or below 999999, so the sum below cannot overflow an int.
  if (t.empty() || t.size() > 6) return false;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// A link target: printable text without spaces or quotes, of a known scheme or none.
bool SafeLink(const std::string& href) {
  if (href.empty() || href.size() > kMaxValue) return false;
  // Reading as unsigned char lets bytes from 0x80 up pass, so UTF-8 text in a target is accepted.
  for (unsigned char c : href)
    if (c < 0x21 || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>') return false;
  size_t colon = href.find(':');
  size_t slash = href.find('/');
  // A colon marks a scheme only when no slash comes before it: "a/b:c" counts as a path and
  // passes, while "foo:bar" is refused because foo is not in the list.
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
    std::string scheme = Lower(href.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "ui" || scheme == "event";
  }
  return true;
}

// Writes one code point as one to four UTF-8 bytes; the caller has already refused surrogates and
// values past 0x10FFFF. For example 0x20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) out += static_cast<char>(cp);
  else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Finds `c` in s[from, to); npos when it is not there (a bounded look ahead).
size_t FindWithin(const std::string& s, char c, size_t from, size_t to) {
  to = std::min(to, s.size());
  for (size_t k = from; k < to; ++k)
    if (s[k] == c) return k;
  return std::string::npos;
}

// The needle must lie wholly inside [from, to): one that starts before `to` but runs past it is
// not found. The result is an index into s, not into the window.
size_t FindWithin(const std::string& s, const char* needle, size_t from, size_t to) {
  to = std::min(to, s.size());
  if (from >= to) return std::string::npos;
  size_t at = std::string_view(s).substr(from, to - from).find(needle);
  return at == std::string_view::npos ? std::string::npos : from + at;
}

// The end of a tag opened at `open`: the first `closer` before `limit`, unless `opener` or a
// line break comes first (then npos). One scan, so a text of many openers stays linear.
size_t TagEnd(const std::string& s, size_t open, char opener, char closer, size_t limit) {
  // Here `limit` is an absolute index into s rather than a length, so callers add the position of
  // the opener.
  limit = std::min(limit, s.size());
  for (size_t k = open + 1; k < limit; ++k) {
    if (s[k] == closer) return k;
    if (s[k] == opener || s[k] == '\n') return std::string::npos;
  }
  return std::string::npos;
}

// Decides whether new text can extend the last run. The colour is compared only when it is set,
// and an image on either side prevents a merge, so text after an image starts a run of its own.
bool SameStyle(const MarkupRun& a, const MarkupRun& b) {
  return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.hasColor == b.hasColor &&
         (!a.hasColor || a.color == b.color) && a.size == b.size && a.font == b.font && a.link == b.link &&
         a.image.empty() && b.image.empty();
}

// The runs being built: a style stack over one output list.
class Builder {
 public:
  // The nameless frame at the bottom holds the default style. Close never removes it, so style()
  // has a frame to read at any time, and depth() leaves it out of the count.
  Builder(const MarkupLimits& limits) : _limits(limits) { _stack.push_back({"", MarkupRun{}}); }
  const MarkupRun& style() const { return _stack.back().style; }
  int depth() const { return static_cast<int>(_stack.size()) - 1; }
  bool full() const { return _result.runs.size() >= _limits.maxRuns; }

  void Text(const std::string& s) {
    if (s.empty()) return;
    const MarkupRun& st0 = style();
    // Merging comes before the bound check, so text in an unchanged style still extends the last
    // run when the list is full, without marking the result as truncated.
    if (!_result.runs.empty() && SameStyle(_result.runs.back(), st0)) {
      _result.runs.back().text += s;
      return;
    }
    MarkupRun st = st0;
    if (full()) {
      // Past the bound: the text joins the last run as it is.
      _result.truncated = true;
      if (!_result.runs.empty()) _result.runs.back().text += s;
      return;
    }
    st.text = s;
    _result.runs.push_back(std::move(st));
  }
  // An image takes the current style, including the link, so an image inside a link carries its
  // target. Past the run bound it is dropped, as there is no text to join to another run.
  void Image(const std::string& url, int w, int h) {
    if (full()) {
      _result.truncated = true;
      return;
    }
    MarkupRun st = style();
    st.text.clear();
    st.image = url;
    st.imageWidth = w;
    st.imageHeight = h;
    _result.runs.push_back(std::move(st));
  }
  // False when the element may not open (too deep).
  bool Open(const std::string& name, const MarkupRun& style) {
    // The check comes before the push: with maxDepth 32, the element that would be the 33rd open
    // one is refused and the stack stays as it was.
    if (depth() >= _limits.maxDepth) {
      _result.truncated = true;
      return false;
    }
    _stack.push_back({name, style});
    return true;
  }
  // Closes the innermost open element of this name (and those inside it); false when none.
  bool Close(const std::string& name) {
    // The loop runs from the top frame down to index 1. With b and then i open, closing b finds it
    // at index 1 and shrinks the stack to the base frame, which ends i as well; a later closing i
    // finds nothing.
    for (size_t i = _stack.size(); i-- > 1;) {
      if (_stack[i].name == name) {
        _stack.resize(i);
        return true;
      }
    }
    return false;
  }
  // Moves the result out, so this is the last call on a Builder.
  MarkupResult Take() { return std::move(_result); }
  void Truncated() { _result.truncated = true; }

 private:
  struct Frame {
    std::string name;
    MarkupRun style;
  };
  // Held by reference: the limits passed to the constructor must outlive the Builder.
  const MarkupLimits& _limits;
  std::vector<Frame> _stack;
  MarkupResult _result;
};

}  // namespace

std::string MarkupResult::PlainText() const {
  std::string out;
  for (auto& r : runs) out += r.text;
  return out;
}

bool Markup::ParseColor(const std::string& text, Color& out) {
  std::string t = Trim(text);
  if (t.empty() || t[0] != '#') return false;
  std::string hex = t.substr(1);
  // Each short digit is doubled, so "#F80" is read as FF8800.
  if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
  if (hex.size() != 6 && hex.size() != 8) return false;
  // Alpha starts at 255, so a six-digit colour comes out opaque; only the eight-digit form
  // overwrites it.
  uint32_t v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < hex.size(); i += 2) {
    int n = 0;
    for (size_t k = i; k < i + 2; ++k) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(hex[k])));
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      n = n * 16 + d;
    }
    v[i / 2] = static_cast<uint32_t>(n);
  }
  // Written only after all digits have passed, so a failed parse leaves the caller's colour alone.
  // "#FF8000" gives 1, 128/255 (about 0.5), 0 and 1.
  out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
  return true;
}

MarkupResult Markup::ParseUbb(const std::string& input, const MarkupLimits& limits) {
  Builder b(limits);
  // The cut counts bytes, and later indexes and look-aheads refer to this shortened copy, not to
  // the input.
  std::string text = input.substr(0, std::min(input.size(), limits.maxInput));
  if (text.size() < input.size()) b.Truncated();
  std::string pending;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      size_t next = text.find('[', i);
      if (next == std::string::npos) next = text.size();
      pending.append(text, i, next - i);
      i = next;
      continue;
    }
    // A tag: [name], [name=value] or [/name], on one line, of bounded length.
    size_t close = TagEnd(text, i, '[', ']', i + 2 + kMaxName + kMaxValue);
    // An opener without a usable end is plain text. Only that one character is consumed, so a real
    // tag right behind it is still recognised: in "[[b]" the first bracket is kept and [b] opens.
    if (close == std::string::npos) {
      pending += '[';
      ++i;
      continue;
    }
    std::string body = text.substr(i + 1, close - i - 1);
    bool closing = !body.empty() && body[0] == '/';
    if (closing) body = body.substr(1);
    size_t eq = body.find('=');
    // Only the first '=' splits the tag, so [url=a?x=1] keeps "a?x=1" as its value. Without one,
    // eq is npos and the whole body is the name.
    std::string name = Lower(Trim(body.substr(0, eq)));
    std::string value = eq == std::string::npos ? "" : Trim(body.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    static const char* known[] = {"b", "i", "u", "color", "size", "font", "url", "img"};
    bool isKnown = name.size() <= kMaxName && std::find_if(std::begin(known), std::end(known), [&](const char* k) {
                                                 return name == k;
                                               }) != std::end(known);
    if (!isKnown) {
      pending.append(text, i, close - i + 1);
      i = close + 1;
      continue;
    }
    // Pending text belongs to the style before this tag, so it has to be handed over before Open,
    // Close or Image runs.
    b.Text(pending);
    pending.clear();
    size_t after = close + 1;
    if (closing) {
      if (!b.Close(name)) {}  // a stray closing tag is dropped
      i = after;
      continue;
    }
    if (name == "img") {
      // [img]url[/img]: the URL runs to the closing tag.
      size_t end = FindWithin(text, "[/img]", after, after + kMaxValue);
      std::string url = end == std::string::npos ? "" : Trim(text.substr(after, end - after));
      if (end != std::string::npos && SafeLink(url)) {
        int w = 0, h = 0;
        // The optional value gives the size: [img=32x16] yields w = 32 and h = 16. Without an 'x',
        // or for a part that is no number, the size stays 0.
        if (size_t x = value.find('x'); x != std::string::npos) {
          ParseInt(value.substr(0, x), w);
          ParseInt(value.substr(x + 1), h);
        }
        b.Image(url, std::clamp(w, 0, 4096), std::clamp(h, 0, 4096));
        // Skips the closing tag too; 6 is the length of "[/img]".
        i = end + 6;
      } else {
        // Only the opening tag becomes text. Scanning goes on right behind it, so tags in the rest
        // still count.
        pending.append(text, i, after - i);
        i = after;
      }
      continue;
    }
    // Starting from a copy of the enclosing style makes nested tags add up. A bad value changes
    // nothing in the copy, but the element still opens, so its closing tag finds a match.
    MarkupRun st = b.style();
    if (name == "b") st.bold = true;
    else if (name == "i") st.italic = true;
    else if (name == "u") st.underline = true;
    else if (name == "color") {
      Color c;
      if (ParseColor(value, c)) {
        st.hasColor = true;
        st.color = c;
      }
    } else if (name == "size") {
      int n = 0;
      if (ParseInt(value, n) && n > 0 && n <= kMaxSize) st.size = n;
    } else if (name == "font") {
      if (!value.empty() && value.size() <= 64) st.font = value;
    } else if (name == "url") {
      // [url=href]text[/url], or [url]href[/url].
      std::string href = value;
      if (href.empty()) {
        // This only peeks at the target. Since i moves just past the opening tag, the same
        // characters are parsed again and become the visible text of the link.
        size_t end = FindWithin(text, "[/url]", after, after + kMaxValue);
        if (end != std::string::npos) href = Trim(text.substr(after, end - after));
      }
      if (SafeLink(href)) {
        st.link = href;
        st.underline = true;
      }
    }
    if (!b.Open(name, st)) pending.append(text, i, after - i);
    i = after;
  }
  b.Text(pending);
  return b.Take();
}

MarkupResult Markup::ParseHtml(const std::string& input, const MarkupLimits& limits) {
  Builder b(limits);
  std::string text = input.substr(0, std::min(input.size(), limits.maxInput));
  if (text.size() < input.size()) b.Truncated();
  std::string pending;
  size_t i = 0;
  auto entity = [&](size_t at, size_t& used) -> std::optional<std::string> {
    // The window of 11 bytes is enough for the longest accepted form, such as "&#x10FFFF;" with
    // 10. On success `used` is the full length with '&' and ';', so 8 for "&#x20AC;".
    size_t semi = FindWithin(text, ';', at, at + 11);
    if (semi == std::string::npos) return std::nullopt;
    std::string name = text.substr(at + 1, semi - at - 1);
    used = semi - at + 1;
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "amp") return "&";
    if (name == "quot") return "\"";
    if (name == "apos") return "'";
    if (name == "nbsp") return "\xC2\xA0";
    if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string digits = name.substr(hex ? 2 : 1);
      // Six digits, decimal or hexadecimal, fit easily in 32 bits, so cp cannot wrap around before
      // the range check.
      if (digits.empty() || digits.size() > 6) return std::nullopt;
      uint32_t cp = 0;
      for (char c : digits) {
        char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        int d = l >= '0' && l <= '9' ? l - '0' : hex && l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
        if (d < 0) return std::nullopt;
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      }
      // No NUL, controls, surrogates or code points past the last.
      if (cp == 0 || (cp < 0x20 && cp != '\n' && cp != '\t') || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return std::nullopt;
      std::string out;
      AppendUtf8(out, cp);
      return out;
    }
    return std::nullopt;
  };
  // Attribute values with entities decoded.
  auto decode = [&](const std::string& v) {
    std::string out;
    for (size_t k = 0; k < v.size();) {
      if (v[k] == '&') {
        size_t semi = FindWithin(v, ';', k, k + 8);
        std::string ent = semi == std::string::npos ? "" : v.substr(k, semi - k + 1);
        static const std::pair<const char*, const char*> simple[] = {
            {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"}};
        bool done = false;
        for (auto& [e, r] : simple)
          if (ent == e) {
            out += r;
            k = semi + 1;
            done = true;
            break;
          }
        if (done) continue;
      }
      out += v[k++];
    }
    return out;
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '&') {
      size_t used = 0;
      if (auto e = entity(i, used)) {
        pending += *e;
        i += used;
      } else {
        // Text that is no known entity keeps its '&', and scanning resumes at the next character.
        pending += '&';
        ++i;
      }
      continue;
    }
    if (c != '<') {
      size_t next = text.find_first_of("<&", i);
      if (next == std::string::npos) next = text.size();
      pending.append(text, i, next - i);
      i = next;
      continue;
    }
    // Allows far more length than the UBB parser because one tag may carry several attributes.
    size_t close = TagEnd(text, i, '<', '>', i + 2 + kMaxName + 8 * kMaxValue);
    if (close == std::string::npos) {
      pending += '<';
      ++i;
      continue;
    }
    std::string body = text.substr(i + 1, close - i - 1);
    bool closing = !body.empty() && body[0] == '/';
    if (closing) body = body.substr(1);
    bool selfClosing = !body.empty() && body.back() == '/';
    if (selfClosing) body.pop_back();
    size_t n = 0;
    while (n < body.size() && std::isalnum(static_cast<unsigned char>(body[n]))) ++n;
    std::string name = Lower(body.substr(0, n));
    static const char* known[] = {"b", "i", "u", "font", "a", "img", "br"};
    bool isKnown = !name.empty() && name.size() <= kMaxName &&
                   std::find_if(std::begin(known), std::end(known), [&](const char* k) { return name == k; }) !=
                       std::end(known);
    if (!isKnown) {
      // Unknown elements are dropped (their text stays); a lone "<" that starts no tag is text.
      if (name.empty()) pending.append(text, i, close - i + 1);
      i = close + 1;
      continue;
    }
    // Attributes: name="value", name='value' or name=value.
    std::vector<std::pair<std::string, std::string>> attrs;
    for (size_t k = n; k < body.size();) {
      while (k < body.size() && std::isspace(static_cast<unsigned char>(body[k]))) ++k;
      size_t ns = k;
      while (k < body.size() && (std::isalnum(static_cast<unsigned char>(body[k])) || body[k] == '-')) ++k;
      std::string an = Lower(body.substr(ns, k - ns));
      if (an.empty()) {
        // Steps over a character that cannot start an attribute name; without this the loop would
        // never advance.
        ++k;
        continue;
      }
      while (k < body.size() && std::isspace(static_cast<unsigned char>(body[k]))) ++k;
      std::string av;
      if (k < body.size() && body[k] == '=') {
        ++k;
        while (k < body.size() && std::isspace(static_cast<unsigned char>(body[k]))) ++k;
        if (k < body.size() && (body[k] == '"' || body[k] == '\'')) {
          char q = body[k++];
          size_t e = body.find(q, k);
          // A missing end quote makes the value run to the end of the tag; k then lies past the
          // body and ends the loop.
          if (e == std::string::npos) e = body.size();
          av = body.substr(k, e - k);
          k = e + 1;
        } else {
          size_t s = k;
          while (k < body.size() && !std::isspace(static_cast<unsigned char>(body[k]))) ++k;
          av = body.substr(s, k - s);
        }
      }
      // Overlong values and attributes after the sixteenth are left out, while the scan carries on
      // to the end of the tag.
      if (av.size() <= kMaxValue && attrs.size() < 16) attrs.emplace_back(an, decode(av));
    }
    // The first attribute of a given name wins, and a missing one looks the same as an empty one.
    auto attr = [&](const char* key) -> std::string {
      for (auto& [k, v] : attrs)
        if (k == key) return v;
      return "";
    };
    b.Text(pending);
    pending.clear();
    i = close + 1;
    // Tested before `closing`, so </br> also gives a line break. The newline waits in pending and
    // joins the text that follows.
    if (name == "br") {
      pending += '\n';
      continue;
    }
    if (closing) {
      b.Close(name);
      continue;
    }
    if (name == "img") {
      std::string src = Trim(attr("src"));
      int w = 0, h = 0;
      ParseInt(attr("width"), w);
      ParseInt(attr("height"), h);
      // A missing src is empty, which SafeLink refuses, so such an image yields no run.
      if (SafeLink(src)) b.Image(src, std::clamp(w, 0, 4096), std::clamp(h, 0, 4096));
      continue;
    }
    MarkupRun st = b.style();
    if (name == "b") st.bold = true;
    else if (name == "i") st.italic = true;
    else if (name == "u") st.underline = true;
    else if (name == "font") {
      Color col;
      if (ParseColor(attr("color"), col)) {
        st.hasColor = true;
        st.color = col;
      }
      int size = 0;
      if (ParseInt(attr("size"), size) && size > 0 && size <= kMaxSize) st.size = size;
      std::string face = Trim(attr("face"));
      if (!face.empty() && face.size() <= 64) st.font = face;
    } else if (name == "a") {
      std::string href = Trim(attr("href"));
      if (SafeLink(href)) {
        st.link = href;
        st.underline = true;
      }
    }
    // An element such as <b/> has no content, so pushing its style would leave it open for all the
    // text behind it.
    if (selfClosing) continue;
    if (!b.Open(name, st)) continue;  // too deep: the element's text keeps the outer style
  }
  // Hands over the text after the last tag; elements still open need no closing, because finished
  // runs already carry their style.
  b.Text(pending);
  return b.Take();
}

}  // namespace gui
