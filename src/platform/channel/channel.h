// The channel SDK plug-in, as a desktop channel whose behaviour is set by the settings.
//
// The host registers one listener; the plug-in then initialises and reports the result to the
// listener on the main thread, in a later frame. Main thread only.
#pragma once

#include <string>

namespace channel {

struct ErrorInfo {
  int code = 0;
  std::string msg;
};

class Listener {
 public:
  virtual ~Listener() = default;
  virtual void onInitSuccess() = 0;
  virtual void onInitFailed(const ErrorInfo& error) = 0;
};

struct Config {
  bool initSucceeds = true;      // channel_init: "success" or "fail"
  float initDelay = 0;           // channel_init_delay: seconds of game time before the report
  std::string initError = "channel init failed";  // channel_init_error
};

class Plugin {
 public:
  static void Configure(const Config& config);
  // Registers the listener and starts the plug-in's initialisation. Null unregisters.
  static void SetListener(Listener* listener);
  static void Reset();
};

}  // namespace channel
