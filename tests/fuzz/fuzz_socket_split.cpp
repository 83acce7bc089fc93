// The game server connection's receive path with the stream cut anywhere: a loopback peer sends
// a byte stream in pieces the input chooses, waiting after each until the host has it (so the
// pieces really arrive as separate receives), then closes in order. Whatever the cuts, the
// scripts' hook sees onOpen, then exactly the bytes sent, in order, in blocks of 1 to 65,535
// bytes, then one onClose(0). With the "late hook" bit the hook is set only after the whole
// stream was sent: the blocks wait in the queue, in order, and are delivered once it is set.
//
// Input: byte 0: bits 0-4 the number of cuts (0 to 31), bit 5 the late hook; then two bytes per
// cut (little-endian piece length, taken modulo what is left); the rest is the stream.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/loom.h"
#include "base/timer.h"
#include "fuzz/fuzz_engine.h"
#include "net/socket_manager.h"

namespace {

using zarvo::fuzz::Check;
using Zarvo::SocketManager;

struct Seen {
  std::vector<std::string> events;  // "open", "close:<code>"
  std::string bytes;
  size_t blocks = 0;
  bool badBlock = false;
  bool recvBeforeOpen = false;
};

bool SendAll(int fd, const char* p, size_t n) {
  size_t off = 0;
  while (off < n) {
    const ssize_t k = ::send(fd, p + off, n - off, MSG_NOSIGNAL);
    if (k < 0 && errno == EAGAIN) {
      pollfd pf{fd, POLLOUT, 0};
      ::poll(&pf, 1, 100);
      eng::Engine::Frame(1.0f / 60.0f);  // the host reads while the peer's buffer is full
      continue;
    }
    if (k <= 0) return false;
    off += size_t(k);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  zarvo::fuzz::EnsureEngine();
  static bool ready = [] {
    Zarvo::Loom::Initialize();
    Zarvo::Timer::Inst();  // runs SocketManager::FrameStep first in every frame
    return true;
  }();
  (void)ready;
  static zarvo::fuzz::Listener listener;

  const int cuts = data[0] & 0x1F;
  const bool lateHook = (data[0] & 0x20) != 0;
  size_t pos = 1;
  std::vector<size_t> lengths;
  for (int i = 0; i < cuts && pos + 2 <= size; ++i, pos += 2)
    lengths.push_back(size_t(data[pos]) | size_t(data[pos + 1]) << 8);
  pos = std::min(pos, size);
  const std::string stream(reinterpret_cast<const char*>(data) + pos, size - pos);

  Seen seen;
  auto& sm = SocketManager::Inst();
  auto hookReceive = [&] {
    sm.onReceive = [&seen](const jsb::ByteBufferPtr& b) {
      if (seen.events.empty() || seen.events.front() != "open") seen.recvBeforeOpen = true;
      const std::string block = b->ToString();
      if (block.empty() || block.size() > SocketManager::ReceiveBufferSize) seen.badBlock = true;
      ++seen.blocks;
      seen.bytes += block;
    };
  };
  sm.onOpen = [&seen] { seen.events.push_back("open"); };
  sm.onClose = [&seen](int code) { seen.events.push_back("close:" + std::to_string(code)); };
  sm.onReceive = nullptr;
  if (!lateHook) hookReceive();

  sm.Connect("127.0.0.1", listener.port());
  int peer = -1;
  Check(zarvo::fuzz::FramesUntil([&] {
          if (peer < 0) peer = listener.TryAccept();
          return peer >= 0 && !seen.events.empty();
        }),
        "the connection did not open");

  // The pieces: each cut's length modulo what is left (a zero cut sends nothing), then the rest.
  size_t sent = 0;
  auto sendPiece = [&](size_t n) {
    Check(SendAll(peer, stream.data() + sent, n), "the peer could not send");
    sent += n;
    if (!lateHook)
      Check(zarvo::fuzz::FramesUntil([&] { return seen.bytes.size() >= sent; }), "a piece did not arrive");
    else
      eng::Engine::Frame(1.0f / 60.0f);
  };
  for (size_t len : lengths) {
    if (sent == stream.size()) break;
    sendPiece(len % (stream.size() - sent + 1));
  }
  sendPiece(stream.size() - sent);

  if (lateHook) {
    // Nothing was handed over without the hook; once it is set, everything queued arrives.
    Check(seen.bytes.empty() && seen.events.size() == 1, "something was delivered without the hook");
    hookReceive();
    Check(zarvo::fuzz::FramesUntil([&] { return seen.bytes.size() >= stream.size(); }),
          "the queued blocks did not arrive");
  }
  ::shutdown(peer, SHUT_WR);
  Check(zarvo::fuzz::FramesUntil([&] { return seen.events.size() >= 2; }), "the close did not come");
  ::close(peer);

  Check(seen.events.size() == 2 && seen.events[0] == "open" && seen.events[1] == "close:0",
        "the events are onOpen then onClose(0)");
  Check(!seen.recvBeforeOpen, "a block came before onOpen");
  Check(!seen.badBlock, "a block was empty or larger than the receive buffer");
  Check(seen.bytes == stream, "the bytes arrived changed, lost or out of order");
  Check(seen.blocks <= stream.size(), "more blocks than bytes");
  Check(!sm.connected(), "still connected after the close");
  sm.onOpen = nullptr;
  sm.onClose = nullptr;
  sm.onReceive = nullptr;
  return 0;
}
