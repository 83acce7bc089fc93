// zarvo-pack symbolicate REPORT.json --maps DIR: the script positions in error reports
// ("res/js/lobby:40:3", as the host names its modules) mapped to the game's TypeScript sources
// ("src/lobby.ts:42:7") through the source maps that `content` keeps in OUT/.zarvo-sourcemaps/
// and `publish` in the origin's record of each release (.zarvo-releases/NNNNNN/.zarvo-sourcemaps/).
// REPORT.json holds one report object, an array of them, or one per line (a collector's log).
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>

#include "pack_content.h"
#include "pack_files.h"
#include "verb.h"

namespace fs = std::filesystem;

namespace {

// One source map's "mappings", decoded: per generated line, (column, source, line, column).
struct Segment {
  // All four numbers count from zero and are absolute: ReadMap has already summed the differences
  // that the map stores.
  int column, source, line, sourceColumn;
};

struct SourceMap {
  // A segment's source number indexes this list, so its order must match the map's.
  std::vector<std::string> sources;
  std::vector<std::vector<Segment>> lines;
};

// Value 0 to 63 of one base64 digit; -1 tells ReadMap that the mappings text is broken.
int Base64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::optional<SourceMap> ReadMap(const std::string& text) {
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("mappings") || !doc.contains("sources")) return std::nullopt;
  SourceMap map;
  // A source that is not a string still takes a slot, else later indices would shift.
  for (const auto& s : doc["sources"]) map.sources.push_back(s.is_string() ? s.get<std::string>() : "");
  const std::string mappings = doc["mappings"].is_string() ? doc["mappings"].get<std::string>() : "";
  // Line one has no ';' before it, so its list must exist before the loop starts.
  map.lines.emplace_back();
  int source = 0, line = 0, column = 0;  // carried across lines
  int genColumn = 0;
  std::vector<int> fields;
  // Closes one segment. Four or more fields give a mapping, and a fifth is ignored; with fewer,
  // just the generated column advances.
  auto finish = [&] {
    if (fields.size() >= 4) {
      genColumn += fields[0];
      source += fields[1];
      line += fields[2];
      column += fields[3];
      map.lines.back().push_back({genColumn, source, line, column});
    } else if (!fields.empty()) {
      genColumn += fields[0];
    }
    fields.clear();
  };
  int value = 0, shift = 0;
  for (char c : mappings) {
    if (c == ';' || c == ',') {
      finish();
      if (c == ';') {
        map.lines.emplace_back();
        // The generated column restarts on each line, while the other three sums carry on.
        genColumn = 0;
      }
      continue;
    }
    const int digit = Base64(c);
    if (digit < 0) return std::nullopt;
    // Each digit carries five bits, lowest first, and bit 32 announces another digit. "gB" is 32
    // then 1: 0 + (1 << 5) = 32. The lowest bit of the sum is the sign, so 32 becomes +16, while
    // "D" (3) becomes -1.
    value += (digit & 31) << shift;
    if (digit & 32) {
      shift += 5;
      continue;
    }
    fields.push_back(value & 1 ? -(value >> 1) : value >> 1);
    value = 0;
    shift = 0;
  }
  // The last segment has no separator after it.
  finish();
  return map;
}

struct {
  std::string report, maps;
  bool json = false;
} a;

void DefineSymbolicate(pack::Options& o) {
  o.Positional("REPORT", &a.report, "a report as JSON (an object, an array, or one object per line)");
  o.Text("--maps", &a.maps,
         "the release's source maps: a content root, an origin's release record, or the folder of res/js/*.js.map",
         true);
  o.Flag("--json", &a.json, "print the reports as JSON with their messages mapped");
}

int RunSymbolicate() {
  std::string text;
  if (!pack::ReadWhole(a.report, text)) {
    std::cerr << "zarvo-pack symbolicate: cannot read " << a.report << "\n";
    return 1;
  }
  std::vector<nlohmann::json> reports;
  // Parsing without exceptions: a log of several objects is not one JSON value, comes back
  // discarded and falls through to the line by line reading.
  const auto whole = nlohmann::json::parse(text, nullptr, false);
  if (whole.is_object()) reports.push_back(whole);
  else if (whole.is_array()) for (const auto& r : whole) reports.push_back(r);
  else {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      const auto r = nlohmann::json::parse(line, nullptr, false);
      if (!r.is_object()) {
        std::cerr << "zarvo-pack symbolicate: " << a.report << " is not a report, an array or one report a line\n";
        return 1;
      }
      reports.push_back(r);
    }
  }
  fs::path root = a.maps;
  std::error_code ec;
  // Accepts a content root or release record as well as the map folder itself, by stepping down
  // when the subfolder exists.
  if (fs::is_directory(root / pack::kSourceMapFolder, ec)) root /= pack::kSourceMapFolder;
  if (!fs::is_directory(root, ec)) {
    std::cerr << "zarvo-pack symbolicate: " << a.maps << " is not a folder\n";
    return 1;
  }
  // Remembers failures too: a module whose map is absent or broken keeps nullopt and is read once,
  // however many reports name it.
  std::map<std::string, std::optional<SourceMap>> cache;
  auto lookup = [&](const std::string& module, int line, int column) -> std::string {
    auto [it, added] = cache.try_emplace(module);
    if (added) {
      std::string bytes;
      if (pack::ReadWhole(root / (module + ".js.map"), bytes)) it->second = ReadMap(bytes);
    }
    const auto& map = it->second;
    if (!map || line < 1 || size_t(line) > map->lines.size()) return {};
    const Segment* best = nullptr;
    // Takes the last segment at or before the position, which relies on segments in rising column
    // order. Reports count from 1 and maps from 0, so column 3 looks for a segment column of at
    // most 2.
    for (const auto& s : map->lines[size_t(line) - 1])
      if (s.column <= column - 1) best = &s;
    // A position left of the line's first segment falls back to that segment.
    if (!best && !map->lines[size_t(line) - 1].empty()) best = &map->lines[size_t(line) - 1].front();
    if (!best || best->source < 0 || size_t(best->source) >= map->sources.size()) return {};
    return map->sources[size_t(best->source)] + ":" + std::to_string(best->line + 1) + ":" +
           std::to_string(best->sourceColumn + 1);
  };
  const std::regex position(R"((res/js/[A-Za-z0-9_.~/-]+?):(\d+):(\d+))");
  int mapped = 0;
  for (auto& report : reports) {
    if (!report.contains("msg") || !report["msg"].is_string()) continue;
    const std::string msg = report["msg"];
    std::string out;
    auto begin = msg.cbegin();
    for (std::sregex_iterator m(msg.begin(), msg.end(), position), end; m != end; ++m) {
      // Copies the untouched text between the previous match and this one; begin then moves past
      // the match.
      out.append(begin, msg.cbegin() + m->position());
      const std::string original = lookup((*m)[1], std::stoi((*m)[2]), std::stoi((*m)[3]));
      if (original.empty()) {
        out += m->str();
      } else {
        // Keeps the script position in brackets after the source position, so nothing from the
        // report is lost. Positions without a mapping stay as they were.
        out += original + " (" + m->str() + ")";
        ++mapped;
      }
      begin = msg.cbegin() + m->position() + m->length();
    }
    out.append(begin, msg.cend());
    report["msg"] = out;
  }
  if (a.json) {
    // The output has the shape of the input: a lone object prints as an object, while an array or
    // a line log prints as an array.
    std::cout << (reports.size() == 1 && whole.is_object() ? reports[0] : nlohmann::json(reports)).dump(2) << "\n";
  } else {
    for (const auto& r : reports) {
      std::cout << r.value("utc", r.value("time", std::string())) << " " << r.value("version", std::string()) << "/"
                << r.value("resVersion", std::string()) << " " << r.value("session", std::string()) << "\n"
                << r.value("msg", std::string()) << "\n\n";
    }
  }
  // Goes to the error stream so that --json output can be piped without this line in it.
  std::cerr << "zarvo-pack symbolicate: " << mapped << " script positions mapped\n";
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(symbolicate, "map the script positions of error reports to the game's TypeScript sources",
                DefineSymbolicate, RunSymbolicate);
