// Component set-up from a package's byte buffer at any start position: every kind of object
// reads its record (Setup_BeforeAdd, Setup_AfterAdd, the settings of its kind and, for a
// component, a component's settings section) from arbitrary bytes at an arbitrary
// position without crashing or reading outside the buffer; its size is never negative, and it
// joins and leaves a parent component.
//
// Input: byte 0 the object kind (modulo the kinds), bytes 1-2 the start position (little-
// endian, modulo the buffer's size + 8, so positions past the end are tried too), the rest the
// buffer.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_engine.h"
#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/toolkit_internal.h"

using zarvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  zarvo::fuzz::EnsureEngine();
  constexpr int kKinds = int(gui::ObjectKind::ModelLoader) + 1;
  const auto kind = gui::ObjectKind(data[0] % kKinds);
  gui::ByteBuffer buffer(data + 3, size - 3);
  const size_t begin = (size_t(data[1]) | size_t(data[2]) << 8) % (size - 3 + 8);
  auto object = gui::ObjectFactory::NewObject(kind);
  if (!object) return 0;
  auto parent = gui::New<gui::Component>();
  object->Setup_BeforeAdd(buffer, begin);
  gui::detail::ApplyKindSettings(object.get(), buffer, begin);
  parent->AddChild(object);
  object->Setup_AfterAdd(buffer, begin);
  gui::detail::BindKindSettings(object.get(), parent.get(), buffer, begin);
  if (auto* component = dynamic_cast<gui::Component*>(object.get())) {
    buffer.set_position(std::min(begin, buffer.length()));
    gui::detail::ApplyComponentSettings(component, buffer);
  }
  Check(!(object->width() < 0) && !(object->height() < 0), "no negative size");
  parent->RemoveChild(object.get());
  Check(parent->numChildren() == 0, "the object leaves its parent");
  object->Dispose();
  parent->Dispose();
  return 0;
}
