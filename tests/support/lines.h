// LinesInOrder: whether a log holds the given lines (parts of lines) one after another, each
// found after the end of the one before. With Lines::First, the first time each line appears
// must come after the first time the one before it appears (stages that happen once).
//   EXPECT_TRUE(zarvo::test::LinesInOrder(log, {"net: open", "net: got welcome"}));
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvo::test {

enum class Lines { Successive, First };

inline ::testing::AssertionResult LinesInOrder(const std::string& text, const std::vector<std::string>& lines,
                                               Lines how = Lines::Successive) {
  size_t from = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t at = text.find(lines[i], how == Lines::First ? 0 : from);
    if (how == Lines::First && at != std::string::npos && at < from) {
      return ::testing::AssertionFailure() << "\"" << lines[i] << "\" (line " << i + 1 << " of " << lines.size()
                                           << ") first appears before \"" << lines[i - 1] << "\" in:\n" << text;
    }
    if (at == std::string::npos) {
      auto failure = ::testing::AssertionFailure() << "\"" << lines[i] << "\" (line " << i + 1 << " of " << lines.size() << ")";
      if (i > 0) failure << " does not follow \"" << lines[i - 1] << "\"";
      else failure << " is missing";
      return failure << " in:\n" << text;
    }
    from = how == Lines::First ? at : at + lines[i].size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zarvo::test
