// ScriptSettings: the callback shapes the script environment must be able to make.
#pragma once

#include <memory>

namespace jsb {
class Env;
}

namespace Zarvo {

class ScriptSettings {
 public:
  static constexpr const char* FullName = "Zarvo.ScriptSettings";
  // In this order: (socket error code), (float), (integer), (integer, UI object),
  // (tree node, bool), (tree node, component), (bool), (text -> colour), (integer -> text).
  static void OnInit(jsb::Env& env);
};

}  // namespace Zarvo
