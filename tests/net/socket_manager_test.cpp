#include "net/socket_manager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>

#include "base/loom.h"
#include "base/timer.h"
#include "net/tcp_peer.h"
#include "support/host_fixture.h"

namespace {

// Waits on real I/O are bounded by frames (about 1 ms each), generous for a loaded machine.
constexpr int kPatientFrames = 60000;

using Zarvo::SocketManager;
using zarvo::test::ClosedPort;
using zarvo::test::HostTest;
using zarvo::test::TcpPeer;
using zarvo::test::WaitFor;

class SocketTest : public HostTest {
 protected:
  std::vector<std::string> events;  // "open", "recv:<bytes>", "close:<code>", "update"
  std::string received;

  void SetUp() override {
    HostTest::SetUp();
    Zarvo::Loom::Initialize();
    Zarvo::Timer::Inst();
  }
  void TearDown() override {
    // Peers go before the engine: a failure they cause must not be queued while the main-thread
    // queue is being torn down.
    SocketManager::Inst().Close();
    HostTest::TearDown();
  }
  SocketManager& sm() { return SocketManager::Inst(); }
  void Hook(bool withReceive = true) {
    sm().onOpen = [this] { events.push_back("open"); };
    sm().onClose = [this](int code) { events.push_back("close:" + std::to_string(code)); };
    if (withReceive) SetReceive();
  }
  void SetReceive() {
    sm().onReceive = [this](const jsb::ByteBufferPtr& b) {
      events.push_back("recv:" + b->ToString());
      received += b->ToString();
    };
  }
  int Count(const std::string& prefix) const {
    return int(std::count_if(events.begin(), events.end(),
                             [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
  bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  // Connects to `peer` and runs frames until onOpen has been called.
  void Open(TcpPeer& peer) {
    const int opens = Count("open");
    sm().Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(StepUntil([&] { return Count("open") > opens; }, kPatientFrames));
  }
};

TEST_F(SocketTest, HoldsAConversationAndEndsWithOrderlyClose) {
  TcpPeer peer;
  Hook();
  Open(peer);
  EXPECT_TRUE(sm().connected());
  sm().SendToServer(jsb::ByteBuffer::FromString("hello server"));
  EXPECT_EQ(peer.Read(12), "hello server");
  ASSERT_TRUE(peer.Send("hello game"));
  ASSERT_TRUE(StepUntil([&] { return received == "hello game"; }, kPatientFrames));
  ASSERT_TRUE(peer.Send("bye"));
  peer.CloseOrderly();
  ASSERT_TRUE(StepUntil([&] { return Count("close") == 1; }, kPatientFrames));
  EXPECT_EQ(received, "hello gamebye");  // everything before the close is delivered first
  EXPECT_EQ(events.back(), "close:0");
  EXPECT_EQ(events.front(), "open");
  EXPECT_FALSE(sm().connected());
  Step(5);
  EXPECT_EQ(Count("close"), 1);
}

TEST_F(SocketTest, BlocksWaitWhileOnReceiveIsUnsetAndArriveAsSeparateCallsBeforeTheUpdateHook) {
  TcpPeer peer;
  Hook(false);
  Open(peer);
  Zarvo::Timer::Inst().updateAction = [this](float) { events.push_back("update"); };
  ASSERT_TRUE(peer.Send("first"));
  ASSERT_TRUE(WaitFor([&] { return sm().pendingBlocks() == 1; }));
  ASSERT_TRUE(peer.Send("second"));
  ASSERT_TRUE(WaitFor([&] { return sm().pendingBlocks() == 2; }));
  Step(3);  // nobody listens: the blocks stay
  EXPECT_EQ(sm().pendingBlocks(), 2u);
  events.clear();
  SetReceive();
  Step();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "recv:first");
  EXPECT_EQ(events[1], "recv:second");
  EXPECT_EQ(events[2], "update");
}

TEST_F(SocketTest, MoreThanTheBufferArrivesAsSeveralBlocksInOrder) {
  TcpPeer peer;
  Hook(false);
  std::vector<size_t> sizes;
  std::string got;
  sm().onReceive = [&](const jsb::ByteBufferPtr& b) {
    sizes.push_back(b->size());
    got += b->ToString();
  };
  Open(peer);
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 23);
  ASSERT_TRUE(peer.Send(big));
  ASSERT_TRUE(StepUntil([&] { return got.size() == big.size(); }, kPatientFrames));
  EXPECT_EQ(got, big);
  EXPECT_GE(sizes.size(), 4u);  // 200,000 bytes cannot fit in three 65,535-byte receives
  for (size_t s : sizes) {
    EXPECT_GE(s, 1u);
    EXPECT_LE(s, SocketManager::ReceiveBufferSize);
  }
}

TEST_F(SocketTest, ASplitMessageArrivesSplitAndTwoMessagesMayShareABlock) {
  TcpPeer peer;
  Hook(false);
  Open(peer);
  ASSERT_TRUE(peer.Send("{len:5}he"));
  ASSERT_TRUE(WaitFor([&] { return sm().pendingBlocks() == 1; }));
  ASSERT_TRUE(peer.Send("llo{len:2}ok"));
  ASSERT_TRUE(WaitFor([&] { return sm().pendingBlocks() == 2; }));
  events.clear();
  SetReceive();
  Step();
  EXPECT_EQ(events, (std::vector<std::string>{"recv:{len:5}he", "recv:llo{len:2}ok"}));
}

TEST_F(SocketTest, ConnectWhileConnectedClosesTheOldOneWithoutOnClose) {
  TcpPeer first, second;
  Hook();
  Open(first);
  Open(second);
  EXPECT_TRUE(first.SeesEnd());
  Step(5);
  EXPECT_EQ(Count("close"), 0);
  EXPECT_EQ(Count("open"), 2);
  EXPECT_TRUE(sm().connected());
  ASSERT_TRUE(second.Send("new"));
  ASSERT_TRUE(StepUntil([&] { return received == "new"; }, kPatientFrames));
}

TEST_F(SocketTest, RefusedConnectReportsTheWindowsCodeAndNeverOpens) {
  Hook();
  sm().Connect("127.0.0.1", ClosedPort());
  ASSERT_TRUE(StepUntil([&] { return Count("close") == 1; }, kPatientFrames));
  EXPECT_EQ(events, (std::vector<std::string>{"close:10061"}));
  EXPECT_FALSE(sm().connected());
}

TEST_F(SocketTest, PeerResetDeliversEarlierDataThenTheResetCode) {
  TcpPeer peer;
  Hook();
  Open(peer);
  ASSERT_TRUE(peer.Send("last words"));
  ASSERT_TRUE(WaitFor([&] { return sm().pendingBlocks() == 1; }));
  peer.Reset();
  ASSERT_TRUE(StepUntil([&] { return Count("close") == 1; }, kPatientFrames));
  EXPECT_EQ(events, (std::vector<std::string>{"open", "recv:last words", "close:10054"}));
}

TEST_F(SocketTest, SendBeforeEstablishmentIsDroppedAndAfterItIsSentBeforeOnOpenRuns) {
  // A listener whose one-place queue is already full drops the connect's first SYN, so the
  // connection is still being made when the first send comes.
  TcpPeer peer(0);
  TcpPeer::Filler filler(peer.port());
  Hook();
  sm().Connect("127.0.0.1", peer.port());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the SYN has been dropped by now
  ASSERT_FALSE(sm().connected());
  sm().SendToServer(jsb::ByteBuffer::FromString("early"));
  ASSERT_TRUE(peer.Accept());  // the filler's connection frees the place
  ASSERT_TRUE(peer.Accept());  // ours, once its SYN is sent again
  ASSERT_TRUE(WaitFor([&] { return sm().connected(); }));
  EXPECT_EQ(Count("open"), 0);  // the open step waits for the next frame
  sm().SendToServer(jsb::ByteBuffer::FromString("late!"));
  EXPECT_EQ(peer.Read(5), "late!");
  Step();
  EXPECT_EQ(Count("open"), 1);
}

TEST_F(SocketTest, StepsQueuedBeforeTheScriptsCloseAreStillDelivered) {
  TcpPeer peer;
  Hook();
  sm().Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(WaitFor([&] { return sm().connected(); }));  // open step queued, not yet run
  sm().Close();
  EXPECT_FALSE(sm().connected());
  Step(3);
  EXPECT_EQ(events, (std::vector<std::string>{"open"}));
  EXPECT_FALSE(sm().connected());

  events.clear();
  TcpPeer other;
  Open(other);
  other.Reset();
  ASSERT_TRUE(WaitFor([&] { return !sm().connected(); }));  // close step queued, not yet run
  sm().Close();
  Step(3);
  EXPECT_EQ(events, (std::vector<std::string>{"open", "close:10054"}));
}

TEST_F(SocketTest, CloseDropsUndeliveredBlocksAndNeverCallsOnClose) {
  TcpPeer peer;
  Hook(false);
  Open(peer);
  ASSERT_TRUE(peer.Send("unread"));
  ASSERT_TRUE(WaitFor([&] { return sm().pendingBlocks() == 1; }));
  sm().Close();
  EXPECT_TRUE(peer.SeesEnd());
  SetReceive();
  Step(5);
  EXPECT_EQ(received, "");
  EXPECT_EQ(Count("close"), 0);
  EXPECT_FALSE(sm().connected());
  sm().Close();  // closing again is harmless
}

TEST_F(SocketTest, AServerThatSpeaksFirstNeverReachesOnReceiveBeforeOnOpen) {
  TcpPeer peer;
  Hook();
  sm().Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(peer.Send("welcome"));
  ASSERT_TRUE(WaitFor([&] { return sm().pendingBlocks() == 1; }));
  Step();
  Step();
  EXPECT_EQ(events, (std::vector<std::string>{"open", "recv:welcome"}));
}

TEST_F(SocketTest, AcceptAndImmediateResetGivesOpenThenClose) {
  TcpPeer peer;
  Hook();
  sm().Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(peer.Accept());
  peer.Reset();
  ASSERT_TRUE(StepUntil([&] { return Count("close") == 1; }, kPatientFrames));
  Step(3);
  // The reset may beat the connect's completion (then there is no open at all); an open never
  // comes after the close.
  EXPECT_EQ(Count("close"), 1);
  EXPECT_EQ(events.back(), "close:10054");
  EXPECT_LE(Count("open"), 1);
  if (events.size() == 2) {
    EXPECT_EQ(events[0], "open");
  }
}

TEST_F(SocketTest, AFailureQueuedForAnOldConnectionNeverClosesTheNewerOne) {
  TcpPeer first, second;
  Hook();
  Open(first);
  first.Reset();
  ASSERT_TRUE(WaitFor([&] { return !sm().connected(); }));  // its close step is queued
  sm().Connect("127.0.0.1", second.port());                 // the scripts reconnect first
  ASSERT_TRUE(second.Accept());
  ASSERT_TRUE(StepUntil([&] { return Count("open") == 2; }, kPatientFrames));
  Step(3);
  EXPECT_TRUE(sm().connected());
  EXPECT_EQ(Count("close"), 0);
  ASSERT_TRUE(second.Send("still here"));
  ASSERT_TRUE(StepUntil([&] { return received == "still here"; }, kPatientFrames));
  sm().SendToServer(jsb::ByteBuffer::FromString("pong"));
  EXPECT_EQ(second.Read(4), "pong");
}

TEST_F(SocketTest, SendsAreWrittenWholeOneAfterAnotherInCallOrder) {
  TcpPeer peer;
  Hook();
  Open(peer);
  constexpr int kSends = 40;
  constexpr size_t kSize = 150000;  // each larger than a socket buffer takes in one write
  std::string expected;
  for (int i = 0; i < kSends; ++i) {
    std::string chunk(kSize, char('A' + i % 26));
    chunk[0] = '<';
    chunk[kSize - 1] = '>';
    expected += chunk;
    auto buffer = jsb::ByteBuffer::FromString(chunk);
    sm().SendToServer(buffer);
    buffer->Detach();  // the scripts let go at once: the bytes still go out whole
  }
  const std::string got = peer.Read(expected.size());
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// A server that never reads: sends pile up to the bound, the next one is refused whole and the
// connection goes on; once the server reads, every queued byte arrives in order and sending
// works again.
TEST_F(SocketTest, SendsToAServerThatDoesNotReadStopAtTheBound) {
  const size_t saved = SocketManager::MaxSendQueueBytes;
  SocketManager::MaxSendQueueBytes = 1 << 20;
  TcpPeer peer;
  Hook();
  Open(peer);
  constexpr size_t kSize = 64 * 1024;
  std::string expected;
  bool full = false;
  for (int i = 0; i < 4096 && !full; ++i) {
    std::string chunk(kSize, char('a' + i % 26));
    const auto result = sm().SendToServer(jsb::ByteBuffer::FromString(chunk));
    if (result == SocketManager::SendResult::Full) full = true;
    else expected += chunk;
    ASSERT_LE(sm().pendingSendBytes(), SocketManager::MaxSendQueueBytes);
  }
  ASSERT_TRUE(full) << "4096 sends of 64 KiB never met the bound";
  EXPECT_TRUE(sm().connected());
  // One send larger than the whole bound is refused as well.
  EXPECT_EQ(sm().SendToServer(std::vector<uint8_t>((1 << 20) + 1, 'z')), SocketManager::SendResult::Full);
  const std::string got = peer.Read(expected.size());
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  ASSERT_TRUE(StepUntil([&] { return sm().pendingSendBytes() == 0; }));
  EXPECT_EQ(sm().SendToServer(jsb::ByteBuffer::FromString("after")), SocketManager::SendResult::Queued);
  EXPECT_EQ(peer.Read(5), "after");
  SocketManager::MaxSendQueueBytes = saved;
}

TEST_F(SocketTest, NullBufferAndNoConnectionSendNothing) {
  Hook();
  sm().SendToServer(jsb::ByteBufferPtr());
  sm().SendToServer(jsb::ByteBuffer::FromString("nobody"));
  TcpPeer peer;
  Open(peer);
  sm().SendToServer(jsb::ByteBufferPtr());
  sm().SendToServer(jsb::ByteBuffer::FromString("x"));
  EXPECT_EQ(peer.Read(1), "x");
}

TEST_F(SocketTest, AHostThatIsNotAnIpv4LiteralIsRaisedAfterClosingTheOldConnection) {
  for (const char* host : {"localhost", "1.2.3", "256.1.1.1", "", "::1", "1.2.3.4 "}) {
    SCOPED_TRACE(host);
    TcpPeer peer;
    Hook();
    Open(peer);
    EXPECT_THROW(sm().Connect(host, peer.port()), std::invalid_argument);
    EXPECT_FALSE(sm().connected());
    EXPECT_TRUE(peer.SeesEnd());
  }
  EXPECT_THROW(sm().Connect("127.0.0.1", 70000), std::out_of_range);
  EXPECT_THROW(sm().Connect("127.0.0.1", -1), std::out_of_range);
  Step(3);
  EXPECT_EQ(Count("close"), 0);
}

TEST_F(SocketTest, QuittingTheAppEndsTheConnectionWithoutOnClose) {
  TcpPeer peer;
  Hook();
  Open(peer);
  eng::Engine::NotifyQuit();
  EXPECT_FALSE(sm().connected());
  EXPECT_TRUE(peer.SeesEnd());
  Step(3);
  EXPECT_EQ(Count("close"), 0);
}

TEST(SocketErrorCodeTest, MapsPlatformErrorsToWindowsSocketsNumbers) {
  const std::pair<int, int> cases[] = {
      {0, 0},
      {ECANCELED, 995},
      {ENETUNREACH, 10051},
      {ECONNABORTED, 10053},
      {ECONNRESET, 10054},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {EHOSTUNREACH, 10065},
      {EADDRINUSE, 10048},
      {ENOTCONN, 10057},
      {EPIPE, 10058},
      {ENOENT, -1},
  };
  for (auto [posix, windows] : cases) EXPECT_EQ(SocketManager::SocketErrorCode(posix), windows) << posix;
}

}  // namespace
