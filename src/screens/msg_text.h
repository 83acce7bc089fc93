// MsgText: toasts. Every call shows its own toast above everything; it fades in, holds, fades
// out, and is disposed when its transition ends.
#pragma once

#include <cstddef>
#include <string>

namespace Zarvo {

class MsgText {
 public:
  static constexpr const char* FullName = "Zarvo.MsgText";
  // Shows ShownText(msg).
  static void ShowMsg(const std::string& msg);
};

// What a toast or the message box shows of a message: at most MaxShownBytes bytes, cut at a
// character and ended with "…" when longer. A message is a sentence or two; the bound keeps a
// script's megabytes from becoming a label of millions of lines.
constexpr size_t MaxShownBytes = 4096;
std::string ShownText(const std::string& msg);

}  // namespace Zarvo
