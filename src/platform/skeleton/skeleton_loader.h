// SkeletonLoader: the toolkit's loader kind for skeletons (the package children "loader3d").
// Its URL names a skeleton; it shows that skeleton inside its own size (fill and alignment as
// the image loader has them), plays a named animation on it, looping or not, tinted by a
// colour, while it is on the stage (the stage's per-frame pass moves it on by the frame's delta
// times its time scale).
//
// What a URL names, looked up in this order:
//   1. a skeleton added under that name (AddSkeleton), for data the program loaded itself;
//   2. the program's resolver, when one is set (set_resolver) and it takes the URL; it may
//      answer at once or on a later frame (the host takes "res/" URLs to its load manager);
//   3. otherwise an archive file under the app's built-in assets, "PATH.qvx" or
//      "PATH.qvx#NAME" (NAME: one skeleton asset of it; without it, the first). A path that
//      is absolute or climbs out with ".." is refused. Opened archives are kept for other
//      loaders until Reset.
// A URL that names nothing (or a skeleton that does not read) puts the loader in its error
// state: failed() with the reason in error(), a log line, and the toolkit's error sign when
// showErrorSign is set (gui::Settings::loaderErrorSign). A later answer for a URL that has
// since changed is dropped.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/skeleton/mixer.h"
#include "platform/skeleton/pose.h"
#include "platform/skeleton/skeleton.h"
#include "platform/toolkit/object.h"

namespace skel {

class SkeletonDisplay;

class SkeletonLoader : public gui::Object {
 public:

  // How a resolver hands its answer back: the data, or none and why.
  using Delivery = std::function<void(std::shared_ptr<Rig> data, const std::string& error)>;
  // True when it takes the URL (and will call `done` once); false leaves it to the archive
  // lookup.
  using Resolver = std::function<bool(const std::string& url, Delivery done)>;

  SkeletonLoader();
  ~SkeletonLoader() override;

  const std::string& url() const { return _url; }
  // A different URL drops the skeleton shown and looks up the new one ("" shows nothing).
  void set_url(const std::string& url);

  // The animation played on track 0 ("" shows the setup pose); kept for data that comes later.
  const std::string& animationName() const { return _animationName; }
  void set_animationName(const std::string& name);
  bool loop() const { return _loop; }
  void set_loop(bool loop);
  // While not playing, the animation stays where it is.
  bool playing = true;
  float timeScale() const { return _timeScale; }
  // Refused (logged) unless finite and not negative.
  void set_timeScale(float scale);
  // Multiplies every slot's colour.
  gui::Color color() const { return _color; }
  void set_color(gui::Color c);

  gui::LoaderFit fill() const { return _fill; }
  void set_fill(gui::LoaderFit f);
  gui::HAlign align() const { return _align; }
  void set_align(gui::HAlign a);
  gui::VAlign verticalAlign() const { return _valign; }
  void set_verticalAlign(gui::VAlign a);
  // The loader takes the size of the skeleton's setup pose.
  bool autoSize() const { return _autoSize; }
  void set_autoSize(bool v);
  bool showErrorSign = false;

  // The lookup failed; why, in words.
  bool failed() const { return _failed; }
  const std::string& error() const { return _error; }
  // What is shown (none while nothing is).
  const std::shared_ptr<Rig>& skeletonData() const { return _data; }
  Skeleton* skeleton() const { return _skeleton.get(); }
  const std::shared_ptr<Mixer>& state() const { return _state; }

  // Moves the animation on by `dt` seconds (times the time scale) and poses the skeleton.
  void Advance(float dt);
  // Places the skeleton in the loader's size again (fill, align).
  void UpdateLayout();

  void Setup_BeforeAdd(gui::ByteBuffer& buffer, size_t beginPos) override;
  void Dispose() override;

  // Skeletons found by name (none removes the name).
  static void AddSkeleton(const std::string& name, std::shared_ptr<Rig> data);
  static void RemoveSkeleton(const std::string& name);
  static void set_resolver(Resolver resolver);
  // Makes the toolkit's loader kind for skeletons (package children "loader3d") this class.
  static void UseForPackages();
  // Forgets the names, the resolver and the opened archives; a fresh process's state.
  static void Reset();

 protected:
  void CreateDisplayObject() override;
  void HandleSizeChanged() override;

 private:
  void Lookup();
  void Show(std::shared_ptr<Rig> data);
  void Fail(const std::string& why);
  void ClearContent();
  void Refresh();
  std::string _url, _animationName, _error;
  bool _loop = true, _failed = false, _autoSize = false;
  float _timeScale = 1;
  gui::Color _color = gui::Color::White();
  gui::LoaderFit _fill = gui::LoaderFit::None;
  gui::HAlign _align = gui::HAlign::Left;
  gui::VAlign _valign = gui::VAlign::Top;
  // Which lookup an answer belongs to: answers for an older URL are dropped.
  uint64_t _lookup = 0;
  std::shared_ptr<Rig> _data;
  std::unique_ptr<Skeleton> _skeleton;
  std::shared_ptr<Mixer> _state;
  std::shared_ptr<SkeletonDisplay> _content;
  std::shared_ptr<gui::Object> _errorSign;
  // The setup pose's box (x, y, width, height) in skeleton units.
  std::array<float, 4> _box{};
};

}  // namespace skel
