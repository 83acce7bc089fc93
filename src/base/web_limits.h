// The bounds every web request of the host gets against a hostile or broken server, from the
// deployment settings (defaults: the engine's):
//   max_download_bytes  the largest body accepted (0: none)
//   low_speed_limit     bytes per second below which a transfer counts as stalled
//   low_speed_time      seconds in a row of stall after which it is given up
// A value that is not a number, or negative, keeps the default. Main thread only.
#pragma once

#include "platform/engine/web_request.h"

namespace Zarvo {

void ApplyWebLimits(eng::WebRequest& request);

}  // namespace Zarvo
