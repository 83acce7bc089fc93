/*
 * Keeps a window's content pane, the parts found in it and its place on the stage in step. Setting
 * a pane sizes the window to it, finds the frame, title, close button and drag area, and hooks the
 * last two up to hiding and dragging. Show makes the content on first use, hands the window to the
 * stage and then runs the hooks; Hide goes the other way. Whether the window is showing isn't
 * stored but read from its parent, which is the stage while it is shown.
 */
#include "platform/toolkit/window.h"

#include <cmath>

#include "platform/toolkit/stage.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/settings.h"
#include "platform/toolkit/widgets.h"

namespace gui {

Window::Window() = default;
Window::~Window() = default;

void Window::OnCreated() {
  Component::OnCreated();
  set_opaque(true);
  AddEventListener(Events::TouchBegin, [this](EventContext*) {
    if (Settings::bringWindowToFrontOnClick && isShowing() && !isTop()) BringToFront();
  });
  // Dragging by the drag area: moves follow the pointer until the press ends.
  AddEventListener(Events::TouchMove, [this](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!_dragging || !e || !Stage::exists()) return;
    // Pointer distances are divided by the stage's scale: at scale 2 a move of 30 shifts the
    // window by 15. The position is worked out from the start of the press, not from the last
    // move, so rounding errors don't add up.
    float s = Stage::Inst()->contentScale();
    SetPosition(_dragPos.x + (e->x - _dragFrom.x) / s, _dragPos.y + (e->y - _dragFrom.y) / s);
  });
  AddEventListener(Events::TouchEnd, [this](EventContext*) { _dragging = false; });
}

void Window::set_contentPane(std::shared_ptr<Component> pane) {
  if (_contentPane == pane) return;
  if (_contentPane) RemoveChild(_contentPane.get());
  _contentPane = std::move(pane);
  set_closeButton(nullptr);
  set_dragArea(nullptr);
  _frame = nullptr;
  if (!_contentPane) return;
  AddChildAt(_contentPane, 0);
  _contentPane->SetPosition(0, 0);
  SetSize(_contentPane->width(), _contentPane->height());
  // Must come before set_title below, which finds its field through _frame and _titleName.
  FindFrameParts();
  if (const auto& parts = _contentPane->windowFrame()) {
    // The pane's settings replace the window's own flag, so a caller who wants another value has
    // to set it after the pane.
    modal = parts->modal;
    if (!parts->titleText.empty()) set_title(parts->titleText);
  }
}

// The parts' names: the pane's frame settings from its package, else the usual ones.
void Window::FindFrameParts() {
  const Component::WindowFrameParts parts = _contentPane->windowFrame().value_or(Component::WindowFrameParts{});
  _titleName = parts.title;
  _frame = _contentPane->GetChildAs<Component>(parts.frame);
  // Each part is looked for in the frame first and then in the pane itself, so a frame may lack
  // some of them. Without a frame the pane is the only place.
  Component* holder = _frame ? _frame : _contentPane.get();
  Object* close = holder->GetChild(parts.closeButton);
  if (!close && _frame) close = _contentPane->GetChild(parts.closeButton);
  Object* drag = holder->GetChild(parts.dragArea);
  if (!drag && _frame) drag = _contentPane->GetChild(parts.dragArea);
  set_closeButton(close);
  set_dragArea(drag);
}

// Looked up on each call by the name FindFrameParts stored; null without a pane or a matching
// child.
Object* Window::TitleField() const {
  Component* holder = _frame ? _frame : _contentPane.get();
  if (!holder) return nullptr;
  Object* t = holder->GetChild(_titleName);
  if (!t && _frame) t = _contentPane->GetChild(_titleName);
  return t;
}

void Window::set_closeButton(Object* button) {
  // The listener number is kept so that a replaced button no longer hides the window; 0 stands for
  // no listener.
  if (_closeButton && _closeListener) _closeButton->RemoveEventListener(Events::Click, _closeListener);
  _closeButton = button;
  _closeListener = 0;
  if (button) _closeListener = button->onClick([this](EventContext*) { Hide(); });
}

void Window::set_dragArea(Object* area) {
  if (_dragArea && _dragListener) _dragArea->RemoveEventListener(Events::TouchBegin, _dragListener);
  _dragArea = area;
  _dragListener = 0;
  if (!area) return;
  // A plain graph or text takes no touch by itself: the area must.
  area->set_touchable(true);
  if (auto* c = dynamic_cast<Component*>(area)) c->set_opaque(true);
  _dragListener = area->AddEventListener(Events::TouchBegin, [this](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e || !Stage::exists()) return;
    _dragging = true;
    _dragFrom = {e->x, e->y};
    // The window's own position at the press, to which the move listener in OnCreated adds the
    // pointer's distance.
    _dragPos = {x(), y()};
    // The press starts on the area, but the move and end listeners sit on the window, so the
    // window captures the pointer.
    Stage::Inst()->CapturePointer(this);
  });
}

std::string Window::title() const {
  auto* t = TitleField();
  if (auto* tf = dynamic_cast<Text*>(t)) return tf->text();
  if (auto* l = dynamic_cast<Label*>(t)) return l->title();
  return "";
}

void Window::set_title(const std::string& text) {
  auto* t = TitleField();
  if (auto* tf = dynamic_cast<Text*>(t)) tf->set_text(text);
  else if (auto* l = dynamic_cast<Label*>(t)) l->set_title(text);
}

bool Window::isShowing() const { return Stage::exists() && parent() == Stage::Inst(); }

bool Window::isTop() const { return isShowing() && Stage::Inst()->topWindow() == this; }

void Window::Init() {
  if (_inited) return;
  if (!_contentPane && !contentURL.empty())
    set_contentPane(std::dynamic_pointer_cast<Component>(Package::CreateObjectFromURL(contentURL)));
  // Set before the hooks, so a Show called from inside OnInit doesn't initialise again.
  _inited = true;
  OnInit();
  if (onInit) onInit();
}

void Window::Show() {
  // Holds the window until the end of the call, as a hook may drop its last other owner.
  auto keep = shared_from_this();
  Init();
  // Read after Init, whose hooks may themselves show the window. The shown hooks run only when it
  // goes from hidden to shown; a repeated Show just passes the window to the stage again.
  bool wasShowing = isShowing();
  Stage::Inst()->ShowWindow(this);
  if (!wasShowing) {
    OnShown();
    if (onShown) onShown();
  }
}

void Window::Hide() {
  if (!isShowing()) return;
  auto keep = shared_from_this();
  // A drag cut short by hiding must not go on when the window is shown again.
  _dragging = false;
  Stage::Inst()->HideWindow(this);
  OnHide();
  if (onHide) onHide();
}

void Window::BringToFront() {
  if (isShowing()) Stage::Inst()->BringToFront(this);
}

void Window::CenterOnStage() {
  Stage* root = Stage::Inst();
  // Rounded to whole units: a stage 1001 wide and a window 400 wide give 300.5, so x is 301. A
  // window larger than the stage gets a negative position.
  SetPosition(std::round((root->width() - width()) / 2), std::round((root->height() - height()) / 2));
}

void Window::OnInit() {}
void Window::OnShown() {}
void Window::OnHide() {}

}  // namespace gui
