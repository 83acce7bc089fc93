/*
 * Checks that a jsb::ByteBuffer holds and edits bytes without any script environment, and that
 * detaching it empties only the buffer.
 */
#include "platform/jsbridge/byte_buffer.h"

#include <gtest/gtest.h>

TEST(ByteBuffer, HoldsBytesBeforeAnyScriptEnvironment) {
  auto b = jsb::ByteBuffer::FromString("abc");
  EXPECT_EQ(b->size(), 3u);
  EXPECT_EQ(b->ToString(), "abc");
  b->data()[0] = 'x';
  EXPECT_EQ(b->ToVector(), (std::vector<uint8_t>{'x', 'b', 'c'}));
}

TEST(ByteBuffer, DetachEmptiesItAndIsIdempotent) {
  auto b = jsb::ByteBuffer::Zeroed(8);
  // Taken before Detach, this second reference shows the storage outliving it.
  auto storage = b->storage();
  b->Detach();
  EXPECT_TRUE(b->detached());
  EXPECT_EQ(b->size(), 0u);
  EXPECT_EQ(b->data(), nullptr);
  b->Detach();
  EXPECT_EQ(storage->size(), 8u);  // a holder of the storage keeps it
}
