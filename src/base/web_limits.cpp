/*
 * Puts the configured download bounds on a request; a missing or out-of-range setting leaves the
 * request's own bound.
 */
#include "base/web_limits.h"

#include "base/settings.h"

namespace Zarvo {

void ApplyWebLimits(eng::WebRequest& request) {
  const double maxBytes = Settings::GetNumber("max_download_bytes", -1);
  // The upper limit keeps the cast within uint64_t.
  if (maxBytes >= 0 && maxBytes < 1.8e19) request.set_maxBytes(uint64_t(maxBytes));
  double limit = Settings::GetNumber("low_speed_limit", -1);
  double time = Settings::GetNumber("low_speed_time", -1);
  if (limit < 0 || limit > 1e9) limit = request.lowSpeedLimit();
  if (time < 0 || time > 1e6) time = request.lowSpeedTime();
  request.set_lowSpeed(int(limit), int(time));
}

}  // namespace Zarvo
