// SoundManager: sound effects and music.
#pragma once

#include "host/singleton.h"

namespace Zarvo {

class SoundManager : public Singleton<SoundManager> {
 public:
  static constexpr const char* FullName = "Zarvo.SoundManager";
  // Ends or repeats sounds that finished.
  void FrameStep();
};

}  // namespace Zarvo
