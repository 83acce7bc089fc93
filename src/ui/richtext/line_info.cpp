/*
 * Lends out LineInfo objects from one shared pool and takes them back, ignoring null.
 */
#include "ui/richtext/line_info.h"

#include "platform/engine/engine.h"

namespace Zarvo {

namespace {
std::unique_ptr<PoolList<LineInfo>>& PoolSlot() {
  static std::unique_ptr<PoolList<LineInfo>> pool;
  return pool;
}
}  // namespace

PoolList<LineInfo>& LineInfo::_pool() {
  auto& slot = PoolSlot();
  if (!slot) {
    slot = std::make_unique<PoolList<LineInfo>>(100);
    // An engine reset empties the slot, so the next getNew or free builds a fresh pool.
    eng::Engine::AddResetHook([] { PoolSlot().reset(); });
  }
  return *slot;
}

std::shared_ptr<LineInfo> LineInfo::getNew() { return _pool().Alloc(); }

void LineInfo::free(const std::shared_ptr<LineInfo>& item) {
  if (item) _pool().Recycle(item);
}

}  // namespace Zarvo
