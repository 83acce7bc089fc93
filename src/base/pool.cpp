/*
 * Takes recycled objects into process-wide queues kept per class, which Pool::Alloc empties from
 * the front.
 */
#include "base/pool.h"

namespace Zarvo {

void PoolBase::Recycle() { Pool::Recycle(shared_from_this()); }

void Pool::Recycle(const std::shared_ptr<PoolBase>& inst) {
  if (!inst || inst->InPool()) return;
  // typeid of the dereferenced pointer gives the object's own class, not PoolBase, matching the
  // key Alloc<T> uses.
  auto& list = Lists()[std::type_index(typeid(*inst))];
  inst->OnRecycle();
  inst->set_InPool(true);
  list.push_back(inst);
}

std::unordered_map<std::type_index, Pool::List>& Pool::Lists() {
  static std::unordered_map<std::type_index, List> lists;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    eng::Engine::AddResetHook([] {
      lists.clear();
      hooked = false;
    });
  }
  return lists;
}

}  // namespace Zarvo
