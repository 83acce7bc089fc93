// GRichTextFieldEnum: the kind of a rich text analysis record and of the item that shows it.
#pragma once

#include <cstdint>

namespace Zarvo {

enum class GRichTextFieldEnum : int32_t {
  TEXT = 0,       // plain text: one character, one line, or a line break
  TEXT_LINK = 1,  // the whole text of one link
  SPRITE = 2,     // the URL of one inline image
  FACE = 3,       // the name of one emote
};

inline const char* GRichTextFieldEnumName(GRichTextFieldEnum type) {
  switch (type) {
    case GRichTextFieldEnum::TEXT: return "TEXT";
    case GRichTextFieldEnum::TEXT_LINK: return "TEXT_LINK";
    case GRichTextFieldEnum::SPRITE: return "SPRITE";
    case GRichTextFieldEnum::FACE: return "FACE";
  }
  return "?";
}

}  // namespace Zarvo
