// The game-server connection as the scripts see it.
#include "binding/binding.h"
#include "net/socket_manager.h"

namespace Zarvo {

ZARVO_SINGLETON_BASE(SocketManager)

ZARVO_BINDING(SocketManager) {
  t.Base<Singleton<SocketManager>>();
  // The connection is one per process: `new` gives the one instance.
  t.Constructor([] { return &SocketManager::Inst(); });
  t.Method("Connect", &SocketManager::Connect).Params({"host", "port"});
  t.Method("Close", &SocketManager::Close);
  // Null or undefined sends nothing.
  // A send past the bound is refused whole, as an error the script can catch.
  t.Method("SendToServer", [](SocketManager& s, jsb::ByteBufferPtr buffer) {
    if (s.SendToServer(buffer) == SocketManager::SendResult::Full)
      throw jsb::ScriptException("SendToServer: the send queue is full (" + std::to_string(s.pendingSendBytes()) +
                                 " bytes wait for the server to read; at most " +
                                 std::to_string(SocketManager::MaxSendQueueBytes) + ")");
  }).Params({"buffer"});
  t.ReadOnly("connected", &SocketManager::connected);
  t.Field("onOpen", &SocketManager::onOpen);
  t.Field("onClose", &SocketManager::onClose).Args({"code"});
  t.Field("onReceive", &SocketManager::onReceive).Args({"buffer"});
}

}  // namespace Zarvo
