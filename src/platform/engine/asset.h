// Engine assets: objects made from archive contents or decoded bytes (textures, text assets,
// materials, shaders) that can be destroyed at once. A destroyed asset counts as not set: test
// it with eng::IsSet. Main thread only, unless a class says otherwise.
#pragma once

#include <atomic>
#include <cstdint>

#include <memory>
#include <string>
#include <utility>

namespace eng {

class Asset {
 public:
  Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;
  virtual ~Asset() = default;

  const std::string& name() const { return _name; }
  void set_name(std::string name) { _name = std::move(name); }
  // Unique among the process's assets.
  int32_t objectId() const { return _objectId; }

  // Releases what the asset holds now (pixels, bytes). Later calls do nothing.
  void Destroy() {
    if (_destroyed) return;
    _destroyed = true;
    OnDestroyed();
  }
  bool destroyed() const { return _destroyed; }

 protected:
  virtual void OnDestroyed() {}

 private:
  std::string _name;
  bool _destroyed = false;
  int32_t _objectId = NextId();
  static int32_t NextId() {
    static std::atomic<int32_t> next{0};
    return ++next;
  }
};

// True when `asset` is there and not destroyed.
template <class T>
bool IsSet(const std::shared_ptr<T>& asset) {
  return asset && !asset->destroyed();
}

// Destroys `asset` at once when it is set; the pointer is cleared either way.
template <class T>
void DestroyNow(std::shared_ptr<T>& asset) {
  if (asset) asset->Destroy();
  asset.reset();
}

}  // namespace eng
