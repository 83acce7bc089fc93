// SoundManager and SoundChannel as scripts see them.
#include "binding/binding.h"
#include "sound/sound_manager.h"

namespace Zarvo {
// The enumeration's names for scripts: host.Zarvo.SoundChannelState.Playing === 2.
ZARVO_BINDING_NAMED(SoundChannelState, "Zarvo.SoundChannelState") {
  t.Value("Free", SoundChannelState::Free);
  t.Value("Loading", SoundChannelState::Loading);
  t.Value("Playing", SoundChannelState::Playing);
}

ZARVO_BINDING(SoundChannel) {
  // A free channel of the script's own (its audio source joins the app's sound holder).
  t.Constructor<>();
  t.Method("Stop", &SoundChannel::Stop);
  t.ReadOnly("state", [](SoundChannel& c) { return c.state(); });
  t.Property("volume", &SoundChannel::volume, &SoundChannel::set_volume);
  // A free channel has no path; scripts read it as "".
  t.Property("path", [](SoundChannel& c) { return c.path.value_or(std::string()); },
             [](SoundChannel& c, std::string p) { c.path = std::move(p); });
  t.Field("times", &SoundChannel::times);
}

ZARVO_SINGLETON_BASE(SoundManager)

ZARVO_BINDING(SoundManager) {
  t.Base<Singleton<SoundManager>>();
  // One per process: `new` gives it.
  t.Constructor([] { return &SoundManager::Inst(); });
  t.Method("PlaySound", &SoundManager::PlaySound).Params({"path", "times"});
  t.Method("PlayMusic", &SoundManager::PlayMusic).Params({"path"});
  // Null or undefined stops nothing.
  t.Method("Stop", [](SoundManager& m, std::shared_ptr<SoundChannel> c) { m.Stop(std::move(c)); }).Params({"channel"});
  t.Method("StopWithoutMain", &SoundManager::StopWithoutMain);
  t.Method("StopAll", &SoundManager::StopAll);
  t.Property("soundVolume", &SoundManager::soundVolume, &SoundManager::set_soundVolume);
}

}  // namespace Zarvo
