// Scene objects and their components.
//
// The engine owns every scene object; a scene object owns its components. Pointers to either
// stay valid until the end of the frame in which the object was destroyed (memory is released
// after the frame), so a callback that destroys something never pulls the floor from under the
// frame loop. Use `alive()` / `lifetime()` to learn whether a destroyed object is gone.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/task.h"
#include "platform/engine/values.h"

namespace eng {

class SceneObject;
namespace detail {
struct SceneAccess;
}

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  SceneObject* sceneObject() const { return _sceneObject; }
  // False once destroyed (at once for DestroyNow, else when the object is destroyed).
  bool alive() const { return !_destroyed; }
  bool enabled() const { return _enabled; }
  // Disabling calls OnDisable and stops the per-frame callbacks; enabling calls OnEnable.
  void set_enabled(bool enabled);
  // Expires when the component is destroyed; lets async completions test liveness.
  std::weak_ptr<void> lifetime() const { return _lifetime; }

  // Starts a frame task on this component. The task runs at once up to its first wait and is
  // resumed by the engine once per frame after that; it dies with the component.
  TaskRef StartTask(Task task);
  // Stops every task of this component (their frames are destroyed).
  void StopAllTasks();

  // The engine's callbacks. Each runs on the main thread; an exception that escapes one is
  // caught by the engine and logged as an Exception, and the frame goes on.
  virtual void OnCreate() {}                // at once, when the component is added
  virtual void OnStart() {}                // before the component's first frame
  virtual void OnFrame() {}               // every frame, phase one
  virtual void OnLateFrame() {}           // every frame, phase three
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnFocus(bool /*focused*/) {}
  virtual void OnQuit() {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend struct detail::SceneAccess;
  SceneObject* _sceneObject = nullptr;
  bool _enabled = true;
  bool _started = false;
  bool _destroyed = false;
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

enum class SceneListing { Listed, Unlisted };

// A scene object's place: position, rotation (Euler angles in degrees) and scale, each relative
// to its parent's. Its parent and children are those of its scene object.
class Transform {
 public:
  Vector3 position;
  Vector3 rotation;
  Vector3 scale{1, 1, 1};

  SceneObject* sceneObject() const { return _sceneObject; }
  Transform* parent() const;
  void SetParent(Transform* parent);
  int childCount() const;
  Transform* GetChild(int index) const;  // null outside 0 .. childCount - 1
  std::weak_ptr<void> lifetime() const;  // its scene object's

 private:
  friend class SceneObject;
  explicit Transform(SceneObject* object) : _sceneObject(object) {}
  SceneObject* _sceneObject;
};

class SceneObject {
 public:
  // A new, active scene object at the scene's root. Owned by the engine.
  static SceneObject* Create(std::string name);

  // Destroys at the end of the current frame (OnDisable, OnDestroy run then), with its children.
  static void Destroy(SceneObject* object);
  // Destroys now: OnDisable and OnDestroy run before this returns; memory goes after the frame.
  static void DestroyNow(SceneObject* object);
  static void DestroyNow(Component* component);

  const std::string& name() const { return _name; }
  void set_name(std::string name) { _name = std::move(name); }
  bool alive() const { return !_destroyed; }
  // Expires when the object is destroyed (lets holders of a pointer test liveness).
  std::weak_ptr<void> lifetime() const { return _lifetime; }

  // An inactive object's components, and those of its children, get no per-frame callbacks.
  bool activeOwn() const { return _active; }
  bool activeInTree() const { return _active && (!_parent || _parent->activeInTree()); }
  void SetActive(bool active) { _active = active; }

  Transform& transform() { return _transform; }
  // Every live component of class T (or a subclass), in the order they were added.
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : _components)
      if (!c->_destroyed)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }

  // Adds a component and runs its OnCreate at once.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    Attach(std::move(owned));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : _components)
      if (!c->_destroyed)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }

  SceneObject* parent() const { return _parent; }
  void SetParent(SceneObject* parent);
  const std::vector<SceneObject*>& children() const { return _children; }

  // Survives scene changes (Engine::LoadEmptyScene).
  void KeepAcrossScenes() { _persistent = true; }
  bool persistent() const { return _persistent; }
  SceneListing listing() const { return _listing; }
  void set_listing(SceneListing flags) { _listing = flags; }

 private:
  friend class Engine;
  friend class Component;
  friend struct detail::SceneAccess;
  explicit SceneObject(std::string name) : _name(std::move(name)), _transform(this) {}
  void Attach(std::unique_ptr<Component> component);

  std::string _name;
  SceneObject* _parent = nullptr;
  std::vector<SceneObject*> _children;
  std::vector<std::unique_ptr<Component>> _components;
  bool _persistent = false;
  bool _destroyed = false;
  bool _destroyPending = false;
  SceneListing _listing = SceneListing::Listed;
  bool _active = true;
  Transform _transform;
  std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

inline std::weak_ptr<void> Transform::lifetime() const { return _sceneObject->lifetime(); }

namespace detail {
std::vector<Component*> LiveComponents();
}

// The first live component of class T (or a subclass) in the scene, or null.
template <class T>
T* FindComponent() {
  for (Component* c : detail::LiveComponents())
    if (auto* t = dynamic_cast<T*>(c)) return t;
  return nullptr;
}

// Scene objects with this name (live ones), in creation order.
SceneObject* FindObject(const std::string& name);

}  // namespace eng
