// Plain singletons, made on first use and kept for the whole process.
// Main thread only (no lock guards the first use).
#pragma once

#include <memory>

#include "platform/engine/engine.h"

namespace Zarvo {

template <class T>
class Singleton {
 public:
  // The instance, made with T's parameterless constructor on first use.
  static T& Inst() {
    if (!_instance) {
      _instance = std::make_shared<T>();
      // A fresh process has no instance: tests start from none again.
      eng::Engine::AddResetHook([] { _instance.reset(); });
    }
    return *_instance;
  }
  // The same instance as a shared handle (for holders such as the script bridge).
  static std::shared_ptr<T> InstPtr() {
    Inst();
    return _instance;
  }
  static bool HasInstance() { return _instance != nullptr; }

 protected:
  static inline std::shared_ptr<T> _instance;
};

}  // namespace Zarvo
