// A game server that floods the connection: 1 GB as fast as loopback carries it. The host holds
// at most its queue bound (plus one receive block) for the scripts, pushes back on the server
// through TCP when the scripts do not keep up or have no receive hook at all, hands every byte
// over in order, and the frames go on meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/loom.h"
#include "base/timer.h"
#include "net/socket_manager.h"
#include "net/tcp_peer.h"
#include "support/host_fixture.h"

namespace {

using Zarvo::SocketManager;
using zarvo::test::HostTest;
using zarvo::test::TcpPeer;

constexpr int kPatientFrames = 600000;
const size_t kDefaultQueueBound = SocketManager::MaxQueuedBytes;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer builds check every byte copy and run several times slower: a quarter of the
// flood shows the same bound.
constexpr uint64_t kFlood = 256ull << 20;
#else
constexpr uint64_t kFlood = 1ull << 30;
#endif

uint8_t PatternAt(uint64_t i) { return uint8_t((i * 7 + i / 65521) & 0xFF); }

class FloodTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Zarvo::Loom::Initialize();
    Zarvo::Timer::Inst();
  }
  void TearDown() override {
    SocketManager::Inst().Close();
    stop = true;
    if (sender.joinable()) sender.join();
    SocketManager::MaxQueuedBytes = kDefaultQueueBound;
    HostTest::TearDown();
  }
  SocketManager& sm() { return SocketManager::Inst(); }

  // Connects to `peer` and starts a thread sending `total` bytes of the pattern, then closing.
  void StartFlood(TcpPeer& peer, uint64_t total) {
    sm().onOpen = [this] { opened = true; };
    sm().onClose = [this](int code) { closeCode = code; };
    sm().Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(StepUntil([&] { return opened; }, kPatientFrames));
    sender = std::thread([this, &peer, total] {
      std::string chunk(1 << 20, '\0');
      for (uint64_t off = 0; off < total && !stop; off += chunk.size()) {
        for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = char(PatternAt(off + k));
        if (!peer.Send(chunk)) return;
        sent += chunk.size();
      }
      peer.CloseOrderly();
    });
  }
  void CountReceived() {
    sm().onReceive = [this](const jsb::ByteBufferPtr& b) {
      const auto bytes = b->bytes();
      for (size_t k = 0; k < bytes.size(); ++k)
        if (bytes[k] != PatternAt(received + k)) outOfOrder = true;
      received += bytes.size();
    };
  }
  // Frames until `done`, noting the most bytes queued after any frame and counting frames.
  bool FramesUntil(const std::function<bool()>& done) {
    return StepUntil(
        [&] {
          mostQueued = std::max(mostQueued, sm().pendingBytes());
          ++frames;
          return done();
        },
        kPatientFrames);
  }

  // The peers outlive the sender thread (joined in TearDown), which closes them when it ends.
  TcpPeer peer;
  TcpPeer next;
  std::thread sender;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  bool opened = false;
  int closeCode = -100;
  uint64_t received = 0;
  bool outOfOrder = false;
  size_t mostQueued = 0;
  int frames = 0;
};

TEST_F(FloodTest, AGigabyteFloodIsHandedOverInOrderWithTheQueueBounded) {
  CountReceived();
  StartFlood(peer, kFlood);
  ASSERT_TRUE(FramesUntil([&] { return closeCode != -100; }));
  EXPECT_EQ(closeCode, 0);
  EXPECT_EQ(received, kFlood);
  EXPECT_FALSE(outOfOrder);
  EXPECT_LE(mostQueued, SocketManager::MaxQueuedBytes + SocketManager::ReceiveBufferSize);
  // No frame took the whole flood: the game ran frames while it came.
  EXPECT_GE(uint64_t(frames), kFlood / (SocketManager::MaxQueuedBytes + SocketManager::ReceiveBufferSize));
}

TEST_F(FloodTest, WithoutAReceiveHookTheServerIsHeldBackAndNothingIsLost) {
  SocketManager::MaxQueuedBytes = 1 << 20;  // a small bound to show it quickly
  StartFlood(peer, kFlood);
  // The queue fills to its bound and stays there: the server's sends stall in TCP.
  ASSERT_TRUE(FramesUntil([&] { return sm().pendingBytes() >= SocketManager::MaxQueuedBytes; }));
  for (int i = 0; i < 200; ++i) FramesUntil([] { return true; });
  EXPECT_LE(mostQueued, SocketManager::MaxQueuedBytes + SocketManager::ReceiveBufferSize);
  EXPECT_LT(sent.load(), kFlood) << "the server was held back";
  EXPECT_EQ(closeCode, -100);
  EXPECT_TRUE(sm().connected());
  // Once the scripts take the bytes, the rest follows, all of it, in order.
  CountReceived();
  ASSERT_TRUE(FramesUntil([&] { return closeCode != -100; }));
  EXPECT_EQ(closeCode, 0);
  EXPECT_EQ(received, kFlood);
  EXPECT_FALSE(outOfOrder);
  EXPECT_LE(mostQueued, SocketManager::MaxQueuedBytes + SocketManager::ReceiveBufferSize);
}

TEST_F(FloodTest, ClosingDuringAFloodEndsItAndTheNextConnectionStartsClean) {
  CountReceived();
  StartFlood(peer, kFlood);
  ASSERT_TRUE(FramesUntil([&] { return received >= (16u << 20); }));
  sm().Close();
  EXPECT_EQ(sm().pendingBytes(), 0u);
  EXPECT_FALSE(sm().connected());
  stop = true;
  sender.join();
  const uint64_t before = received;
  Step(20);
  EXPECT_EQ(received, before) << "nothing of the closed connection arrives";
  EXPECT_EQ(closeCode, -100) << "Close never leads to onClose";
  EXPECT_FALSE(outOfOrder);

  received = 0;
  opened = false;
  stop = false;
  StartFlood(next, 4u << 20);
  ASSERT_TRUE(FramesUntil([&] { return closeCode != -100; }));
  EXPECT_EQ(received, 4u << 20);
  EXPECT_FALSE(outOfOrder);
}

}  // namespace
