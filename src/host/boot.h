// The boot scene and the platform's configuration from the settings; used by zarvo-host and by
// tests that boot the host.
#pragma once

#include <string>
#include <vector>

namespace Zarvo {

// Configures the device and channel layers from the settings. `argv` is kept for restarts.
void ConfigurePlatform(const std::vector<std::string>& argv);
// Creates the boot scene: an object "Main" with Main, an object "SdkEventHandle" with
// SdkEventHandle. The engine starts both before the first frame.
void CreateBootScene();

}  // namespace Zarvo
