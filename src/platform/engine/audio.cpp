/*
 * Plays sound samples through SDL_mixer, with one mixer channel for each player. The shared Device
 * opens once, on first need; if that fails, loads give null and players get channel -1, so calls
 * remain valid but silent. Samples are decoded whole into memory, on a worker for built-in sounds
 * and on the calling thread for files. A player takes its channel when constructed and gives it
 * back when destroyed, for the next player to reuse.
 */
#include "platform/engine/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/thread_pool.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

constexpr int kRate = 22050;
constexpr int kChannels = 2;
constexpr int kBufferSamples = 512;

struct Device {
  std::once_flag once;
  bool open = false;
  int rate = kRate;
  Uint16 format = AUDIO_S16SYS;
  int channels = kChannels;
  std::mutex decodeLock;            // decodes run one at a time, off the main thread
  std::vector<int> freeChannels;    // mixer channels of destroyed sources, main thread only
  int allocated = 0;                // mixer channels handed out, main thread only
};

Device& D() {
  static Device d;
  return d;
}

// Prefers a channel given back earlier over a new number, so the mixer grows only with the number
// of players alive at once.
int TakeChannel() {
  auto& d = D();
  if (!d.open) return -1;
  if (!d.freeChannels.empty()) {
    const int ch = d.freeChannels.back();
    d.freeChannels.pop_back();
    return ch;
  }
  const int ch = d.allocated++;
  // An argument of -1 only asks for the current count. The mixer starts with 16 channels, so the
  // 17th player raises it to 34.
  if (Mix_AllocateChannels(-1) < d.allocated) Mix_AllocateChannels(std::max(16, d.allocated * 2));
  return ch;
}

void GiveBackChannel(int ch) {
  if (ch < 0 || !D().open) return;
  // Halted before it goes on the free list, so that its next owner does not inherit a playing
  // sound.
  Mix_HaltChannel(ch);
  D().freeChannels.push_back(ch);
}

// The bytes are read in place rather than copied, which is fine because decoding ends before the
// return. The 1 passed to the loader makes it close the stream, on failure too; the sample then
// owns the chunk.
std::shared_ptr<AudioSample> Decode(const std::string& name, const std::string& bytes) {
  if (!Audio::available() || bytes.empty()) return nullptr;
  std::lock_guard guard(D().decodeLock);
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  if (!rw) return nullptr;
  Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
  if (!chunk) return nullptr;
  return std::make_shared<AudioSample>(name, chunk);
}

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool HasAudioExtension(const std::string& name) {
  const auto ext = fs::path(name).extension().string();
  return ext == ".ogg" || ext == ".wav" || ext == ".mp3";
}

}  // namespace

AudioSample::AudioSample(std::string name, Mix_Chunk* chunk) : _name(std::move(name)), _chunk(chunk) {}

AudioSample::~AudioSample() {
  if (_chunk) Mix_FreeChunk(_chunk);
}

// The mixer converts a chunk to the device's format on loading, so its size gives its length: at
// 22050 Hz, 16 bits and 2 channels a frame is 4 bytes, and 88200 bytes last 1 second.
float AudioSample::length() const {
  const auto& d = D();
  if (!_chunk || d.rate <= 0) return 0;
  const int bytesPerFrame = int(SDL_AUDIO_BITSIZE(d.format) / 8) * d.channels;
  return float(_chunk->alen) / float(bytesPerFrame) / float(d.rate);
}

bool Audio::Open() {
  auto& d = D();
  // Runs once per process, so a failure is final and its warning appears once. `open` is set last,
  // after the format is known.
  std::call_once(d.once, [&d] {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log::Warning(std::string("audio: no audio device (") + SDL_GetError() + "); sounds are silent");
      return;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, kChannels, kBufferSamples) != 0) {
      Log::Warning(std::string("audio: cannot open the mixer (") + Mix_GetError() + "); sounds are silent");
      return;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The device may have been opened with other values than those asked for, and length() needs
    // the real ones.
    if (Mix_QuerySpec(&rate, &format, &channels)) {
      d.rate = rate;
      d.format = format;
      d.channels = channels;
    }
    Mix_AllocateChannels(16);
    d.open = true;
  });
  return d.open;
}

bool Audio::available() { return D().open; }

std::string Audio::ResolveBuiltin(const std::string& name) {
  if (name.empty()) return {};
  const fs::path rel(name);
  if (rel.is_absolute()) return {};
  for (const auto& part : rel)
    if (part == "..") return {};
  const fs::path root = Application::builtinFolder();
  std::error_code ec;
  if (HasAudioExtension(name) && fs::is_regular_file(root / rel, ec)) return (root / rel).string();
  for (const char* ext : {".ogg", ".wav", ".mp3"}) {
    const fs::path candidate = root / (name + ext);
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

std::shared_ptr<AudioSampleRequest> Audio::LoadBuiltinAsync(const std::string& name) {
  Open();
  auto request = std::make_shared<AudioSampleRequest>();
  const std::string path = ResolveBuiltin(name);
  // The worker reads and decodes; the request becomes done on the main thread at the start of a
  // following frame, so a waiting task never sees it finish inside the call that started it.
  ThreadPool::Submit([request, path, name] {
    std::string bytes;
    std::shared_ptr<AudioSample> clip;
    // A name that did not resolve or decode still completes the request, with a null asset.
    if (!path.empty() && ReadAll(path, bytes)) clip = Decode(name, bytes);
    Engine::PostToMainThread([request, clip] {
      request->_asset = clip;
      request->_done = true;
    });
  });
  return request;
}

std::shared_ptr<AudioSample> Audio::LoadFile(const std::string& path) {
  Open();
  std::string bytes;
  if (!ReadAll(path, bytes)) return nullptr;
  return Decode(fs::path(path).filename().string(), bytes);
}

AudioPlayer::AudioPlayer() {
  Audio::Open();
  _channel = TakeChannel();
}

// The channel is halted here, before the members are destroyed, so it is no longer playing the
// clip when the clip may be freed.
AudioPlayer::~AudioPlayer() { GiveBackChannel(_channel); }

void AudioPlayer::set_clip(std::shared_ptr<AudioSample> clip) {
  // Must come before the assignment: the channel plays straight from the old clip's chunk, which
  // dropping the last reference would free.
  Stop();
  _clip = std::move(clip);
}

void AudioPlayer::set_volume(float volume) {
  // NaN is replaced first because clamp would let it through. The mixer's scale ends at 128, so
  // 0.5 becomes 64.
  _volume = std::clamp(std::isnan(volume) ? 0.0f : volume, 0.0f, 1.0f);
  if (_channel >= 0) Mix_Volume(_channel, int(std::lround(_volume * MIX_MAX_VOLUME)));
}

void AudioPlayer::set_loop(bool loop) {
  if (loop == _loop) return;
  _loop = loop;
  // The mixer takes the loop count when playback starts, so a change restarts the sound from its
  // beginning: -1 repeats without end, 0 plays once. Going through Start leaves the play count
  // alone.
  if (isPlaying()) Start(_loop ? -1 : 0);
}

void AudioPlayer::Play() {
  if (!enabled()) {
    Log::Warning("audio: a disabled audio source cannot play");
    return;
  }
  // Recorded even if there is no device or clip and nothing will be heard; isPlaying checks for
  // those separately.
  _started = true;
  ++_playCount;
  Start(_loop ? -1 : 0);
}

void AudioPlayer::Start(int loops) {
  if (_channel < 0 || !_clip || !_clip->chunk()) return;
  // Set again on every start, since a reused channel still has its former owner's volume.
  Mix_Volume(_channel, int(std::lround(_volume * MIX_MAX_VOLUME)));
  Mix_PlayChannel(_channel, _clip->chunk(), loops);
}

void AudioPlayer::Stop() {
  _started = false;
  if (_channel >= 0) Mix_HaltChannel(_channel);
}

bool AudioPlayer::isPlaying() const {
  if (!_started || _channel < 0 || !_clip || !_clip->chunk()) return false;
  return Mix_Playing(_channel) != 0;
}

void AudioPlayer::OnDisable() { Stop(); }

}  // namespace eng
