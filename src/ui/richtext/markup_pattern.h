// MarkupPattern: one compiled regular expression of the rich text markup, on PCRE2.
//
// The patterns are compiled once per process, byte-wise (no UTF mode): every delimiter the markup
// knows is ASCII, so a match never begins or ends inside a multi-byte character, and invalid
// UTF-8 in what players typed cannot make a match fail. The JIT is used when the platform has
// one. Every match runs under a match limit and a depth limit, so that hostile markup costs a
// bounded amount of work: a match that hits a limit reports GaveUp instead of running on.
// Main thread only (each pattern keeps one match-data block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

namespace Zarvo {

class MarkupPattern {
 public:
  enum class Result { Found, NotFound, GaveUp };

  struct Span {
    size_t begin = 0, end = 0;
    bool set = false;
    size_t size() const { return end - begin; }
  };
  static constexpr int MaxGroups = 4;  // the whole match and up to three groups
  struct Match {
    Span group[MaxGroups];
    std::string_view Text(std::string_view subject, int i) const {
      return group[i].set ? subject.substr(group[i].begin, group[i].size()) : std::string_view{};
    }
  };

  // `pattern` must be a valid expression (a compile failure is a programming error and aborts).
  explicit MarkupPattern(const char* pattern);
  ~MarkupPattern();
  MarkupPattern(const MarkupPattern&) = delete;
  MarkupPattern& operator=(const MarkupPattern&) = delete;

  // The leftmost match at or after `start`.
  Result Find(std::string_view subject, size_t start, Match& out) const;

  // Every match replaced by `replacement` (taken literally). Returns false, leaving `out`
  // unspecified, when a match gave up.
  bool ReplaceAll(std::string_view subject, std::string_view replacement, std::string& out) const;

  const std::string& source() const { return _source; }
  bool jitCompiled() const { return _jit; }

  // Limits for every match, as PCRE2 counts them (see pcre2_set_match_limit and
  // pcre2_set_depth_limit). Settings of the process; tests and benchmarks may change them.
  static uint32_t MatchLimit;
  static uint32_t DepthLimit;
  // When false, matches run on the interpreter even where the JIT compiled the pattern.
  static bool UseJit;

 private:
  std::string _source;
  pcre2_real_code_8* _code = nullptr;
  pcre2_real_match_data_8* _data = nullptr;
  bool _jit = false;
};

}  // namespace Zarvo
