#include "ui/richtext/markup_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>

namespace Zarvo {

uint32_t MarkupPattern::MatchLimit = 100000;
uint32_t MarkupPattern::DepthLimit = 10000;
bool MarkupPattern::UseJit = true;

namespace {

// One match context for all patterns; its limits are refreshed from the settings per match.
pcre2_match_context* Context() {
  static pcre2_match_context* context = pcre2_match_context_create(nullptr);
  return context;
}

// The JIT's own stack; the default 32 KB is too small for long lazy runs on one line.
pcre2_jit_stack* JitStack() {
  static pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
  return stack;
}

}  // namespace

MarkupPattern::MarkupPattern(const char* pattern) : _source(pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  _code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &error,
                        &offset, nullptr);
  if (!_code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    std::fprintf(stderr, "markup pattern %s does not compile at %zu: %s\n", pattern,
                 static_cast<size_t>(offset), reinterpret_cast<char*>(message));
    std::abort();
  }
  _jit = pcre2_jit_compile(_code, PCRE2_JIT_COMPLETE) == 0;
  _data = pcre2_match_data_create_from_pattern(_code, nullptr);
}

MarkupPattern::~MarkupPattern() {
  pcre2_match_data_free(_data);
  pcre2_code_free(_code);
}

MarkupPattern::Result MarkupPattern::Find(std::string_view subject, size_t start,
                                          Match& out) const {
  out = Match{};
  if (start > subject.size()) return Result::NotFound;
  pcre2_match_context* context = Context();
  pcre2_set_match_limit(context, MatchLimit);
  pcre2_set_depth_limit(context, DepthLimit);
  uint32_t options = 0;
  if (_jit && UseJit) {
    pcre2_jit_stack_assign(context, nullptr, JitStack());
  } else {
    options |= PCRE2_NO_JIT;
  }
  const int rc = pcre2_match(_code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                             start, options, _data, context);
  if (rc == PCRE2_ERROR_NOMATCH) return Result::NotFound;
  if (rc < 0) return Result::GaveUp;  // match, depth or heap limit, or the JIT stack
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(_data);
  const int pairs = static_cast<int>(pcre2_get_ovector_count(_data));
  for (int i = 0; i < MaxGroups && i < pairs; ++i) {
    if (ovector[2 * i] == PCRE2_UNSET) continue;
    out.group[i] = {ovector[2 * i], ovector[2 * i + 1], true};
  }
  return Result::Found;
}

bool MarkupPattern::ReplaceAll(std::string_view subject, std::string_view replacement,
                               std::string& out) const {
  out.clear();
  out.reserve(subject.size());
  size_t pos = 0;
  Match match;
  for (;;) {
    const Result result = Find(subject, pos, match);
    if (result == Result::GaveUp) return false;
    if (result == Result::NotFound) break;
    const Span& whole = match.group[0];
    out.append(subject.substr(pos, whole.begin - pos));
    out.append(replacement);
    // None of the markup's patterns can match an empty text; step on regardless so that a
    // pattern that could would not loop.
    pos = whole.end > whole.begin ? whole.end : whole.end + 1;
    if (whole.end == whole.begin && whole.begin < subject.size()) out.push_back(subject[whole.begin]);
    if (pos > subject.size()) return true;
  }
  out.append(subject.substr(pos));
  return true;
}

}  // namespace Zarvo
