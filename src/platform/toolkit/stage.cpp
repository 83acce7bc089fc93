/*
 * Owns the root of the object tree and connects it to the engine and the window. SDL events enter
 * through HandleEvent, become pointer, wheel, key and text calls, and leave as events on the
 * objects hit. OnPointerDown sets up the press (target, pane to drag, capture, finger), moves act
 * on it, and OnPointerUp ends it. The press state, focus, windows and popups are held weakly,
 * since listeners may drop those objects at any moment. Once a frame the driver made by Inst runs
 * Update and later Render.
 */
#include "platform/toolkit/stage.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/window.h"
#include "platform/toolkit/gesture.h"
#include "platform/toolkit/settings.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/transition.h"
#include "platform/toolkit/tween.h"
#include "platform/toolkit/renderer.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/timers.h"
#include "platform/toolkit/toolkit_internal.h"
#include "platform/toolkit/settings.h"
#include "platform/toolkit/window.h"

namespace gui {
namespace {

// The root is owned here; the scene object is only pointed to, and StageDriver clears that pointer
// when it is destroyed.
struct RootState {
  std::shared_ptr<Stage> root;
  eng::SceneObject* stageObject = nullptr;
  int windowListener = 0;
  bool resetHook = false;
};
// A local static, so it is built at the first call whatever the order of other static objects.
RootState& State() {
  static RootState s;
  return s;
}

// The stage's scene component: the per-frame pass in the update phase, drawing in the late
// phase, so the frame's changes from every component and task are drawn.
class StageDriver : public eng::Component {
 public:
  void OnFrame() override {
    if (State().root) State().root->Update(eng::Time::frameDelta());
  }
  void OnLateFrame() override {
    if (State().root && State().root->autoRender) State().root->Render();
  }
  void OnDestroy() override {
    // Before the window goes: the renderer belongs to it.
    Renderer::Reset();
    State().stageObject = nullptr;
  }
};

}  // namespace

// Registers at most one hook between two resets. Before the engine has started it returns without
// setting the flag, so a later call can still register.
void detail::EnsureResetHook() {
  auto& st = State();
  if (st.resetHook || !eng::Engine::started()) return;
  st.resetHook = true;
  eng::Engine::AddResetHook([] {
    auto& s = State();
    if (s.root) {
      // The root leaves State before it is disposed, so code run by Dispose finds that no stage
      // exists.
      auto root = std::move(s.root);
      root->Dispose();
    }
    s.stageObject = nullptr;
    s.windowListener = 0;
    Transition::StopAll();
    Package::Reset();
    ObjectFactory::Reset();
    Timers::Reset();
    Fonts::Reset();
    Emoji::Reset();
    InlineImages::Reset();
    Settings::Reset();
    EventContext::set_factory(nullptr);
    Renderer::Reset();
    // Last: the resets above must not register this hook again while it runs.
    s.resetHook = false;
  });
}

// Builds the stage on the first call and stores it before setting it up, so a nested call during
// the setup gets the same one. Without a started engine there is no driver and no window listener:
// the caller then has to run Update, Render and HandleEvent itself.
Stage* Stage::Inst() {
  auto& st = State();
  if (!st.root) {
    detail::EnsureResetHook();
    st.root = New<Stage>();
    st.root->set_name("Stage");
    st.root->rootContainer()->set_isStage(true);
    st.root->ApplyScreenSize();
    if (eng::Engine::started()) {
      st.stageObject = eng::SceneObject::Create("UIStage");
      st.stageObject->KeepAcrossScenes();
      st.stageObject->set_listing(eng::SceneListing::Unlisted);
      st.stageObject->AddComponent<StageDriver>();
      // The listener looks the root up for each event and holds no pointer to it, so an event that
      // comes after a reset does nothing.
      st.windowListener = eng::Window::AddEventListener([](const SDL_Event& e) {
        if (State().root) State().root->HandleEvent(e);
      });
    }
  }
  return st.root.get();
}

bool Stage::exists() { return State().root != nullptr; }

Stage::Stage() = default;
Stage::~Stage() = default;

int Stage::screenWidth() const { return eng::Window::open() ? eng::Window::width() : _offscreenWidth; }
int Stage::screenHeight() const { return eng::Window::open() ? eng::Window::height() : _offscreenHeight; }

void Stage::SetOffscreenSize(int width, int height) {
  // At least 1 by 1, so the scale worked out from it cannot become zero.
  _offscreenWidth = std::max(1, width);
  _offscreenHeight = std::max(1, height);
  ApplyScreenSize();
}

void Stage::SetContentScale(int designWidth, int designHeight, ScreenFit mode) {
  _designWidth = designWidth;
  _designHeight = designHeight;
  _screenFit = mode;
  ApplyScreenSize();
}

// Finds the scale from the design size and gives the root the window's size in scaled units. A
// 1920 by 720 window with a 1280 by 720 design has ratios 1.5 and 1; WidthOrHeight takes 1 and the
// root becomes 1920 by 720, so it fills the window and can be larger than the design.
void Stage::ApplyScreenSize() {
  float sw = static_cast<float>(screenWidth()), sh = static_cast<float>(screenHeight());
  float scale = 1;
  if (_designWidth > 0 && _designHeight > 0) {
    float rx = sw / _designWidth, ry = sh / _designHeight;
    switch (_screenFit) {
      case ScreenFit::WidthOrHeight: scale = std::min(rx, ry); break;
      case ScreenFit::Width: scale = rx; break;
      case ScreenFit::Height: scale = ry; break;
    }
    // A window with a zero side gives scale 0, which the size below and each pointer conversion
    // would divide by.
    if (scale <= 0) scale = 1;
  }
  _scale = scale;
  rootContainer()->SetScale(scale, scale);
  SetSize(std::round(sw / scale), std::round(sh / scale));
  if (_modalLayer && _modalLayer->parent() == this) AdjustModalLayer();
}

Object* Stage::touchTarget() const {
  DisplayObject* d = touchTargetDisplay();
  return d ? d->FindOwner() : nullptr;
}

DisplayObject* Stage::touchTargetDisplay() const {
  // While something is pressed it stays the target, even when the pointer has moved over another
  // object.
  if (auto p = _pressed.lock()) return p.get();
  if (auto h = _hovered.lock()) return h.get();
  return nullptr;
}

// Takes window pixels and converts them to root units. A hit on the root itself means empty space
// and gives null.
Object* Stage::HitTest(float screenX, float screenY) const {
  Container* stage = rootContainer();
  Vec2 local{screenX / _scale, screenY / _scale};
  DisplayObject* hit = stage->HitTest(local);
  if (!hit || hit == stage) return nullptr;
  return hit->FindOwner();
}

void Stage::Dispatch(Object* target, DisplayObject*, const char* type, const InputEvent& ev, bool bubble) {
  if (!target) return;
  if (bubble) target->BubbleEvent(type, {}, &ev);
  else target->DispatchEvent(type, {}, &ev);
}

namespace {
// The object whose display holds `o`'s: its parent, or for an object shown inside another's
// display without being its child (a loader's content, a scroll pane's refresh header) the
// owner of the display it sits in.
Object* HolderOf(Object* o) {
  if (o->parent()) return o->parent();
  auto d = o->displayObject();
  return d && d->parent() ? d->parent()->FindOwner() : nullptr;
}

DisplayObject* HitDisplay(Container* stage, float x, float y, float scale) {
  DisplayObject* hit = stage->HitTest({x / scale, y / scale});
  return hit == stage ? nullptr : hit;
}
std::shared_ptr<DisplayObject> Shared(DisplayObject* d) { return d ? d->weak_from_this().lock() : nullptr; }
}  // namespace

// change is 1 for down, -1 for up and 0 for a move. An id is listed once however often its down
// arrives.
void Stage::Track(float x, float y, int touchId, int change) {
  _touchPosition = {x / _scale, y / _scale};
  auto it = std::find(_touches.begin(), _touches.end(), touchId);
  if (change > 0 && it == _touches.end()) _touches.push_back(touchId);
  if (change < 0 && it != _touches.end()) _touches.erase(it);
}

void Stage::ShowWindow(Window* window) {
  if (!window) return;
  auto keep = std::static_pointer_cast<Object>(window->shared_from_this());
  // Added first, because BringToFront ignores a window that is not a child of the stage.
  if (window->parent() != this) AddChild(keep);
  BringToFront(window);
}

void Stage::HideWindow(Window* window) {
  if (!window) return;
  // Removing the child may drop the last other reference; this one keeps the window until the
  // method ends.
  auto keep = window->shared_from_this();
  std::erase_if(_windows, [&](const std::weak_ptr<Object>& w) { return w.expired() || w.lock().get() == window; });
  if (window->parent() == this) RemoveChild(window);
  AdjustModalLayer();
}

void Stage::BringToFront(Window* window) {
  if (!window || window->parent() != this) return;
  // _windows runs from bottom to top, so the window is taken out and put back at the end. Expired
  // entries go in the same pass.
  std::erase_if(_windows, [&](const std::weak_ptr<Object>& w) { return w.expired() || w.lock().get() == window; });
  _windows.push_back(window->weak_from_this());
  // On top of its sorting order's run of children, below any popup.
  size_t index = numChildren() - 1;
  // Steps down past the popups on top. With children W, A, P, where P is a popup, the index goes
  // from 2 to 1, so W lands above A and under P.
  while (index > 0) {
    Object* above = GetChildAt(index);
    bool popup = std::any_of(_popups.begin(), _popups.end(), [&](auto& p) { return p.lock().get() == above; });
    if (!popup || above == window) break;
    --index;
  }
  SetChildIndex(window, index);
  AdjustModalLayer();
}

Window* Stage::topWindow() const {
  for (auto it = _windows.rbegin(); it != _windows.rend(); ++it)
    if (auto w = it->lock(); w && w->parent() == this) return static_cast<Window*>(w.get());
  return nullptr;
}

// Bottom to top, without windows that have left the stage. It is a fresh list, so CloseAllWindows
// can hide windows while it loops although _windows changes.
std::vector<Window*> Stage::windows() const {
  std::vector<Window*> out;
  for (auto& w : _windows)
    if (auto o = w.lock(); o && o->parent() == this) out.push_back(static_cast<Window*>(o.get()));
  return out;
}

bool Stage::hasModalWindow() const {
  for (Window* w : windows())
    if (w->modal) return true;
  return false;
}

void Stage::CloseAllWindows() {
  for (Window* w : windows()) w->Hide();
}

// Keeps one shared layer directly under the topmost modal window and takes it off when there is
// none. It has to run again after a change to the windows, their order or the stage's size.
void Stage::AdjustModalLayer() {
  Window* topModal = nullptr;
  for (Window* w : windows())
    if (w->modal) topModal = w;
  if (!topModal) {
    if (_modalLayer && _modalLayer->parent() == this) RemoveChild(_modalLayer.get());
    return;
  }
  if (!_modalLayer) {
    _modalLayer = New<Graph>();
    _modalLayer->set_name("ModalLayer");
  }
  // Drawn anew each time, as the stage's size or the colour setting may have changed since.
  _modalLayer->DrawRect(width(), height(), 0, Settings::modalLayerColor, Settings::modalLayerColor);
  // The same draw order as the window puts both in one run of children, where the index below can
  // place them side by side.
  _modalLayer->set_drawOrder(topModal->drawOrder());
  if (_modalLayer->parent() != this) AddChild(_modalLayer);
  int windowIndex = GetChildIndex(topModal), layerIndex = GetChildIndex(_modalLayer.get());
  // Taking the layer out from below the window shifts the window down by one, hence the - 1: layer
  // at 0 and window at 3 give index 2. From above nothing shifts, and the window's own index
  // pushes the window up.
  SetChildIndex(_modalLayer.get(), static_cast<size_t>(layerIndex < windowIndex ? windowIndex - 1 : windowIndex));
}

Object* Stage::focus() const {
  auto f = _focus.lock();
  return f && !f->isDisposed() ? f.get() : nullptr;
}

// The new focus is stored before any event goes out, so a FocusOut listener already sees it
// through focus().
void Stage::set_focus(Object* object) {
  auto before = _focus.lock();
  if (before.get() == object) return;
  auto now = object ? object->weak_from_this().lock() : nullptr;
  _focus = now;
  if (before && !before->isDisposed()) before->DispatchEvent(Events::FocusOut);
  // A FocusOut listener may have moved the focus on; FocusIn is then not sent to an object that no
  // longer has it.
  if (now && _focus.lock() == now) now->DispatchEvent(Events::FocusIn);
}

// Null releases the pointer. OnPointerDown clears the capture before it sends TouchBegin, so a
// listener takes it during that event or later in the press.
void Stage::CapturePointer(Object* object) { _capture = object ? object->weak_from_this() : std::weak_ptr<Object>(); }

Object* Stage::pointerCapture() const { return _capture.lock().get(); }

// Bubbles from the focused object when it is on the stage; otherwise the stage alone gets the key.
// The modifiers are those last stored by set_modifiers.
void Stage::OnKeyDown(int keyCode) {
  InputEvent ev;
  ev.keyCode = keyCode;
  ev.ctrl = _ctrl;
  ev.alt = _alt;
  ev.shift = _shift;
  if (Object* f = focus(); f && f->onStage()) {
    auto keep = f->weak_from_this().lock();
    f->BubbleEvent(Events::KeyDown, {}, &ev);
  } else {
    DispatchEvent(Events::KeyDown, {}, &ev);
  }
}

void Stage::OnTextInput(const std::string& utf8) {
  if (auto* input = dynamic_cast<TextInput*>(focus()); input && input->onStage()) {
    auto keep = input->weak_from_this().lock();
    input->ReplaceSelection(utf8);
  }
}

// One receiver after another gets its chance: an extra finger's own target, then the object that
// captured the pointer, then a pane being dragged. Each of these ends the move there. Only when
// none takes it does the pressed object get TouchMove and the hover state get updated.
void Stage::OnPointerMove(float x, float y, int touchId) {
  Track(x, y, touchId, 0);
  InputEvent ev{x, y, 0, _ctrl, _alt, _shift, false, 0, touchId};
  if (auto it = _secondaryTouches.find(touchId); touchId >= 0 && it != _secondaryTouches.end()) {
    if (auto t = it->second.lock()) t->BubbleEvent(Events::TouchMove, {}, &ev);
    return;
  }
  _pointer = {x / _scale, y / _scale};
  if (auto captured = _capture.lock(); captured && !_pressed.expired()) {
    captured->DispatchEvent(Events::TouchMove, {}, &ev);
    return;
  }
  if (auto pane = _dragPane.lock(); pane && !_pressed.expired()) {
    // A press that moves more than a few pixels drags the pane instead of clicking.
    float dx = x - _dragStartX, dy = y - _dragStartY;
    auto* c = static_cast<Component*>(pane.get());
    // The distance is the sum of both directions in window pixels: with the default of 8, a move
    // of 5 and 4 starts the drag, while one of exactly 8 does not.
    if (!_dragging && std::abs(dx) + std::abs(dy) > Settings::touchDragSensitivity) {
      _dragging = true;
      // The drag begins at the point pressed, so the pixels moved before the threshold count too.
      c->scrollPane()->BeginDrag({_dragStartX / _scale, _dragStartY / _scale});
    }
    if (_dragging) {
      c->scrollPane()->DragTo({x / _scale, y / _scale});
      return;
    }
  }
  if (auto pressed = _pressed.lock()) {
    if (Object* o = pressed->FindOwner()) {
      auto keep = o->weak_from_this().lock();
      o->BubbleEvent(Events::TouchMove, {}, &ev);
    }
  }
  DisplayObject* hit = HitDisplay(rootContainer(), x, y, _scale);
  Object* now = hit ? hit->FindOwner() : nullptr;
  auto prev = _hovered.lock();
  Object* before = prev ? prev->FindOwner() : nullptr;
  _hovered = Shared(hit);
  // Owners are compared, not display objects: moving between two displays of one object is no
  // roll.
  if (now == before) return;
  // Roll out of the objects left, roll over the ones entered (each object once).
  std::vector<Object*> oldChain, newChain;
  for (Object* o = before; o; o = o->parent()) oldChain.push_back(o);
  for (Object* o = now; o; o = o->parent()) newChain.push_back(o);
  // A listener may drop objects of either chain; these references keep the raw pointers valid
  // until the loops are done.
  std::vector<std::shared_ptr<Object>> keep;
  for (auto* o : oldChain) keep.push_back(o->weak_from_this().lock());
  for (auto* o : newChain) keep.push_back(o->weak_from_this().lock());
  // Objects in both chains hear nothing: going from one button to its neighbour in a panel leaves
  // the panel alone. RollOut runs from the innermost object outwards.
  for (Object* o : oldChain)
    if (std::find(newChain.begin(), newChain.end(), o) == newChain.end()) o->DispatchEvent(Events::RollOut, {}, &ev);
  // Walked backwards, so RollOver reaches an outer object before those inside it.
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
    if (std::find(oldChain.begin(), oldChain.end(), *it) == oldChain.end())
      (*it)->DispatchEvent(Events::RollOver, {}, &ev);
}

void Stage::ShowPopup(std::shared_ptr<Object> popup, Object* target) {
  if (!popup) return;
  // A popup shown again is closed first, so it is listed only once.
  HidePopup(popup.get());
  if (target && target->displayObject()) {
    // The target's lower left corner, taken through global space into root units, the space popups
    // are placed in.
    Vec2 p = target->displayObject()->LocalToGlobal({0, target->height()});
    p = rootContainer()->GlobalToLocal(p);
    // Kept on the stage: flipped above the target when there is no room below.
    float x = std::min(p.x, width() - popup->width()), y = p.y;
    // Moves the popup's lower edge to the target's top. On a stage 720 high, a target 30 high
    // ending at 700 with a popup of 100 would reach 800, so y becomes 570.
    if (y + popup->height() > height()) y = p.y - target->height() - popup->height();
    popup->SetPosition(std::max(0.0f, x), std::max(0.0f, y));
  } else {
    popup->SetPosition((width() - popup->width()) / 2, (height() - popup->height()) / 2);
  }
  AddChild(popup);
  _popups.push_back(popup);
}

// Null closes all popups. They are taken off the list first and removed from the stage afterwards,
// so code run by the removal can change _popups without upsetting the loop.
void Stage::HidePopup(Object* popup) {
  std::vector<std::shared_ptr<Object>> closing;
  for (auto it = _popups.begin(); it != _popups.end();) {
    auto p = it->lock();
    if (!p || !popup || p.get() == popup) {
      if (p) closing.push_back(p);
      it = _popups.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& p : closing)
    if (p->parent() == this) RemoveChild(p.get());
}

// A popup taken off the stage in another way may still be listed; it does not count.
bool Stage::hasAnyPopup() const {
  for (auto& p : _popups)
    if (auto o = p.lock(); o && o->parent() == this) return true;
  return false;
}

// Order matters here: popups close first, then the old press state is cleared, the focus moves and
// a pane is chosen. Only then does TouchBegin go out, so its listeners find the new state and can
// still claim the pointer.
void Stage::OnPointerDown(float x, float y, int button, int touchId) {
  Track(x, y, touchId, 1);
  InputEvent ev{x, y, 0, _ctrl, _alt, _shift, false, button, touchId};
  if (touchId >= 0 && _pointerDown && touchId != _primaryTouch) {
    // Another finger while one is down: touch events for it, nothing else.
    DisplayObject* second = HitDisplay(rootContainer(), x, y, _scale);
    Object* target = second ? second->FindOwner() : nullptr;
    // Stored even when nothing was hit, so this finger's later moves and its release are not taken
    // for those of the first one.
    _secondaryTouches[touchId] = target ? target->weak_from_this() : std::weak_ptr<Object>();
    if (target) {
      auto keep = target->weak_from_this().lock();
      target->BubbleEvent(Events::TouchBegin, {}, &ev);
    }
    return;
  }
  _primaryTouch = touchId;
  ++_pressCount;
  _pointerDown = true;
  _pointer = {x / _scale, y / _scale};
  DisplayObject* hit = HitDisplay(rootContainer(), x, y, _scale);
  // A press outside every popup closes them (a press inside one keeps them all).
  if (!_popups.empty()) {
    bool inside = false;
    for (Object* o = hit ? hit->FindOwner() : nullptr; o && !inside; o = o->parent())
      for (auto& p : _popups)
        if (p.lock().get() == o) inside = true;
    if (!inside) {
      HidePopup();
      // Closing popups changes the tree, so the earlier hit may no longer hold.
      hit = HitDisplay(rootContainer(), x, y, _scale);
    }
  }
  _pressed = Shared(hit);
  _hovered = Shared(hit);
  _dragPane.reset();
  // Cleared before TouchBegin, so a capture found after it belongs to this press.
  _capture.reset();
  _dragging = false;
  {
    Object* focusable = nullptr;
    for (Object* o = hit ? hit->FindOwner() : nullptr; o && !focusable; o = o->parent())
      if (o->focusable()) focusable = o;
    // The nearest focusable object up the chain takes the focus; pressing where there is none
    // takes the focus away.
    set_focus(focusable);
  }
  // The innermost pane wins. HolderOf is used in place of parent() so that a press on a refresh
  // header, which is no child of the component, still finds its pane.
  for (Object* o = hit ? hit->FindOwner() : nullptr; o; o = HolderOf(o)) {
    if (auto* c = dynamic_cast<Component*>(o); c && c->scrollPane()) {
      _dragPane = c->weak_from_this();
      _dragStartX = x;
      _dragStartY = y;
      // A press stops a pane that is coming to rest.
      if (c->scrollPane()->isSettling()) c->scrollPane()->SetPos(c->scrollPane()->posX(), c->scrollPane()->posY());
      _dragPosX = c->scrollPane()->posX();
      _dragPosY = c->scrollPane()->posY();
      break;
    }
  }
  if (Object* target = hit ? hit->FindOwner() : nullptr) {
    auto keep = target->weak_from_this().lock();
    Dispatch(target, hit, Events::TouchBegin, ev, true);
  }
  // A capture taken by a listener keeps the press from dragging a pane.
  if (!_capture.expired()) _dragPane.reset();
}

// Ends the press in a fixed order: the press state is cleared, TouchEnd is sent, a pane drag ends,
// and only a press that did not drag can become a click.
void Stage::OnPointerUp(float x, float y, int button, int touchId) {
  Track(x, y, touchId, -1);
  InputEvent ev{x, y, 0, _ctrl, _alt, _shift, false, button, touchId};
  if (auto it = _secondaryTouches.find(touchId); touchId >= 0 && it != _secondaryTouches.end()) {
    auto t = it->second.lock();
    _secondaryTouches.erase(it);
    if (t) t->BubbleEvent(Events::TouchEnd, {}, &ev);
    return;
  }
  // A second pointer let go during a press must not end it.
  if (_pointerDown && touchId != _primaryTouch) return;  // not the finger that pressed
  _primaryTouch = -2;
  auto pressed = _pressed.lock();
  _pressed.reset();
  _pointerDown = false;
  DisplayObject* hit = HitDisplay(rootContainer(), x, y, _scale);
  Object* upTarget = hit ? hit->FindOwner() : nullptr;
  Object* downTarget = pressed ? pressed->FindOwner() : nullptr;
  // TouchEnd listeners may drop either object, and the click test below still walks up from both.
  std::shared_ptr<Object> keepUp = upTarget ? upTarget->weak_from_this().lock() : nullptr;
  std::shared_ptr<Object> keepDown = downTarget ? downTarget->weak_from_this().lock() : nullptr;
  if (downTarget) Dispatch(downTarget, pressed.get(), Events::TouchEnd, ev, true);
  if (auto captured = _capture.lock()) {
    _capture.reset();
    bool inChain = false;
    // When the captured object is the pressed one or holds it, the bubbling above went its way
    // already; it gets a TouchEnd of its own only when it lies outside that chain.
    for (Object* o = downTarget; o && !inChain; o = o->parent()) inChain = o == captured.get();
    if (!inChain) captured->DispatchEvent(Events::TouchEnd, {}, &ev);
  }
  bool dragged = _dragging;
  if (auto pane = _dragPane.lock(); pane && dragged)
    if (auto* sp = static_cast<Component*>(pane.get())->scrollPane()) sp->EndDrag();
  _dragging = false;
  _dragPane.reset();
  if (dragged) return;  // a drag is no click
  // A click is a press and a release over the same object (or inside it).
  Object* clickTarget = nullptr;
  if (downTarget && upTarget) {
    // Either object may hold the other, and the click goes to the inner one: a press on a button's
    // icon released on the button, or the reverse, both click the icon and bubble up from there.
    for (Object* o = upTarget; o; o = o->parent())
      if (o == downTarget) clickTarget = upTarget;
    for (Object* o = downTarget; o && !clickTarget; o = o->parent())
      if (o == upTarget) clickTarget = downTarget;
  }
  if (!clickTarget) return;
  double now = eng::Engine::started() ? eng::Time::time() : 0;
  ev.isDoubleClick = now - _lastClickTime < Settings::doubleClickTime && std::abs(x - _lastClickX) < 10 &&
                     std::abs(y - _lastClickY) < 10;
  // After a double click the time is set far back, so a third quick click counts as single: of
  // clicks at 5.0, 5.2 and 5.4 seconds only the second is double.
  _lastClickTime = ev.isDoubleClick ? -10 : now;
  _lastClickX = x;
  _lastClickY = y;
  Dispatch(clickTarget, hit, Events::Click, ev, true);
}

// The event goes out first, then the nearest pane up the parents scrolls, dy 2 by 50 at the
// default step. The search ends there: an outer pane is not tried when the inner one is at its
// edge.
void Stage::OnWheel(float x, float y, float dy) {
  Object* target = HitTest(x, y);
  if (target) {
    InputEvent ev{x, y, 0, _ctrl, _alt, _shift, false, 0, -1};
    target->BubbleEvent(Events::MouseWheel, dy, &ev);
  }
  for (Object* o = target; o; o = o->parent()) {
    if (auto* c = dynamic_cast<Component*>(o); c && c->scrollPane()) {
      c->scrollPane()->Scroll(dy * Settings::defaultScrollStep);
      return;
    }
  }
}

void Stage::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // the touch events carry it
      OnPointerMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_MIDDLE ? 1 : 2;
      // SDL's mouse events carry no modifier keys, so the current state is asked for. It is stored
      // on the stage, where later moves and wheel steps read it too.
      SDL_Keymod mod = SDL_GetModState();
      set_modifiers(mod & KMOD_CTRL, mod & KMOD_ALT, mod & KMOD_SHIFT);
      float x = static_cast<float>(e.button.x), y = static_cast<float>(e.button.y);
      if (e.type == SDL_MOUSEBUTTONDOWN) OnPointerDown(x, y, button);
      else OnPointerUp(x, y, button);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      // SDL counts a wheel turn away from the user as positive, while OnWheel takes positive as
      // down, hence the sign change.
      OnWheel(static_cast<float>(mx), static_cast<float>(my), static_cast<float>(-e.wheel.y));
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      // Touch positions are fractions of the window.
      float x = e.tfinger.x * screenWidth(), y = e.tfinger.y * screenHeight();
      int id = static_cast<int>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) OnPointerDown(x, y, 0, id);
      else if (e.type == SDL_FINGERUP) OnPointerUp(x, y, 0, id);
      else OnPointerMove(x, y, id);
      break;
    }
    case SDL_KEYDOWN: {
      // Keys go to the stage itself (the initiator is the root).
      SDL_Keymod mod = static_cast<SDL_Keymod>(e.key.keysym.mod);
      set_modifiers(mod & KMOD_CTRL, mod & KMOD_ALT, mod & KMOD_SHIFT);
      OnKeyDown(e.key.keysym.sym);
      break;
    }
    case SDL_TEXTINPUT: OnTextInput(e.text.text); break;
    case SDL_WINDOWEVENT:
      // Shown again, exposed, resized: what the window holds may be gone.
      Renderer::Invalidate();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
        ApplyScreenSize();
      break;
    default: break;
  }
}

void Stage::Update(float dt) {
  ScrollPane::UpdateAll(dt);
  Gesture::UpdateAll(dt);
  MovieClip::UpdateAll(dt);
  Tween::UpdateAll(dt);
  Transition::UpdateAll(dt);
  // Runs last, after panes, gestures, clips, tweens and transitions have made their changes for
  // this frame.
  rootContainer()->RunUpdates();
}

// Counts only frames the renderer reports as drawn. Once one was drawn, an emptied stage without a
// window is still rendered, so the old picture does not stay.
void Stage::Render() {
  if (!Settings::drawFrames) return;
  // Headless with nothing to show: no frame (keeps tests that never show a screen cheap).
  if (!eng::Window::open() && numChildren() == 0 && _framesRendered == 0 && !Renderer::keepLastFrame()) return;
  if (Renderer::RenderFrame(rootContainer(), _scale, screenWidth(), screenHeight())) ++_framesRendered;
}

}  // namespace gui
