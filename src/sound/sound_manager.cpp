#include "sound/sound_manager.h"

#include <algorithm>
#include <cmath>

#include "base/timer.h"

namespace Zarvo {

void SoundManager::set_soundVolume(float value) {
  _soundVolume = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
}

std::shared_ptr<SoundChannel> SoundManager::Play(const std::string& path, int times) {
  auto channel = Pool::Alloc<SoundChannel>();
  channel->path = path;
  auto cached = _clipDic.find(path);
  if (cached != _clipDic.end()) {
    channel->Play(cached->second, times);
  } else {
    channel->WaitLoad();
    Timer::Inst().StartTask(PlaySync(channel, path, times));
  }
  return channel;
}

eng::Task SoundManager::PlaySync(std::shared_ptr<SoundChannel> channel, std::string path, int times) {
  const int serial = channel->serial();
  auto request = eng::Audio::LoadBuiltinAsync("sound/" + path);
  co_await *request;
  if (request->asset()) _clipDic[path] = request->asset();
  // A stop while loading wins, also when the pool has handed the channel on to the same path.
  if (channel->path != path || channel->serial() != serial) co_return;
  channel->Play(request->asset(), times);
}

std::shared_ptr<SoundChannel> SoundManager::PlaySound(const std::string& path, int times) {
  auto channel = Play(path, times);
  _list.push_back(channel);
  return channel;
}

std::shared_ptr<SoundChannel> SoundManager::PlayMusic(const std::string& path) {
  if (_music && _music->path == path) return _music;
  auto channel = Play(path, -1);
  if (_music) Stop(_music);
  _music = channel;
  return channel;
}

// By value: the caller's handle may be `_music` or an element of `_list`, both cleared here.
void SoundManager::Stop(std::shared_ptr<SoundChannel> channel) {
  if (!channel) return;
  if (channel == _music) {
    _music.reset();
  } else {
    auto it = std::find(_list.begin(), _list.end(), channel);
    if (it != _list.end()) _list.erase(it);
  }
  Pool::Recycle(channel);
}

void SoundManager::StopWithoutMain() {
  while (!_list.empty()) Stop(_list.front());
}

void SoundManager::StopAll() {
  if (_music) Stop(_music);
  StopWithoutMain();
}

// Timer's last step of every frame (the manager is made on its first frame).
static const bool kSoundFrameStep =
    Timer::AddFrameStep(FrameStepOrder::Sounds, [] { SoundManager::Inst().FrameStep(); });

void SoundManager::FrameStep() {
  // From the last to the first: a channel that ends leaves the list during the walk.
  for (size_t i = _list.size(); i-- > 0;) {
    if (i >= _list.size()) continue;
    auto channel = _list[i];
    channel->CheckTimeEnd();
  }
}

}  // namespace Zarvo
