// SocketManager: the one TCP connection between the game and its game server.
//
// The host only moves bytes: it connects, sends the buffers the scripts hand it, and hands every
// block of received bytes to the scripts on the main thread, in arrival order. Framing and
// message decoding are the scripts' business.
//
// Threads: one background I/O thread (asio) runs connects, receives and sends. It only fills the
// received queue (a lock-free FIFO) and queues the open and failure steps on the main thread
// through Loom; every hook runs on the main thread. Everything public is main thread only.
//
// Order of one connection's events as the scripts see them: onOpen, then its blocks, then at
// most one onClose. Blocks that arrive before the open step has run wait in the queue, so a
// server that speaks first never reaches onReceive before onOpen.
//
// Late completions: each connection is an object of its own with its own received queue and a
// `detached` mark that Close sets under the connection's lock. A completion tests the mark under
// that lock before it reports, so nothing of a closed connection is reported after Close
// returns, and a step queued for a connection that a newer Connect has replaced is dropped when
// it runs: it never closes, clears or reports for the newer one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/singleton.h"
#include "platform/jsbridge/byte_buffer.h"

namespace Zarvo {

namespace net_detail {
struct IoThread;
struct Connection;
struct BlockQueue;
}  // namespace net_detail

class SocketManager : public Singleton<SocketManager> {
 public:
  static constexpr const char* FullName = "Zarvo.SocketManager";
  // The size of the one receive buffer of a connection (0xFFFF).
  static constexpr size_t ReceiveBufferSize = 65535;
  // The most received bytes held for the scripts. When the queue holds this much, the I/O
  // thread stops receiving until the drain has taken it below again: a server that floods the
  // connection meets TCP's own backpressure instead of filling the memory, and no frame hands
  // over more than about this much. Static setting; the scripts see no difference but pacing.
  static inline size_t MaxQueuedBytes = size_t(8) << 20;
  // The most bytes waiting to be written to a server that does not read. A send that would
  // pass it is refused whole (SendToServer answers Full; the scripts get an error), so a
  // script cannot make the host hold gigabytes for a peer that never takes them.
  static inline size_t MaxSendQueueBytes = size_t(16) << 20;
  enum class SendResult { Queued, NotSent, Full };

  SocketManager();
  ~SocketManager();

  // Hooks (main thread; called only when set).
  std::function<void()> onOpen;
  std::function<void(int)> onClose;
  std::function<void(const jsb::ByteBufferPtr&)> onReceive;

  // Closes any earlier connection (without its onClose), then starts connecting to `host`, an
  // IPv4 address in dotted-decimal text (no name look-up), and `port`. Returns at once.
  // Throws std::invalid_argument for a host that is not such a literal and std::out_of_range
  // for a port outside 0..65535; the earlier connection is closed even then.
  void Connect(const std::string& host, int port);
  // Ends the current connection and drops received blocks not yet delivered, and sends not yet
  // written. Never leads to onClose for that connection.
  void Close();
  // Sends every byte of `buffer` on the current, established connection; otherwise (null, no
  // connection, not yet established) does nothing. Sends are written whole, one at a time, in
  // call order; the bytes are kept alive until written. A send error ends the connection as a
  // receive error does.
  // NotSent when nothing is sent (null, no connection); Full when the bytes waiting plus these
  // would pass MaxSendQueueBytes (nothing of them is sent, the connection goes on).
  SendResult SendToServer(const jsb::ByteBufferPtr& buffer);
  SendResult SendToServer(std::vector<uint8_t> bytes);
  // Bytes handed to SendToServer and not yet written (any thread).
  size_t pendingSendBytes() const;
  // True from the moment the connection is established until a failure report arrives or
  // Close runs.
  bool connected() const { return _connected.load(); }

  // Called by Timer first in every frame: hands each received block, oldest first, to
  // onReceive: the blocks that had arrived when it began (those arriving meanwhile wait for the
  // next frame, so a flood cannot hold one frame forever). While onReceive is unset the blocks
  // stay queued.
  void FrameStep();

  // For tests and benchmarks: blocks and bytes waiting in the received queue.
  size_t pendingBlocks() const;
  size_t pendingBytes() const;

  // The Windows Sockets number for a platform (POSIX errno) error; 0 stays 0; an error the
  // numbering has no name for is -1 (the generic socket error).
  static int SocketErrorCode(int posixError);

 private:
  friend struct net_detail::Connection;
  // Internal steps (names as the design gives them). I/O thread unless said otherwise.
  void OnConnectedCompleted(const std::shared_ptr<net_detail::Connection>& c, int errorCode);
  void StartReceiveMessage(const std::shared_ptr<net_detail::Connection>& c);
  void OnReceiveCompleted(const std::shared_ptr<net_detail::Connection>& c, int errorCode, size_t count);
  void OnOpen(const std::shared_ptr<net_detail::Connection>& c);
  void OnClose(const std::shared_ptr<net_detail::Connection>& c, int errorCode);
  void OnReceive(const std::shared_ptr<net_detail::Connection>& c, std::vector<uint8_t> bytes);
  void StartSend(const std::shared_ptr<net_detail::Connection>& c);
  // After a block was queued: true (and the connection paused) when the queue is full.
  bool PauseIfFull(const std::shared_ptr<net_detail::Connection>& c);
  // Main thread, after a drain: starts receiving again when a paused queue has room.
  void ResumeIfRoom();
  // Main thread: the queued steps.
  void RunOpenStep(const std::shared_ptr<net_detail::Connection>& c);
  void RunCloseStep(const std::shared_ptr<net_detail::Connection>& c, int errorCode);

  std::unique_ptr<net_detail::IoThread> _io;
  std::shared_ptr<net_detail::Connection> _socket;    // the current connection, or none
  std::shared_ptr<net_detail::BlockQueue> _msgQueue;  // the received queue of _socket
  uint64_t _generation = 0;                           // counts Connect calls
  std::atomic<bool> _closing{false};
  std::atomic<bool> _connected{false};
};

}  // namespace Zarvo
