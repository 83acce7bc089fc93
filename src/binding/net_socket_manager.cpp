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
  t.Method("SendToServer", [](SocketManager& s, jsb::ByteBufferPtr buffer) { s.SendToServer(buffer); }).Params({"buffer"});
  t.ReadOnly("connected", &SocketManager::connected);
  t.Field("onOpen", &SocketManager::onOpen);
  t.Field("onClose", &SocketManager::onClose).Args({"code"});
  t.Field("onReceive", &SocketManager::onReceive).Args({"buffer"});
}

}  // namespace Zarvo
