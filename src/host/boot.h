// The boot scene and the platform's configuration from the settings; used by zarvo-host and by
// tests that boot the host.
#pragma once

#include <string>
#include <vector>

namespace Zarvo {

// Configures the device and channel layers from the settings. `argv` is kept for restarts.
void ConfigurePlatform(const std::vector<std::string>& argv);
// Connects the layers below the app to it: the hooks and the content index they declare, set
// to the app's parts (reports, the native api, the holder object, the script environment, the
// UI set-up, the boot screens, the version check as content index, the script start). Every
// call sets the same; App's first use and the boot scene make it.
void ConnectLayers();
// Only the settings' checks of keys and versions (the app checks its settings before the rest).
void ConnectSettingsChecks();
// Creates the boot scene (after ConnectLayers): an object "Main" with Main, an object "SdkEventHandle" with
// SdkEventHandle. The engine starts both before the first frame.
void CreateBootScene();

}  // namespace Zarvo
