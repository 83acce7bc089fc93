/*
 * Turns elapsed time into the texture an image shows. UpdateAll walks a shared list of live clips
 * and hands the time step to Advance, which spends it on frame holds and repeat waits, counts
 * passes and calls Show to put the current texture on the image. Frames come from a package item
 * or straight through SetFrames, and both routes rewind to the start frame. The list holds raw
 * pointers, so the constructor and destructor must keep it in step with the clips that exist.
 */
#include "platform/toolkit/movie_clip.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/toolkit/package.h"

namespace gui {
namespace {
std::vector<MovieClip*>& Clips() {
  static std::vector<MovieClip*> clips;
  return clips;
}
}  // namespace

MovieClip::MovieClip() { Clips().push_back(this); }
MovieClip::~MovieClip() { std::erase(Clips(), this); }

// The item's data (docs/formats.md): f32 interval, u8 swing, f32 repeat delay, u16 frame count,
// per frame string image item id and f32 added delay.
void MovieClip::ConstructFromResource() {
  if (!_packageItem) return;
  auto item = _packageItem->getBranch();
  if (!item || item->type != PackageItemKind::MovieClip) return Image::ConstructFromResource();
  ByteBuffer b = item->rawData;
  b.set_position(0);
  float frameInterval = b.ReadFloat();
  bool swings = b.ReadBool();
  float wait = b.ReadFloat();
  int count = b.ReadUshort();
  std::vector<Frame> frames;
  for (int i = 0; i < count && b.ok(); ++i) {
    std::string imageId = b.ReadString();
    float delay = b.ReadFloat();
    auto image = item->owner ? item->owner->GetItem(imageId) : nullptr;
    // Checked before the image, so that a cut-off record ends the loop instead of being reported
    // as a missing image.
    if (!b.ok()) break;
    if (!image || image->type != PackageItemKind::Image || !image->Load()) {
      eng::Log::Warning("ui: movie clip " + item->name + ": frame " + std::to_string(i) + " has no image");
      // The frame is dropped, not left blank, so later ones move down: if frame 2 of 5 has no
      // image, old frame 3 becomes index 2.
      continue;
    }
    frames.push_back({image->texture, std::max(0.0f, delay)});
  }
  if (!b.ok()) {
    eng::Log::Error("ui: movie clip " + item->name + " has a truncated description");
    return;
  }
  SetSourceSize(static_cast<float>(item->width), static_cast<float>(item->height));
  SetSize(static_cast<float>(item->width), static_cast<float>(item->height));
  SetFrames(std::move(frames), frameInterval > 0 ? frameInterval : 0.1f);
  swing = swings;
  repeatDelay = std::max(0.0f, wait);
}

void MovieClip::UpdateAll(float dt) {
  // A copy, because a PlayEnd handler may create or destroy clips and so change the list during
  // the walk. Each pointer is looked up in the live list before it is used.
  auto clips = Clips();
  for (MovieClip* c : clips)
    if (std::find(Clips().begin(), Clips().end(), c) != Clips().end() && c->_playing && c->onStage()) c->Advance(dt);
}

void MovieClip::SetFrames(std::vector<Frame> frames, float frameInterval) {
  _frames = std::move(frames);
  interval = frameInterval;
  Rewind();
}

int MovieClip::Last() const {
  // With 5 frames, an end of -1 or 9 gives 4 and an end of 2 gives 2; with no frames the result is
  // -1.
  int last = static_cast<int>(_frames.size()) - 1;
  return _end < 0 || _end > last ? last : _end;
}

void MovieClip::set_frame(int f) {
  _frame = f < 0 ? 0 : f;
  if (!_frames.empty()) _frame = std::min(_frame, static_cast<int>(_frames.size()) - 1);
  _elapsed = 0;
  Show();
}

void MovieClip::SetPlaySettings(int start, int end, int times, int endAt) {
  _start = std::max(0, start);
  // Stored as given: Last() fits it to the frames present, so the settings may be made before the
  // frames arrive.
  _end = end;
  _times = std::max(0, times);
  _endAt = endAt;
  _passes = 0;
  _ended = false;
  _reversed = false;
  _waitRepeat = false;
  set_frame(_start);
}

void MovieClip::Rewind() {
  _passes = 0;
  _ended = false;
  _reversed = false;
  _waitRepeat = false;
  set_frame(_start);
}

void MovieClip::Show() {
  if (_frame >= 0 && static_cast<size_t>(_frame) < _frames.size() && _frames[_frame].texture)
    set_texture(_frames[_frame].texture);
}

void MovieClip::Advance(float seconds) {
  if (_frames.empty() || _ended || seconds <= 0) return;
  _elapsed += seconds * timeScale;
  const int last = Last(), first = std::min(_start, last);
  for (int guard = 0; guard < 100000; ++guard) {
    // With an interval of 0.1 and no added delay, 0.25 seconds takes two steps and leaves 0.05 for
    // the next call.
    float hold = _waitRepeat ? repeatDelay : interval + _frames[_frame].addDelay;
    if (hold <= 0) hold = 1e-3f;  // a frame always takes some time
    if (_elapsed < hold) break;
    _elapsed -= hold;
    if (_waitRepeat) {
      _waitRepeat = false;
      _frame = first;
      _reversed = false;
      Show();
      continue;
    }
    bool passDone = false;
    if (swing) {
      // Over frames 0 to 2 a swing shows 0, 1, 2, 1, 0. The pass is done on landing back on 0,
      // which also opens the next pass.
      if (!_reversed) {
        if (_frame < last) ++_frame;
        else if (last > first) {
          _reversed = true;
          --_frame;
        }
      } else if (_frame > first) {
        --_frame;
        if (_frame == first) passDone = true;
      }
      if (last == first) passDone = true;
    } else if (_frame < last) {
      ++_frame;
      if (_frame == last && last == first) passDone = true;
    } else {
      passDone = true;
    }
    if (passDone) {
      ++_passes;
      if (_times > 0 && _passes >= _times) {
        _frame = _endAt < 0 ? (swing ? first : last) : std::min(_endAt, static_cast<int>(_frames.size()) - 1);
        // Set before the event goes out, so a handler can restart the clip with SetPlaySettings;
        // the return then leaves that new state alone.
        _ended = true;
        Show();
        DispatchEvent(Events::PlayEnd);
        return;
      }
      if (!swing) {
        if (repeatDelay > 0) _waitRepeat = true;
        else _frame = first;
      } else {
        _reversed = false;
        if (repeatDelay > 0) _waitRepeat = true;
      }
    }
    Show();
  }
}

}  // namespace gui
