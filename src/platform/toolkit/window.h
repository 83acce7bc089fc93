// Window: a component shown on the stage above the screens, holding a content pane. The
// content pane may carry a frame: a child component named "frame" (or the pane itself) with a
// "title" text, a "closeButton" that hides the window and a "dragArea" that moves it. A modal
// window puts the stage's modal layer (Settings::modalLayerColor) under itself, which takes
// every press meant for what lies below. A pane from a package may name other children for
// these parts, give the title's text and make the window modal (its "window" settings).
//
// The content can come late: with contentURL set and no content pane, the pane is made from
// that URL on the first Show, then OnInit runs once; OnShown runs after every Show and OnHide
// after every Hide (the window's own hooks, and the callbacks of the same names for scripts).
// The stage keeps its windows in a stack: the last shown or brought to front is on top.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/component.h"

namespace gui {

class Window : public Component {
 public:
  Window();
  ~Window() override;

  Component* contentPane() const { return _contentPane.get(); }
  // The window takes the pane's size and finds the frame parts in it.
  void set_contentPane(std::shared_ptr<Component> pane);
  std::string contentURL;
  Component* frame() const { return _frame; }
  Object* closeButton() const { return _closeButton; }
  void set_closeButton(Object* button);
  Object* dragArea() const { return _dragArea; }
  void set_dragArea(Object* area);
  // The frame's title text.
  std::string title() const;
  void set_title(const std::string& text);

  bool modal = false;
  // Shown: on the stage in its window stack.
  bool isShowing() const;
  bool isTop() const;
  void Show();
  void Hide();
  void BringToFront();
  // Centres the window on the stage.
  void CenterOnStage();

  // Hooks; the callbacks run after the virtual methods.
  std::function<void()> onInit, onShown, onHide;
  bool initialized() const { return _inited; }

 protected:
  virtual void OnInit();
  virtual void OnShown();
  virtual void OnHide();
  void OnCreated() override;

 private:
  friend class Stage;
  void FindFrameParts();
  Object* TitleField() const;
  void Init();
  std::shared_ptr<Component> _contentPane;
  Component* _frame = nullptr;
  std::string _titleName = "title";
  Object *_closeButton = nullptr, *_dragArea = nullptr;
  bool _inited = false;
  int _closeListener = 0, _dragListener = 0;
  bool _dragging = false;
  Vec2 _dragFrom, _dragPos;
};

}  // namespace gui
