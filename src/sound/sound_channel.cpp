/*
 * Plays one sound at a time through an engine audio player that sits on a hidden holder object.
 * Play or WaitLoad puts the channel in use, CheckTimeEnd counts down its repeats, and Stop goes
 * through the manager, whose recycling leads to OnRecycle. The player can die before the channel
 * does, so the methods reach it through Source and keep their own state going when it is null.
 */
#include "sound/sound_channel.h"

#include <algorithm>
#include <cmath>

#include "sound/sound_manager.h"

namespace Zarvo {
namespace {

// The app's hidden holder object ("Temp", made by App::Run); a hidden one of its own when the
// app has not run (tools and tests that use sound alone).
eng::SceneObject* Holder() {
  eng::SceneObject* temp = SoundChannel::appHolder ? SoundChannel::appHolder() : nullptr;
  if (temp && temp->alive()) return temp;
  // Shared by the channels made without an app holder. The raw pointer cannot tell that the object
  // died, so the expired marker triggers a new one.
  static eng::SceneObject* own = nullptr;
  static std::weak_ptr<void> ownLife;
  if (!own || ownLife.expired()) {
    own = eng::SceneObject::Create("Temp");
    own->set_listing(eng::SceneListing::Unlisted);
    own->KeepAcrossScenes();
    // The holder's liveness is tracked through a marker component.
    ownLife = own->AddComponent<eng::Component>()->lifetime();
  }
  return own;
}

}  // namespace

SoundChannel::SoundChannel() {
  _source = Holder()->AddComponent<eng::AudioPlayer>();
  _sourceLife = _source->lifetime();
  _source->set_bypassEffects(true);
  _source->set_enabled(false);
}

SoundChannel::~SoundChannel() = default;

eng::AudioPlayer* SoundChannel::Source() const { return _sourceLife.expired() ? nullptr : _source; }

void SoundChannel::set_volume(float value) {
  _volume = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
  if (auto* s = Source()) s->set_volume(_volume * SoundManager::Inst().soundVolume());
}

void SoundChannel::Stop() {
  SoundManager::Inst().Stop(std::static_pointer_cast<SoundChannel>(shared_from_this()));
}

void SoundChannel::Play(const std::shared_ptr<eng::AudioSample>& clip, int times) {
  _state = SoundChannelState::Playing;
  if (auto* s = Source()) {
    s->set_enabled(true);
    s->set_clip(clip);
    s->Play();
    s->set_loop(times <= 0);
  }
  // Play with times 3 leaves 2 here; CheckTimeEnd takes that to 1, then 0, and stops the channel
  // after the third play.
  this->times = times - 1;
}

void SoundChannel::WaitLoad() { _state = SoundChannelState::Loading; }

void SoundChannel::CheckTimeEnd() {
  auto* s = Source();
  // A loading channel is not playing and its times may be 0, so without this return it would be
  // stopped before its clip arrives.
  if (_state == SoundChannelState::Loading) return;
  if (s && (s->loop() || s->isPlaying())) return;
  if (times <= 0) {
    Stop();
  } else {
    --times;
    if (s) s->Play();
  }
}

void SoundChannel::OnRecycle() {
  if (auto* s = Source()) {
    s->Stop();
    s->set_clip(nullptr);
    s->set_loop(false);
    s->set_volume(1);
    s->set_enabled(false);
  }
  _volume = 1;
  _state = SoundChannelState::Free;
  path.reset();
  ++_serial;
}

}  // namespace Zarvo
