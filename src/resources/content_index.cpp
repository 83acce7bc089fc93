/*
 * Holds the one index that the loaders consult, and answers from a fixed empty index while none is
 * set.
 */
#include "resources/content_index.h"

#include "platform/engine/engine.h"

namespace Zarvo {

namespace {

class EmptyIndex final : public ContentIndex {
 public:
  bool hasVer(const std::string&) const override { return false; }
  bool LoadFromStreaming(const std::string&) const override { return false; }
  bool IsInvalid(const std::string&) const override { return false; }
  uint32_t GetCrc(const std::string&) const override { return 0; }
  bool CachesDownload(const std::string&) const override { return true; }
};

std::shared_ptr<const ContentIndex>& Slot() {
  static std::shared_ptr<const ContentIndex> slot;
  return slot;
}

}  // namespace

const ContentIndex& ContentIndex::Current() {
  static const EmptyIndex empty;
  const auto& index = Slot();
  // The reference into a set index is good only while that index lives, so fetch it anew rather
  // than keep it across a Set or an engine reset.
  return index ? *index : empty;
}

void ContentIndex::Set(std::shared_ptr<const ContentIndex> index) {
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    eng::Engine::AddResetHook([] {
      Slot().reset();
      // Lets the first Set after a reset register the hook again.
      hooked = false;
    });
  }
  Slot() = std::move(index);
}

}  // namespace Zarvo
