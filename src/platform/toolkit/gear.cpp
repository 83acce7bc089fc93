/*
 * Moves one property of an object to the value stored for its controller's current page. A page
 * change comes in through ApplyPage, which gives up if the object is dragged or tweened elsewhere,
 * ends the gear's own earlier tween, and then either starts a new one or sets the value at once.
 * To avoid a search by page id each time, Cache keeps pointers and the first pages' numbers by
 * page index, stamped with the controller's pagesVersion(); whatever changes the values or the
 * controller must reset the stamp to 0. The display kinds hold no value and leave the decision to
 * the object.
 */
#include "platform/toolkit/gear.h"

#include <algorithm>
#include <initializer_list>

#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/controller.h"
#include "platform/toolkit/component.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/object_values.h"
#include "platform/toolkit/tween.h"

namespace gui {
namespace {

bool TweenedBy(Object* o, std::initializer_list<TweenProperty> props) {
  for (auto p : props)
    if (Tween::IsTweening(o, p)) return true;
  return false;
}

}  // namespace

Gear::Gear(Object* owner, GearKind type) : _owner(owner), _type(type) { _default = Capture(); }

Gear::~Gear() {
  if (_tween) _tween->Kill(false);
  if (Controller* c = controller()) c->InvalidateFollowers();
}

// The weak_ptr only tells whether the controller still lives; the raw pointer then gives it
// without taking a lock.
Controller* Gear::controller() const { return _controller.expired() ? nullptr : _controllerRaw; }

void Gear::set_controller(Controller* c) {
  if (Controller* old = controller()) old->InvalidateFollowers();
  if (c) c->InvalidateFollowers();
  // Two controllers can have the same pagesVersion(), so the stamp alone would not show that the
  // cache belongs to the other one.
  _cacheStamp = 0;
  _controllerRaw = c;
  _controller = c ? c->weak_from_this() : std::weak_ptr<Controller>();
  Apply(false);
}

void Gear::SetPageValue(const std::string& pageId, const GearValue& v) {
  // A new entry may move the whole list and leave the pointers in _byIndex dangling, and a changed
  // one makes the copied numbers old. The object itself gets the value only at the next apply.
  _cacheStamp = 0;
  for (auto& [id, value] : _values)
    if (id == pageId) {
      value = v;
      return;
    }
  _values.emplace_back(pageId, v);
}

void Gear::RemovePageValue(const std::string& pageId) {
  _cacheStamp = 0;
  std::erase_if(_values, [&](auto& e) { return e.first == pageId; });
}

const GearValue& Gear::ValueFor(const std::string& pageId) const {
  for (auto& [id, value] : _values)
    if (id == pageId) return value;
  return _default;
}

GearValue Gear::Capture() const {
  GearValue v;
  Object& o = *_owner;
  switch (_type) {
    case GearKind::XY: v.a = o.x(); v.b = o.y(); break;
    case GearKind::Size: v.a = o.rawWidth(); v.b = o.rawHeight(); v.c = o.scaleX(); v.d = o.scaleY(); break;
    case GearKind::Look: v.a = o.alpha(); v.b = o.rotation(); v.flag1 = o.grayed(); v.flag2 = o.touchable(); break;
    case GearKind::Color: {
      Color c = ObjectColor(o);
      v.a = c.r; v.b = c.g; v.c = c.b; v.d = c.a;
      break;
    }
    case GearKind::Text: v.text = ObjectText(o); break;
    case GearKind::Icon: v.text = ObjectIcon(o); break;
    case GearKind::Animation: v.flag1 = ObjectPlaying(o); v.a = static_cast<float>(ObjectFrame(o)); break;
    case GearKind::FontSize: v.a = static_cast<float>(ObjectFontSize(o)); break;
    case GearKind::Display:
    case GearKind::Display2: break;
  }
  return v;
}

// The values by page index, found again when the controller's pages or the values change.
void Gear::Cache(const Controller& c) {
  _byIndex.clear();
  for (auto& p : c.pages()) _byIndex.push_back(&ValueFor(p.id));
  // With three pages, two get their numbers copied and the third is reached through _byIndex. Text
  // and Icon copy none, which sends them to Set each time.
  bool numbers = _type != GearKind::Text && _type != GearKind::Icon;
  _inlined = numbers ? static_cast<uint8_t>(std::min(_byIndex.size(), kInlinePages)) : 0;
  for (size_t i = 0; i < _inlined; ++i) {
    const GearValue& v = *_byIndex[i];
    _numbers[i] = {v.a, v.b, v.c, v.d, v.flag1, v.flag2};
  }
  _cacheStamp = c.pagesVersion();
}

const GearValue& Gear::ValueAt(const Controller& c) {
  if (_cacheStamp != c.pagesVersion()) Cache(c);
  int index = c.selectedIndex();
  // No selection, or an index past the pages, falls back to the default.
  if (index < 0 || static_cast<size_t>(index) >= _byIndex.size()) return _default;
  return *_byIndex[static_cast<size_t>(index)];
}

bool Gear::Tweenable() const {
  return _type == GearKind::XY || _type == GearKind::Size || _type == GearKind::Look || _type == GearKind::Color;
}

bool Gear::tweening() const { return _tween && _tween->running(); }

bool Gear::locked() const {
  // Tested before the idle shortcut, because a drag locks the position even when no tween exists.
  if (_type == GearKind::XY && _owner->dragging()) return true;
  if (Tween::idle()) return false;
  switch (_type) {
    case GearKind::XY:
      return _owner->dragging() || TweenedBy(_owner, {TweenProperty::Position, TweenProperty::X, TweenProperty::Y});
    case GearKind::Size:
      return TweenedBy(_owner, {TweenProperty::Size, TweenProperty::Width, TweenProperty::Height,
                                TweenProperty::Scale, TweenProperty::ScaleX, TweenProperty::ScaleY});
    case GearKind::Look: return TweenedBy(_owner, {TweenProperty::Alpha, TweenProperty::Rotation});
    case GearKind::Color: return TweenedBy(_owner, {TweenProperty::Color});
    default: return false;
  }
}

bool Gear::Shows() const {
  Controller* c = controller();
  if (!c) return true;
  std::string id = c->selectedPageId();
  return std::find(pages.begin(), pages.end(), id) != pages.end();
}

// Inline: ApplyPage's common path.
inline void Gear::SetNumbers(const Numbers& v) {
  Object& o = *_owner;
  switch (_type) {
    case GearKind::XY: o.SetPosition(v.a, v.b); break;
    case GearKind::Size: o.SetSize(v.a, v.b); o.SetScale(v.c, v.d); break;
    case GearKind::Look:
      o.set_alpha(v.a);
      o.set_rotation(v.b);
      o.set_grayed(v.flag1);
      o.set_touchable(v.flag2);
      break;
    case GearKind::Color: SetObjectColor(o, {v.a, v.b, v.c, v.d}); break;
    case GearKind::Animation: SetObjectAnimation(o, v.flag1, static_cast<int>(v.a)); break;
    case GearKind::FontSize: SetObjectFontSize(o, static_cast<int>(v.a)); break;
    case GearKind::Text:
    case GearKind::Icon:
    case GearKind::Display:
    case GearKind::Display2: break;
  }
}

void Gear::Apply(bool animate) {
  // Display and Display2 combine into one answer, so the object works it out. This is reached
  // without a controller too, since Shows() then changes to true.
  if (_type == GearKind::Display || _type == GearKind::Display2) {
    _owner->UpdateGearDisplay();
    return;
  }
  if (Controller* c = controller()) ApplyPage(*c, animate);
}

void Gear::ApplyPage(Controller& c, bool animate) {
  // locked(), with its common answers first: not dragged, and no tween at all.
  if (_type == GearKind::XY && _owner->dragging()) return;
  if (!Tween::idle() && locked()) return;
  if (_cacheStamp != c.pagesVersion()) Cache(c);
  // An earlier tween would go on writing over the new value. _tweenLive stays true after a tween
  // has run out, so a finished one is dropped here too.
  if (_tweenLive) {
    _tween->Kill(false);
    _tween = nullptr;
    _tweenLive = false;
  }
  if (animate && tween && Tweenable() && (duration > 0 || delay > 0)) return ApplyTweened(c);
  // The common change: one of the first pages, set at once.
  int index = c.selectedIndex();
  if (index >= 0 && index < _inlined) return SetNumbers(_numbers[static_cast<size_t>(index)]);
  Set(ValueAt(c));
}

void Gear::ApplyTweened(Controller& c) {
  const GearValue& v = ValueAt(c);
  GearValue now = Capture();
  if (_type == GearKind::Look) {
    // The switches change at once; alpha and rotation move.
    _owner->set_grayed(v.flag1);
    _owner->set_touchable(v.flag2);
  }
  // Only the numbers count: a Look page that differs just in grayed is done by now and needs no
  // tween.
  if (now.a == v.a && now.b == v.b && now.c == v.c && now.d == v.d) return;
  // The tween must not keep the object alive, and the callback uses a copy of the kind so as not
  // to touch the gear.
  auto weak = _owner->weak_from_this();
  GearKind type = _type;
  _tween = Tween::To(TweenVector{now.a, now.b, now.c, now.d}, TweenVector{v.a, v.b, v.c, v.d}, 4, duration);
  _tweenLive = true;
  // Keyed by the gear and not the object: locked() asks for tweens of the object and would
  // otherwise take this one for a foreign source.
  _tween->SetDelay(delay).SetTarget(this);
  if (ease == Easing::Custom) _tween->SetEaseCurve(curve);
  else _tween->SetEase(ease);
  _tween->OnUpdate([weak, type](Tween& t) {
    auto o = weak.lock();
    if (!o || o->isDisposed()) return t.Kill(false);
    const TweenVector& x = t.value();
    switch (type) {
      case GearKind::XY: o->SetPosition(x.x, x.y); break;
      case GearKind::Size: o->SetSize(x.x, x.y); o->SetScale(x.z, x.w); break;
      case GearKind::Look: o->set_alpha(x.x); o->set_rotation(x.y); break;
      case GearKind::Color: SetObjectColor(*o, x.color()); break;
      default: break;
    }
  });
}

void Gear::Set(const GearValue& v) {
  switch (_type) {
    case GearKind::Text: SetObjectText(*_owner, v.text); break;
    case GearKind::Icon: SetObjectIcon(*_owner, v.text); break;
    default: SetNumbers({v.a, v.b, v.c, v.d, v.flag1, v.flag2}); break;
  }
}

namespace {
// Each kind stores the full record, used or not; skipping a field would shift the reads that
// follow.
GearValue ReadValue(ByteBuffer& b) {
  GearValue v;
  v.a = b.ReadFloat();
  v.b = b.ReadFloat();
  v.c = b.ReadFloat();
  v.d = b.ReadFloat();
  v.flag1 = b.ReadBool();
  v.flag2 = b.ReadBool();
  v.text = b.ReadString();
  return v;
}
}  // namespace

bool Gear::Read(ByteBuffer& b, Object& owner, Component* parent) {
  int count = b.ReadByte();
  for (int i = 0; i < count && b.ok(); ++i) {
    int type = b.ReadByte();
    int controller = b.ReadShort();
    if (!b.ok() || type >= kGearTypeCount) return false;
    Gear* g = owner.GetGear(static_cast<GearKind>(type));
    g->tween = b.ReadBool();
    g->duration = b.ReadFloat();
    g->delay = b.ReadFloat();
    int ease = b.ReadByte();
    if (ease >= kEaseTypeCount) return false;
    g->ease = static_cast<Easing>(ease);
    if (g->ease == Easing::Custom) {
      g->curve.x1 = b.ReadFloat();
      g->curve.y1 = b.ReadFloat();
      g->curve.x2 = b.ReadFloat();
      g->curve.y2 = b.ReadFloat();
    }
    int pages = b.ReadUshort();
    g->pages.clear();
    for (int k = 0; k < pages && b.ok(); ++k) g->pages.push_back(b.ReadString());
    g->condition = b.ReadByte() == 1 ? GearCondition::Or : GearCondition::And;
    if (b.ReadBool()) g->set_defaultValue(ReadValue(b));
    int values = b.ReadUshort();
    for (int k = 0; k < values && b.ok(); ++k) {
      // Read into a local first, as C++ does not fix the order in which call arguments are
      // evaluated.
      std::string page = b.ReadString();
      g->SetPageValue(page, ReadValue(b));
    }
    if (!b.ok()) return false;
    // Bound last, because binding applies the page at once and needs the values read above. A
    // negative index leaves the binding as it was.
    if (parent && controller >= 0) g->set_controller(parent->GetControllerAt(static_cast<size_t>(controller)));
  }
  return b.ok();
}

}  // namespace gui
