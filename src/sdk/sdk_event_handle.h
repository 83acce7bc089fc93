// SdkEventHandle: the bridge to the channel SDK plug-in; opens the boot's SDK gate.
#pragma once

#include "platform/channel/channel.h"
#include "platform/engine/object.h"

namespace Zarvo {

class SdkEventHandle : public eng::Component, public channel::Listener {
 public:
  static constexpr const char* FullName = "Zarvo.SdkEventHandle";
  static inline bool isInit = false;    // the plug-in reported a successful initialisation
  static inline bool waitInit = false;  // the boot waits at the gate for that report

  void Start() override;       // registers as the plug-in's listener
  void OnDestroy() override;

  void onInitSuccess() override;
  void onInitFailed(const channel::ErrorInfo& error) override;

  static void Reset();
};

}  // namespace Zarvo
