// SocketManager: the one TCP connection to the game server.
#pragma once

#include "host/singleton.h"

namespace Zarvo {

class SocketManager : public Singleton<SocketManager> {
 public:
  static constexpr const char* FullName = "Zarvo.SocketManager";
  // Hands received blocks to the scripts, oldest first.
  void FrameStep();
};

}  // namespace Zarvo
