// GRichTextAnalysisInfo: one unit of a rich text that the field's layout places — a character
// (or, in whole-line mode, a line) of plain text, a line break, a link, an image or an emote.
//
// Records are pooled. The records made from one element or span share one format and one
// attribute map; nothing else holds them, and they are always freed together, which is why
// OnRecycle may clear the shared map. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/pool.h"
#include "platform/toolkit/text_field.h"
#include "ui/richtext/g_rich_text_field_enum.h"

namespace Zarvo {

// An element's attributes, name to value. Ordered, so that what is printed of it is stable.
using GRichTextAttrDic = std::map<std::string, std::string>;

class GRichTextAnalysisInfo : public PoolBase {
 public:
  static constexpr const char* FullName = "Zarvo.GRichTextAnalysisInfo";

  GRichTextAnalysisInfo() { width = -1; }

  GRichTextFieldEnum type = GRichTextFieldEnum::TEXT;
  // TEXT: the characters (a line break holds "\n"); TEXT_LINK: the link text, which may hold
  // newlines; SPRITE: the image URL; FACE: the emote name.
  std::string txt;
  // FACE only: the ordinal of the "face" element in its text, from 0.
  int32_t index = 0;
  // None: the field's default format applies.
  std::shared_ptr<gui::TextFormat> format;
  // The element's attributes; none for plain text and for a "font" element without attributes.
  std::shared_ptr<GRichTextAttrDic> attrDic;
  // Measured width in pixels; -1 until measured.
  float width = -1;

  void OnRecycle() override;

  // The width, measured on the first call and kept until the record is freed.
  float getTextWidth(const gui::TextFormat& defaultFormat);

  // A record from the pool with `type` set.
  static std::shared_ptr<GRichTextAnalysisInfo> NEW(GRichTextFieldEnum type);
  static std::shared_ptr<GRichTextAnalysisInfo> newText(
      std::string txt, std::shared_ptr<gui::TextFormat> format,
      std::shared_ptr<GRichTextAttrDic> attrDic);
  // Back to the pool; the caller's pointer stays valid but the record is cleared.
  static void FREE(const std::shared_ptr<GRichTextAnalysisInfo>& item);

  // The record pool (MaxNum 1000000). Emptied when the engine puts process state back.
  static PoolList<GRichTextAnalysisInfo>& _pool();
};

using GRichTextAnalysisList = std::vector<std::shared_ptr<GRichTextAnalysisInfo>>;

}  // namespace Zarvo
