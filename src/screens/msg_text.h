// MsgText: toasts. Every call shows its own toast above everything; it fades in, holds, fades
// out, and is disposed when its transition ends.
#pragma once

#include <string>

namespace Zarvo {

class MsgText {
 public:
  static constexpr const char* FullName = "Zarvo.MsgText";
  static void ShowMsg(const std::string& msg);
};

}  // namespace Zarvo
