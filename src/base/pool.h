// Object pools. Pooled objects are held by shared_ptr: a pool keeps recycled objects alive, and
// users (scripts among them) may keep an object after it went back; OnRecycle clears its state.
// Main thread only.
//
//   Pool        one process-wide pool keyed by class; hands out the object recycled longest ago.
//   PoolList<T> a pool owned by one class; hands out the object recycled last.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace Zarvo {

class IPool {
 public:
  virtual ~IPool() = default;
  virtual bool InPool() const = 0;
  virtual void set_InPool(bool value) = 0;
  virtual void Recycle() = 0;
  virtual void OnRecycle() = 0;
};

template <class T>
class IPool1 : public IPool {
 public:
  virtual void SetInitData(T value) = 0;
};

class PoolBase : public IPool, public std::enable_shared_from_this<PoolBase> {
 public:
  bool InPool() const override { return _inPool; }
  void set_InPool(bool value) override { _inPool = value; }
  void OnRecycle() override {}
  // Hands this object to Pool::Recycle. The object must be owned by a shared_ptr.
  void Recycle() override;

 private:
  bool _inPool = false;
};

class Pool {
 public:
  // A recycled T (the oldest) or a new one; InPool is false.
  template <class T>
  static std::shared_ptr<T> Alloc() {
    auto& list = Lists()[std::type_index(typeid(T))];
    std::shared_ptr<T> out;
    if (!list.empty()) {
      out = std::static_pointer_cast<T>(list.front());
      list.pop_front();
    } else {
      out = std::make_shared<T>();
    }
    out->set_InPool(false);
    return out;
  }
  template <class T, class T1>
  static std::shared_ptr<T> Alloc(T1 value) {
    auto out = Alloc<T>();
    out->SetInitData(std::move(value));
    return out;
  }
  // Returns an object to the pool of its own class; an object already pooled is ignored.
  static void Recycle(const std::shared_ptr<PoolBase>& inst);
  // Objects waiting in the pool of T.
  template <class T>
  static size_t CountOf() {
    auto it = Lists().find(std::type_index(typeid(T)));
    return it == Lists().end() ? 0 : it->second.size();
  }

 private:
  using List = std::deque<std::shared_ptr<PoolBase>>;
  static std::unordered_map<std::type_index, List>& Lists();
};

// T must derive from IPool and declare `static constexpr const char* FullName`.
template <class T>
class PoolList {
 public:
  explicit PoolList(uint32_t maxNum) : MaxNum(maxNum) {}

  // The object recycled last, or a new one; InPool is false.
  std::shared_ptr<T> Alloc() {
    std::shared_ptr<T> out;
    if (!_stack.empty()) {
      out = std::move(_stack.back());
      _stack.pop_back();
    } else {
      out = std::make_shared<T>();
    }
    out->set_InPool(false);
    return out;
  }

  // MaxNum does not limit the stack: every recycled object is kept.
  void Recycle(const std::shared_ptr<T>& inst) {
    if (inst->InPool()) {
      eng::Log::Error(std::string("instance already existed:") + T::FullName);
      return;
    }
    inst->OnRecycle();
    inst->set_InPool(true);
    _stack.push_back(inst);
  }

  size_t size() const { return _stack.size(); }

  uint32_t MaxNum;

 private:
  std::vector<std::shared_ptr<T>> _stack;
};

}  // namespace Zarvo
