// zarvo-pack richtext: the analysis records of a rich text markup, for content authors.
//
//   zarvo-pack richtext [--whole-line] [--json] TEXT
//
// One row per record: its number, kind, text (newlines written as \n), face index, the attribute
// map it carries (maps are numbered; every record of one element shares its map) and the format
// fields that differ from the default format. Whole-line mode is the one a field that sizes its
// width to its text uses. Warnings about the markup (numbers that do not parse, markup too
// complex to read) go to stderr.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/log.h"
#include "ui/richtext/g_rich_text_field_util.h"
#include "verb.h"

namespace {

using Zarvo::GRichTextAnalysisInfo;
using Zarvo::GRichTextAnalysisList;
using Zarvo::GRichTextAttrDic;

std::string Hex(const gui::Color& c) {
  auto channel = [](float v) {
    const long n = std::lrint(v * 255.0f);
    return static_cast<int>(n < 0 ? 0 : n > 255 ? 255 : n);
  };
  char buf[16];
  if (c.a == 1.0f) {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b));
  } else {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b),
                  channel(c.a));
  }
  return buf;
}

std::string Number(float v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// The fields the markup can change, where they differ from `base`.
std::vector<std::pair<std::string, std::string>> Differences(const gui::TextFormat& f,
                                                             const gui::TextFormat& base) {
  std::vector<std::pair<std::string, std::string>> out;
  if (f.font != base.font) out.emplace_back("font", f.font);
  if (f.size != base.size) out.emplace_back("fontSize", std::to_string(f.size));
  if (!(f.color == base.color)) out.emplace_back("color", Hex(f.color));
  if (f.bold != base.bold) out.emplace_back("bold", f.bold ? "true" : "false");
  if (f.italic != base.italic) out.emplace_back("italic", f.italic ? "true" : "false");
  if (f.outline != base.outline) out.emplace_back("stroke", Number(f.outline));
  if (!(f.outlineColor == base.outlineColor)) out.emplace_back("strokeColor", Hex(f.outlineColor));
  return out;
}

std::string Visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

struct {
  bool wholeLine = false, json = false;
  std::string text;
} a;

void DefineRichText(pack::Options& o) {
  o.Positional("TEXT", &a.text, "the markup (a text starting with '-' goes after --)");
  o.Flag("--whole-line", &a.wholeLine, "analyse the text as one line");
  o.Flag("--json", &a.json, "print the records as JSON");
}

int RunRichText() {
  const bool wholeLine = a.wholeLine, json = a.json;
  const std::optional<std::string> text = a.text;

  const gui::TextFormat base;
  GRichTextAnalysisList records;
  Zarvo::GRichTextFieldUtil::analysisText(*text, records, base, wholeLine);

  // Maps numbered in order of first use, with the records that share each.
  std::map<const GRichTextAttrDic*, int> mapIds;
  std::vector<std::pair<const GRichTextAttrDic*, std::vector<size_t>>> maps;
  for (size_t i = 0; i < records.size(); ++i) {
    const GRichTextAttrDic* m = records[i]->attrDic.get();
    if (!m) continue;
    auto [it, added] = mapIds.emplace(m, static_cast<int>(maps.size()));
    if (added) maps.push_back({m, {}});
    maps[it->second].second.push_back(i);
  }

  if (json) {
    nlohmann::ordered_json out;
    out["mode"] = wholeLine ? "whole-line" : "character";
    out["records"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < records.size(); ++i) {
      const auto& r = *records[i];
      nlohmann::ordered_json row;
      row["kind"] = Zarvo::GRichTextFieldEnumName(r.type);
      row["text"] = r.txt;
      row["index"] = r.index;
      row["attrs"] = r.attrDic ? nlohmann::ordered_json(mapIds[r.attrDic.get()]) : nullptr;
      row["width"] = r.width;  // preset for images and emotes; -1 for text (measured by a field)
      nlohmann::ordered_json fmt = nlohmann::ordered_json::object();
      if (r.format) {
        for (auto& [k, v] : Differences(*r.format, base)) fmt[k] = v;
      }
      row["format"] = r.format ? fmt : nlohmann::ordered_json(nullptr);
      out["records"].push_back(row);
    }
    out["attrs"] = nlohmann::ordered_json::array();
    for (size_t m = 0; m < maps.size(); ++m) {
      nlohmann::ordered_json entry;
      entry["id"] = m;
      entry["values"] = nlohmann::ordered_json::object();
      for (auto& [k, v] : *maps[m].first) entry["values"][k] = v;
      entry["records"] = maps[m].second;
      out["attrs"].push_back(entry);
    }
    // Invalid UTF-8 in the input is replaced rather than failing the dump.
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  } else {
    std::cout << records.size() << " record(s), "
              << (wholeLine ? "whole-line mode" : "character mode") << "\n";
    std::cout << "  #  kind       face  attrs  text / format\n";
    for (size_t i = 0; i < records.size(); ++i) {
      const auto& r = *records[i];
      char head[64];
      std::string attrs = "-";
      if (r.attrDic) attrs = std::string("m").append(std::to_string(mapIds[r.attrDic.get()]));
      const std::string face = r.type == Zarvo::GRichTextFieldEnum::FACE ? std::to_string(r.index)
                                                                         : "-";
      std::snprintf(head, sizeof head, "%3zu  %-9s  %4s  %5s  ", i,
                    Zarvo::GRichTextFieldEnumName(r.type), face.c_str(), attrs.c_str());
      std::cout << head << "\"" << Visible(r.txt) << "\"";
      if (r.format) {
        const auto diff = Differences(*r.format, base);
        std::cout << "  {";
        for (size_t k = 0; k < diff.size(); ++k) {
          std::cout << (k ? ", " : "") << diff[k].first << "=" << diff[k].second;
        }
        std::cout << "}";
      }
      std::cout << "\n";
    }
    for (size_t m = 0; m < maps.size(); ++m) {
      std::cout << "m" << m << " {";
      bool first = true;
      for (auto& [k, v] : *maps[m].first) {
        std::cout << (first ? "" : ", ") << k << "='" << v << "'";
        first = false;
      }
      std::cout << "} shared by record(s)";
      for (size_t i : maps[m].second) std::cout << " " << i;
      std::cout << "\n";
    }
  }
  Zarvo::GRichTextFieldUtil::clearAnalysisDatas(records);
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(richtext, "print the analysis records of a rich text markup", DefineRichText, RunRichText);
