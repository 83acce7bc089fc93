// The one-way layers of src/: every include runs along an edge of the table in
// docs/architecture.md, and the table itself has no cycle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;

// folder -> the folders it may include besides itself.
using Table = std::map<std::string, std::set<std::string>>;

// The lines between "```layers" and the next "```": "folder: below below ...".
Table ParseTable(const std::string& text, std::vector<std::string>& problems) {
  Table table;
  std::istringstream in(text);
  std::string line;
  // Neither flag is ever reset: reading stops at the closing fence, so only the first table
  // counts, and one left unclosed runs to the end of the text.
  bool inside = false, seen = false;
  while (std::getline(in, line)) {
    if (!inside) {
      if (line == "```layers") inside = seen = true;
      continue;
    }
    if (line.rfind("```", 0) == 0) break;
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      if (!line.empty()) problems.push_back("not a table line: " + line);
      continue;
    }
    // Indexing creates the entry even when nothing follows the colon, so "low:" lists a folder
    // that may include no other. A folder given on two lines gets both sets.
    auto& allowed = table[line.substr(0, colon)];
    std::istringstream deps(line.substr(colon + 1));
    for (std::string d; deps >> d;) allowed.insert(d);
  }
  if (!seen) problems.push_back("no ```layers table");
  // This check must come before the walk below, whose table[f] inserts unlisted folders and would
  // make them look listed.
  for (const auto& [folder, allowed] : table)
    for (const auto& d : allowed)
      if (!table.count(d)) problems.push_back(folder + " may include " + d + ", which the table does not list");
  // A cycle would let two folders include each other through it.
  std::map<std::string, int> mark;  // 1 on the path, 2 done
  // Depth-first walk: meeting a folder still marked 1 means the path has come back to itself. A
  // folder marked 2 is fully explored, so reaching it by a second route is no cycle.
  std::function<void(const std::string&, std::vector<std::string>&)> visit =
      [&](const std::string& f, std::vector<std::string>& path) {
        if (mark[f] == 2) return;
        // Pushed before the mark is tested, so that the repeated folder closes the printed cycle,
        // as in "a -> b -> c -> a".
        path.push_back(f);
        if (mark[f] == 1) {
          std::string cycle;
          for (const auto& p : path) cycle += (cycle.empty() ? "" : " -> ") + p;
          problems.push_back("the table has a cycle: " + cycle);
          path.pop_back();
          return;
        }
        mark[f] = 1;
        // The lookup may add an empty entry while outer loops are iterating over the table;
        // std::map keeps their iterators and references valid.
        for (const auto& d : table[f]) visit(d, path);
        mark[f] = 2;
        path.pop_back();
      };
  for (const auto& entry : table) {
    std::vector<std::string> path;
    visit(entry.first, path);
  }
  return table;
}

// The table's folder that holds `relative` (a path below src/): the longest one that is a
// prefix of its folder path.
std::string FolderOf(const Table& table, const fs::path& relative) {
  std::string best;
  // The slash added here and to each key keeps "low" from matching "lower/a.h". For "low/sub/a.h",
  // both "low" and "low/sub" match and the longer wins. A file directly in src/ matches nothing
  // and gives an empty name.
  const std::string dir = relative.parent_path().generic_string() + "/";
  for (const auto& entry : table) {
    const std::string key = entry.first + "/";
    if (dir.rfind(key, 0) == 0 && entry.first.size() > best.size()) best = entry.first;
  }
  return best;
}

// Every quoted include below `src` that the table does not allow, as "file:line: a -> b".
std::vector<std::string> CheckIncludes(const fs::path& src, const Table& table) {
  std::vector<std::string> problems;
  // Includes in angle brackets never match. The "re" delimiter is needed because the pattern
  // itself contains a parenthesis followed by a quote, which would end a plain raw string.
  static const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps the list of problems stable, and a test
  // compares it exactly.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const auto relative = fs::relative(file, src);
    const std::string from = FolderOf(table, relative);
    // An unlisted folder is reported once per file, and that file's includes are not examined.
    if (from.empty()) {
      problems.push_back(relative.generic_string() + ": its folder is not in the table");
      continue;
    }
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      // A name is looked up from src/ first, then beside the including file, so one found in both
      // places counts as the src/ one.
      fs::path target = src / m[1].str();
      if (!fs::exists(target)) target = file.parent_path() / m[1].str();
      if (!fs::exists(target)) continue;  // not a header of src/ (a library's own)
      // Both sides are made canonical so that ".." parts and symbolic links cannot change the
      // folder found. A target outside src/ gets an empty name, which no set contains, and is
      // therefore reported.
      const std::string to = FolderOf(table, fs::relative(fs::weakly_canonical(target), fs::weakly_canonical(src)));
      if (to == from) continue;
      const auto it = table.find(from);
      if (it == table.end() || !it->second.count(to))
        problems.push_back(relative.generic_string() + ":" + std::to_string(number) + ": " + from + " -> " +
                           (to.empty() ? "(a folder not in the table)" : to) + " (" + m[1].str() + ")");
    }
  }
  return problems;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(LayersTest, EveryIncludeOfTheSourceTreeRunsDownTheLayers) {
  std::vector<std::string> problems;
  const Table table = ParseTable(ReadFile(fs::path(ZARVO_SOURCE_DIR) / "docs/architecture.md"), problems);
  ASSERT_TRUE(problems.empty()) << Joined(problems);
  // Guards against a table cut short that still parses without problems.
  ASSERT_GT(table.size(), 10u);
  problems = CheckIncludes(fs::path(ZARVO_SOURCE_DIR) / "src", table);
  EXPECT_TRUE(problems.empty()) << "includes against docs/architecture.md's table:\n" << Joined(problems);
}

TEST(LayersTest, AnIncludeUpTheLayersOrFromAnUnlistedFolderIsNamed) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  WriteFile(src / "low/a.h", "#pragma once\n");
  // The fourth line is the forbidden include. The blank line before it and its indent check that
  // lines are counted correctly and leading blanks accepted.
  WriteFile(src / "low/a.cpp", "#include \"low/a.h\"\n#include <vector>\n\n  #include \"high/b.h\"\n");
  // "a_local.h" is found only beside this file and stays in its own folder, so it needs no table
  // entry.
  WriteFile(src / "high/b.h", "#pragma once\n#include \"low/a.h\"\n#include \"a_local.h\"\n");
  WriteFile(src / "high/a_local.h", "#pragma once\n");
  WriteFile(src / "stray/c.cpp", "#include \"low/a.h\"\n");
  std::vector<std::string> problems;
  const Table table = ParseTable("text\n```layers\nlow:\nhigh: low\n```\n", problems);
  ASSERT_TRUE(problems.empty()) << Joined(problems);
  problems = CheckIncludes(src, table);
  EXPECT_EQ(problems, (std::vector<std::string>{"low/a.cpp:4: low -> high (high/b.h)",
                                                "stray/c.cpp: its folder is not in the table"}));
}

TEST(LayersTest, ATableWithACycleOrAnUnknownFolderIsRefused) {
  std::vector<std::string> problems;
  ParseTable("```layers\na: b\nb: c\nc: a\nd: e\n```\n", problems);
  // Starting from b or c adds no second report, since the walk from a has already marked them
  // done.
  ASSERT_EQ(problems.size(), 2u) << Joined(problems);
  EXPECT_EQ(problems[0], "d may include e, which the table does not list");
  EXPECT_EQ(problems[1], "the table has a cycle: a -> b -> c -> a");
  problems.clear();
  ParseTable("no table here\n", problems);
  EXPECT_EQ(problems, (std::vector<std::string>{"no ```layers table"}));
}

}  // namespace
