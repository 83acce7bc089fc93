// Singletons that are scene components: found in the scene or made on a new persistent scene
// object named after the class's full name. Init runs exactly once per class and process.
// Main thread only.
//
// T must declare `static constexpr const char* FullName = "Zarvo.<Name>";`. A subclass that
// overrides OnCreate or OnDestroy must call the base's.
#pragma once

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"

namespace Zarvo {

template <class T>
class MonoSingleton : public eng::Component {
 public:
  static T& Inst() {
    if (_instance) return *_instance;
    if (T* found = eng::FindComponent<T>()) {
      _instance = found;
    } else {
      eng::SceneObject* object = eng::SceneObject::Create(T::FullName);
      object->AddComponent<T>();  // its OnCreate takes the instance (and runs Init)
      if (!_instance) _instance = object->GetComponent<T>();
    }
    if (!_isInitialized) {
      _isInitialized = true;
      _instance->Init();
    }
    return *_instance;
  }
  static bool HasInstance() { return _instance != nullptr; }

  // Destroys the instance's scene object and forgets it. Init is not run again for the class.
  static void DestroyInstance() {
    if (_instance && _instance->sceneObject()) eng::SceneObject::DestroyNow(_instance->sceneObject());
    _instance = nullptr;
  }

  virtual void Init() {}

  void OnCreate() override {
    if (!_instance) {
      _instance = static_cast<T*>(this);
    } else if (_instance != this) {
      eng::Log::Error(std::string("Another instance of ") + T::FullName +
                      " is already exist! Destroying self...");
      eng::SceneObject::DestroyNow(this);
      return;
    }
    if (!_isInitialized) {
      sceneObject()->KeepAcrossScenes();
      _isInitialized = true;
      Init();
    }
  }

  void OnDestroy() override {
    if (_instance == this) _instance = nullptr;
  }

 protected:
  MonoSingleton() {
    static bool hooked = false;
    if (!hooked) {
      hooked = true;
      eng::Engine::AddResetHook([] {
        _instance = nullptr;
        _isInitialized = false;
        hooked = false;
      });
    }
  }

  static inline T* _instance = nullptr;
  static inline bool _isInitialized = false;
};

}  // namespace Zarvo
