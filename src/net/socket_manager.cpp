#include "net/socket_manager.h"

namespace Zarvo {

void SocketManager::FrameStep() {}

}  // namespace Zarvo
