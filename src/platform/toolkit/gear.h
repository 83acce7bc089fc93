// Gears: properties of a component's child that follow a controller of that component. Each
// gear has a value per page (by page id), a default for pages without one, and may tween to
// the new value when the page changes (duration, delay, ease). Kinds:
//
//   Display    shown on the listed pages only (an empty list: on none)
//   Display2   the same with a second controller, combined with Display by AND or OR
//   XY         position               Size       width, height, scale x, scale y
//   Look       alpha, rotation, grayed, touchable
//   Color      colour (object_values.h)     Text    text          Icon    icon URL
//   Animation  playing, frame                FontSize font size
//
// A gear is locked, and leaves its object alone, while the object is dragged (XY) or tweened by
// another source (a tween keyed by the object, e.g. a transition or a script's tween, on the
// same property); it applies the current page again on the next change.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/ease.h"

namespace gui {

class ByteBuffer;
class Controller;
class Component;
class Object;
class Tween;

// Stored in package files: never renumber.
enum class GearKind : uint8_t {
  Display = 0, XY = 1, Size = 2, Look = 3, Color = 4, Text = 5, Icon = 6, Animation = 7, FontSize = 8,
  Display2 = 9,
};
constexpr int kGearTypeCount = 10;

// One page's value. By kind: XY a = x, b = y; Size a..d = width, height, scale x, scale y;
// Look a = alpha, b = rotation, flag1 = grayed, flag2 = touchable; Color a..d = r, g, b, a;
// Animation flag1 = playing, a = frame; FontSize a = size; Text and Icon text.
struct GearValue {
  float a = 0, b = 0, c = 0, d = 0;
  bool flag1 = false, flag2 = false;
  std::string text;
  bool operator==(const GearValue&) const = default;
};

// Stored in package files: never renumber.
enum class GearCondition : uint8_t { And = 0, Or = 1 };

class alignas(64) Gear {
  // The numbers of one page's value, kept by page index for the kinds without text.
  struct Numbers {
    float a = 0, b = 0, c = 0, d = 0;
    bool flag1 = false, flag2 = false;
  };
  static constexpr size_t kInlinePages = 2;
  // What a page change reads, first and together (one cache line): the owner, the kind, the
  // page cache's stamp and the first pages' numbers; the rest of the gear is read only by
  // tweened changes, texts and other pages.
  Object* _owner;
  uint64_t _cacheStamp = 0;  // the controller's pagesVersion() the cache is for; 0: stale
  GearKind _type;
  uint8_t _inlined = 0;  // pages whose numbers are in _numbers
  bool _tweenLive = false;  // _tween is set

 public:
  // Tweening to a page's value (XY, Size, Look, Color); see duration, delay and ease below.
  bool tween = false;

 private:
  std::array<Numbers, kInlinePages> _numbers;

 public:
  Gear(Object* owner, GearKind type);
  ~Gear();

  GearKind type() const { return _type; }
  Object* owner() const { return _owner; }
  Controller* controller() const;
  // Binding a controller applies its page at once (without a tween).
  void set_controller(Controller* c);

  // Display and Display2: the page ids the object shows on.
  std::vector<std::string> pages;
  // Display2 only: how it combines with Display.
  GearCondition condition = GearCondition::And;

  // The default is the object's value when the gear was made, until set.
  const GearValue& defaultValue() const { return _default; }
  void set_defaultValue(const GearValue& v) {
    _default = v;
    _cacheStamp = 0;
  }
  void SetPageValue(const std::string& pageId, const GearValue& v);
  void RemovePageValue(const std::string& pageId);
  // Few pages per controller: a list searched in order.
  const std::vector<std::pair<std::string, GearValue>>& pageValues() const { return _values; }
  // The value for a page (its own, or the default).
  const GearValue& ValueFor(const std::string& pageId) const;
  // Reads the object's current value of this kind.
  GearValue Capture() const;

  // The tween of page changes when `tween` is set.
  Easing ease = Easing::QuadOut;
  EaseCurve curve;
  float duration = 0.3f, delay = 0;
  bool tweening() const;

  // Whether the gear leaves the object alone now (see above).
  bool locked() const;
  // Applies the controller's page; `animate` allows the tween.
  void Apply(bool animate = true);
  // Display and Display2: whether the page shows the object (true without a controller).
  bool Shows() const;

  // Reads the gears of a child record's section 3 (docs/formats.md) onto `owner`, bound to
  // the controllers of `parent`. False when the section is malformed (what was read stays).
  static bool Read(ByteBuffer& buffer, Object& owner, Component* parent);

 private:
  friend class Component;  // applies the pages of its controllers through ApplyPage
  // Applies the page of `c`, the gear's controller.
  void ApplyPage(Controller& c, bool animate);
  void ApplyTweened(Controller& c);
  void Set(const GearValue& v);
  void SetNumbers(const Numbers& v);
  bool Tweenable() const;
  void Cache(const Controller& c);
  const GearValue& ValueAt(const Controller& c);
  std::shared_ptr<Tween> _tween;
  std::vector<const GearValue*> _byIndex;
  std::weak_ptr<Controller> _controller;
  Controller* _controllerRaw = nullptr;
  GearValue _default;
  std::vector<std::pair<std::string, GearValue>> _values;
};

}  // namespace gui
