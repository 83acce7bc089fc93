#include "net/socket_manager.h"

#include <asio.hpp>
#include <concurrentqueue/concurrentqueue.h>

#include <array>
#include <cerrno>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "base/loom.h"
#include "base/timer.h"
#include "platform/engine/scene_object.h"

namespace Zarvo {
namespace net_detail {

// The one background I/O thread. It runs until the manager goes; a work guard keeps it alive
// between connections.
struct IoThread {
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::thread thread{[this] { io.run(); }};

  ~IoThread() {
    // Every socket has been closed by then; once their aborted operations have reported (to
    // nobody) run() returns by itself.
    work.reset();
    if (thread.joinable()) thread.join();
  }
};

// Blocks of one connection, oldest first. One producer (the I/O thread), one consumer (the
// main thread), so the queue keeps arrival order.
struct BlockQueue {
  moodycamel::ConcurrentQueue<std::vector<uint8_t>> blocks;
  std::atomic<size_t> bytes{0};  // the bytes of the blocks in the queue
};

struct Connection {
  explicit Connection(asio::io_context& io) : socket(io) {}

  asio::ip::tcp::socket socket;             // I/O thread only once connecting has begun
  asio::ip::tcp::endpoint endPoint;
  std::shared_ptr<BlockQueue> queue;
  uint64_t generation = 0;
  std::unique_ptr<std::array<uint8_t, SocketManager::ReceiveBufferSize>> receiveBuffer;

  std::mutex reportLock;                     // guards detached against a report in progress
  std::atomic<bool> detached{false};         // set by Close: completions report to nobody
  bool failed = false;                       // I/O thread: the one failure report was made
  bool paused = false;                       // under reportLock: no receive runs, the queue is full
  std::atomic<bool> openDelivered{false};    // the open step has run on the main thread

  // I/O thread only: the send FIFO; the front is being written.
  std::deque<std::shared_ptr<const std::vector<uint8_t>>> sends;
  // Bytes handed over and not yet written: added by the main thread, taken off by the I/O thread.
  std::atomic<size_t> sendBytes{0};
  bool established = false;                  // I/O thread only
};

}  // namespace net_detail

using net_detail::BlockQueue;
using net_detail::Connection;

namespace {

// Ends the connection when the app quits, while the main-thread queue still exists: a failure
// reported during the scene's tear-down would otherwise be queued on a queue being destroyed.
class SocketQuitGuard : public eng::Component {
 public:
  void OnQuit() override {
    if (SocketManager::HasInstance()) SocketManager::Inst().Close();
  }
};

void EnsureQuitGuard() {
  static eng::Component* guard = nullptr;
  static bool hooked = false;
  if (guard && guard->alive()) return;
  auto* object = eng::SceneObject::Create("SocketManager");
  object->set_listing(eng::SceneListing::Unlisted);
  object->KeepAcrossScenes();
  guard = object->AddComponent<SocketQuitGuard>();
  if (!hooked) {
    hooked = true;
    eng::Engine::AddResetHook([] {
      guard = nullptr;
      hooked = false;
    });
  }
}

int CodeOf(const asio::error_code& ec) {
  if (!ec) return 0;
  if (ec == asio::error::eof) return 0;
  if (ec == asio::error::operation_aborted) return 995;
  if (ec.category() == asio::system_category()) return SocketManager::SocketErrorCode(ec.value());
  return -1;
}

}  // namespace

int SocketManager::SocketErrorCode(int e) {
  // The platform's numbering follows the Windows Sockets codes; one table maps errno to it.
  static const std::unordered_map<int, int> table = {
      {0, 0},
      {ECANCELED, 995},
      {EINTR, 10004},
      {EBADF, 10009},
      {EACCES, 10013},
      {EFAULT, 10014},
      {EINVAL, 10022},
      {EMFILE, 10024},
      {EWOULDBLOCK, 10035},
      {EINPROGRESS, 10036},
      {EALREADY, 10037},
      {ENOTSOCK, 10038},
      {EDESTADDRREQ, 10039},
      {EMSGSIZE, 10040},
      {EPROTOTYPE, 10041},
      {ENOPROTOOPT, 10042},
      {EPROTONOSUPPORT, 10043},
      {ESOCKTNOSUPPORT, 10044},
      {EOPNOTSUPP, 10045},
      {EPFNOSUPPORT, 10046},
      {EAFNOSUPPORT, 10047},
      {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049},
      {ENETDOWN, 10050},
      {ENETUNREACH, 10051},
      {ENETRESET, 10052},
      {ECONNABORTED, 10053},
      {ECONNRESET, 10054},
      {ENOBUFS, 10055},
      {EISCONN, 10056},
      {ENOTCONN, 10057},
      {ESHUTDOWN, 10058},
      {EPIPE, 10058},  // writing after the peer went: the socket is shut down
      {ETOOMANYREFS, 10059},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {ELOOP, 10062},
      {ENAMETOOLONG, 10063},
      {EHOSTDOWN, 10064},
      {EHOSTUNREACH, 10065},
      {ENOTEMPTY, 10066},
      {EUSERS, 10068},
      {EDQUOT, 10069},
      {ESTALE, 10070},
      {EREMOTE, 10071},
  };
  auto it = table.find(e);
  return it == table.end() ? -1 : it->second;
}

SocketManager::SocketManager() : _msgQueue(std::make_shared<BlockQueue>()) {
  // The queue's reset must come after this manager's at shutdown, so that the I/O thread has
  // stopped before the queue goes.
  Loom::Initialize();
}

SocketManager::~SocketManager() {
  Close();
  _io.reset();
}

void SocketManager::Connect(const std::string& host, int port) {
  Close();
  asio::error_code ec;
  const auto address = asio::ip::make_address_v4(host, ec);
  if (ec) throw std::invalid_argument("An invalid IP address was specified.");
  if (port < 0 || port > 65535)
    throw std::out_of_range("Specified argument was out of the range of valid values. (port)");
  Loom::Initialize();
  EnsureQuitGuard();
  if (!_io) _io = std::make_unique<net_detail::IoThread>();

  auto c = std::make_shared<Connection>(_io->io);
  c->endPoint = asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port));
  c->queue = _msgQueue;
  c->generation = ++_generation;
  _socket = c;
  // The socket is opened here, on the main thread, before any operation runs on it; from then
  // on only the I/O thread touches it.
  c->socket.open(asio::ip::tcp::v4(), ec);
  if (ec) {
    const int code = CodeOf(ec);
    asio::post(_io->io, [this, c, code] { OnConnectedCompleted(c, code); });
    return;
  }
  asio::post(_io->io, [this, c] {
    c->socket.async_connect(c->endPoint, [this, c](const asio::error_code& e) {
      OnConnectedCompleted(c, CodeOf(e));
    });
  });
}

void SocketManager::OnConnectedCompleted(const std::shared_ptr<Connection>& c, int code) {
  if (code != 0) {
    OnClose(c, code);
    return;
  }
  {
    std::lock_guard guard(c->reportLock);
    if (c->detached) return;
  }
  c->established = true;
  asio::error_code ignored;
  c->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  // Open first: the open step is queued before any failure step of this connection can be.
  OnOpen(c);
  StartReceiveMessage(c);
}

void SocketManager::OnOpen(const std::shared_ptr<Connection>& c) {
  std::lock_guard guard(c->reportLock);
  if (c->detached) return;
  _connected = true;
  // Always queued (the hook is read on the main thread, when the step runs): the step also lets
  // the drain hand over this connection's blocks.
  Loom::QueueOnMainThread([this, c] { RunOpenStep(c); });
}

void SocketManager::StartReceiveMessage(const std::shared_ptr<Connection>& c) {
  if (!c->receiveBuffer)
    c->receiveBuffer = std::make_unique<std::array<uint8_t, ReceiveBufferSize>>();
  c->socket.async_read_some(asio::buffer(*c->receiveBuffer),
                            [this, c](const asio::error_code& e, size_t n) {
                              OnReceiveCompleted(c, CodeOf(e), e ? 0 : n);
                            });
}

void SocketManager::OnReceiveCompleted(const std::shared_ptr<Connection>& c, int code, size_t count) {
  if (code == 0 && count > 0) {
    OnReceive(c, std::vector<uint8_t>(c->receiveBuffer->begin(), c->receiveBuffer->begin() + count));
    if (PauseIfFull(c)) return;  // the drain starts the next receive once there is room
    StartReceiveMessage(c);
    return;
  }
  OnClose(c, code);  // 0: the peer closed in order
}

void SocketManager::OnReceive(const std::shared_ptr<Connection>& c, std::vector<uint8_t> bytes) {
  std::lock_guard guard(c->reportLock);
  if (c->detached) return;
  c->queue->bytes += bytes.size();
  c->queue->blocks.enqueue(std::move(bytes));
}

bool SocketManager::PauseIfFull(const std::shared_ptr<Connection>& c) {
  std::lock_guard guard(c->reportLock);
  if (c->detached) return true;  // closed: its socket is going, nothing more is received
  if (c->queue->bytes < MaxQueuedBytes) return false;
  c->paused = true;
  return true;
}

void SocketManager::ResumeIfRoom() {
  auto c = _socket;
  if (!c || !_io) return;
  {
    std::lock_guard guard(c->reportLock);
    if (!c->paused || c->detached || c->queue->bytes >= MaxQueuedBytes) return;
    c->paused = false;
  }
  asio::post(_io->io, [this, c] {
    {
      std::lock_guard guard(c->reportLock);
      if (c->detached) return;
    }
    StartReceiveMessage(c);
  });
}

void SocketManager::OnClose(const std::shared_ptr<Connection>& c, int code) {
  std::lock_guard guard(c->reportLock);
  if (c->detached || c->failed) return;  // closed by the scripts, or already reported
  c->failed = true;
  _connected = false;
  if (_closing) return;
  Loom::QueueOnMainThread([this, c, code] { RunCloseStep(c, code); });
}

void SocketManager::RunOpenStep(const std::shared_ptr<Connection>& c) {
  c->openDelivered = true;
  // A connection replaced by a newer Connect reports nothing more; one the scripts only closed
  // still delivers the step it had queued.
  if (c->generation != _generation) return;
  if (onOpen) onOpen();
}

void SocketManager::RunCloseStep(const std::shared_ptr<Connection>& c, int code) {
  if (c->generation != _generation) return;  // a newer connection is never closed for it
  if (_socket == c) {
    FrameStep();  // what arrived before the failure reaches onReceive first
    if (_socket != c) return;  // the scripts closed or reconnected during the drain
    Close();
  }
  if (onClose) onClose(code);
}

void SocketManager::Close() {
  _msgQueue = std::make_shared<BlockQueue>();
  if (!_socket) return;
  _closing = true;
  auto c = std::move(_socket);
  _socket.reset();
  {
    std::lock_guard guard(c->reportLock);
    c->detached = true;
  }
  if (_io) {
    asio::post(_io->io, [c] {
      asio::error_code ignored;
      if (c->established) c->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      c->socket.close(ignored);
      c->sends.clear();
    });
  }
  _connected = false;
  _closing = false;
}

SocketManager::SendResult SocketManager::SendToServer(const jsb::ByteBufferPtr& buffer) {
  if (!buffer) return SendResult::NotSent;
  if (!_socket || !_connected) return SendResult::NotSent;
  // The storage stays alive with the send even if the buffer is detached meanwhile.
  auto storage = buffer->storage();
  if (!storage) return SendResult::NotSent;
  auto c = _socket;
  const size_t size = storage->size();
  if (c->sendBytes.load() + size > MaxSendQueueBytes) return SendResult::Full;
  c->sendBytes += size;
  asio::post(_io->io, [this, c, storage] {
    if (c->detached || c->failed) {
      c->sendBytes -= storage->size();
      return;
    }
    c->sends.push_back(storage);
    if (c->sends.size() == 1) StartSend(c);
  });
  return SendResult::Queued;
}

SocketManager::SendResult SocketManager::SendToServer(std::vector<uint8_t> bytes) {
  return SendToServer(jsb::ByteBuffer::Make(std::move(bytes)));
}

size_t SocketManager::pendingSendBytes() const { return _socket ? _socket->sendBytes.load() : 0; }

void SocketManager::StartSend(const std::shared_ptr<Connection>& c) {
  auto front = c->sends.front();
  // async_write continues partial writes until every byte is out, or an error.
  asio::async_write(c->socket, asio::buffer(*front), [this, c, front](const asio::error_code& e, size_t) {
    if (e) {
      for (const auto& s : c->sends) c->sendBytes -= s->size();
      c->sends.clear();
      OnClose(c, CodeOf(e));
      return;
    }
    if (!c->sends.empty()) {
      c->sendBytes -= c->sends.front()->size();
      c->sends.pop_front();
    }
    if (!c->sends.empty()) StartSend(c);
  });
}

// Timer's first step of every frame (the manager is made on its first frame).
static const bool kSocketFrameStep =
    Timer::AddFrameStep(FrameStepOrder::Sockets, [] { SocketManager::Inst().FrameStep(); });

void SocketManager::FrameStep() {
  if (!onReceive) return;
  if (_socket && !_socket->openDelivered) return;  // blocks wait for their connection's onOpen
  auto queue = _msgQueue;
  // What had arrived when the drain began; a block counts in full, so the budget always ends.
  const size_t budget = queue->bytes;
  size_t delivered = 0;
  std::vector<uint8_t> block;
  while (delivered < budget && onReceive && queue == _msgQueue && queue->blocks.try_dequeue(block)) {
    delivered += block.size();
    queue->bytes -= block.size();
    onReceive(jsb::ByteBuffer::Make(std::move(block)));
    block = {};
  }
  if (queue == _msgQueue) ResumeIfRoom();
}

size_t SocketManager::pendingBlocks() const { return _msgQueue->blocks.size_approx(); }
size_t SocketManager::pendingBytes() const { return _msgQueue->bytes; }

}  // namespace Zarvo
