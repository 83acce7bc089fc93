// Stage: the stage. It scales the design size to the screen, holds the screens as children
// (drawn in ascending sorting order), takes mouse and touch input from the window, runs the
// per-frame pass (call-later timers, transitions, container updates) and draws once per
// frame: into the window, or into an offscreen picture when there is none.
//
// Made on first use (the engine must be running) and gone when the engine shuts down.
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>
#include <string>

#include "platform/toolkit/component.h"

union SDL_Event;

namespace gui {

class Graph;
class Window;

class Stage : public Component {
 public:
  static Stage* Inst();
  static bool exists();

  // The design size scaled by the ratio that fits the screen (WidthOrHeight: the
  // smaller of the two ratios). The root's size is the screen size divided by the scale.
  void SetContentScale(int designWidth, int designHeight,
                             ScreenFit mode = ScreenFit::WidthOrHeight);
  float contentScale() const { return _scale; }
  // The screen in pixels: the window's size, or the offscreen size when headless.
  int screenWidth() const;
  int screenHeight() const;
  // The offscreen size (headless); the window's size wins when there is a window.
  void SetOffscreenSize(int width, int height);
  // Re-reads the screen size and re-applies the scale (the window's resize events call it).
  void ApplyScreenSize();

  // Popups: objects shown on top of the stage until a press outside them, or HidePopup.
  // ShowPopup puts `popup` below `target` (kept on the stage), or in the middle of the stage
  // without one; a popup already shown moves to the top again.
  void ShowPopup(std::shared_ptr<Object> popup, Object* target = nullptr);
  // Removes `popup`, or every popup when null.
  void HidePopup(Object* popup = nullptr);
  bool hasAnyPopup() const;

  // Windows: shown on the stage in a stack (the last shown or brought to front on top). The
  // modal layer lies just under the topmost modal window, in Settings::modalLayerColor.
  void ShowWindow(Window* window);
  void HideWindow(Window* window);
  void BringToFront(Window* window);
  Window* topWindow() const;
  std::vector<Window*> windows() const;
  bool hasModalWindow() const;
  Graph* modalLayer() const { return _modalLayer.get(); }
  void CloseAllWindows();
  // Re-places the modal layer (the stage calls it when the stack changed).
  void AdjustModalLayer();

  // The object under the pointer while pressed, else the last one hovered; may be null.
  Object* touchTarget() const;
  // Where the pointer (or the last touch) was last seen, in stage units, and how many touches
  // (or mouse buttons) are down now.
  Vec2 touchPosition() const { return _touchPosition; }
  int touchCount() const { return static_cast<int>(_touches.size()); }
  DisplayObject* touchTargetDisplay() const;
  // The object under a stage point (screen pixels), or null.
  Object* HitTest(float screenX, float screenY) const;

  // Input, in screen pixels. The window's events arrive through HandleEvent; tests may call
  // these directly.
  void HandleEvent(const SDL_Event& event);
  void OnPointerMove(float x, float y, int touchId = -1);
  void OnPointerDown(float x, float y, int button = 0, int touchId = -1);
  void OnPointerUp(float x, float y, int button = 0, int touchId = -1);
  void OnWheel(float x, float y, float dy);
  // Keys and typed text go to the focused object (bubbling up to the stage), or to the stage
  // when nothing has the focus; typed text reaches a focused text input.
  void OnKeyDown(int keyCode);
  void OnTextInput(const std::string& utf8);

  // The focus: the object keys go to. A press gives it to the nearest focusable object under
  // the pointer (and takes it away when there is none). FocusOut goes to the object losing it,
  // then FocusIn to the one gaining it.
  Object* focus() const;
  void set_focus(Object* object);
  // Until the press ends, pointer moves go to `object` only (TouchMove), and no scroll pane
  // under it starts dragging: grips, sliders and text selections capture the pointer.
  void CapturePointer(Object* object);
  Object* pointerCapture() const;
  // The pointer's last position (presses and moves), in stage units.
  Vec2 pointerPosition() const { return _pointer; }
  // A press is under way (between a pointer's down and up).
  bool pointerDown() const { return _pointerDown; }
  // Presses so far (a serial that tells one press from the next).
  int pressCount() const { return _pressCount; }
  void set_modifiers(bool ctrl, bool alt, bool shift) { _ctrl = ctrl; _alt = alt; _shift = shift; }

  // The per-frame pass and the drawing; the stage's component calls both once per frame.
  void Update(float dt);
  void Render();
  // Draw every frame (the default in a window, and headless once something is on the stage).
  bool autoRender = true;
  int framesRendered() const { return _framesRendered; }

  // Children are added to the root with their sorting order respected (screens use
  // BeforeLayer values).
  using Component::AddChild;

  Stage();
  ~Stage() override;

 private:
  void Dispatch(Object* target, DisplayObject* display, const char* type, const struct InputEvent& ev,
                bool bubble);
  std::weak_ptr<DisplayObject> _pressed, _hovered;
  std::vector<std::weak_ptr<Object>> _popups;
  std::weak_ptr<Object> _focus, _capture;
  std::vector<std::weak_ptr<Object>> _windows;
  std::shared_ptr<Graph> _modalLayer;
  // Dragging a scroll pane: the component, where the press began and the pane's position then.
  std::weak_ptr<Object> _dragPane;
  float _dragStartX = 0, _dragStartY = 0, _dragPosX = 0, _dragPosY = 0;
  bool _dragging = false;
  float _scale = 1;
  int _designWidth = 0, _designHeight = 0;
  ScreenFit _screenFit = ScreenFit::WidthOrHeight;
  int _offscreenWidth = 1136, _offscreenHeight = 640;
  bool _ctrl = false, _alt = false, _shift = false;
  double _lastClickTime = -10;
  float _lastClickX = 0, _lastClickY = 0;
  int _framesRendered = 0;
  Vec2 _touchPosition;
  std::vector<int> _touches;
  void Track(float x, float y, int touchId, int change);
  int _pressCount = 0;
  bool _pointerDown = false;
  // Multi-touch: the finger that owns the press (-1 the mouse), and the other fingers down
  // with the objects they pressed (they get touch events only: no clicks, focus or drags).
  int _primaryTouch = -2;
  std::map<int, std::weak_ptr<Object>> _secondaryTouches;
  Vec2 _pointer;
};

}  // namespace gui
