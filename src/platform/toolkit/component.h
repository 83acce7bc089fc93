// Components and the simple objects: Component (children, mask, optional scroll pane,
// transitions), Image, Graph, Group, ModelLoader (MovieClip: movie_clip.h).
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/object.h"
#include "platform/toolkit/scroll_pane.h"

namespace gui {

class Controller;
class Component;
class Transition;

class Component : public Object {
 public:
  Component();
  ~Component() override;

  size_t numChildren() const { return _children.size(); }
  const std::vector<std::shared_ptr<Object>>& children() const { return _children; }
  // Adding a child that has another parent moves it. Children are kept in ascending sorting
  // order; AddChildAt's index is clamped into the run of equal sorting orders.
  Object* AddChild(std::shared_ptr<Object> child);
  Object* AddChildAt(std::shared_ptr<Object> child, size_t index);
  // The removed child, which the caller may keep; with dispose it is disposed too.
  std::shared_ptr<Object> RemoveChild(Object* child, bool dispose = false);
  std::shared_ptr<Object> RemoveChildAt(size_t index, bool dispose = false);
  void RemoveChildren(bool dispose = false);
  Object* GetChild(const std::string& name) const;
  Object* GetChildAt(size_t index) const;
  Object* GetChildById(const std::string& id) const;
  int GetChildIndex(const Object* child) const;
  void SetChildIndex(Object* child, size_t index);
  template <class T>
  T* GetChildAs(const std::string& name) const { return dynamic_cast<T*>(GetChild(name)); }
  template <class T>
  T* GetChildAtAs(size_t index) const { return dynamic_cast<T*>(GetChildAt(index)); }

  // The container the children's display objects live in, and the display root (the same
  // object unless the component scrolls).
  Container* container() const { return _container.get(); }
  Container* rootContainer() const { return static_cast<Container*>(_displayObject.get()); }
  ScrollPane* scrollPane() const { return _scrollPane.get(); }
  // Makes the component scroll (a root container clipping a content container).
  void SetupScroll();

  // The mask of the children's container (see Container::set_mask).
  std::shared_ptr<DisplayObject> mask() const;
  void set_mask(std::shared_ptr<DisplayObject> mask);
  bool opaque() const;
  void set_opaque(bool v);
  // Where the component takes touches (hit_area.h); null: its children's shapes (and its
  // rectangle when opaque).
  std::shared_ptr<HitArea> hitArea() const { return rootContainer()->hitArea; }
  void set_hitArea(std::shared_ptr<HitArea> area) { rootContainer()->hitArea = std::move(area); }

  // Controllers (controller.h). Adding one applies its page to the children's gears.
  const std::vector<std::shared_ptr<Controller>>& controllers() const { return _controllers; }
  Controller* AddController(const std::string& name);
  void AddController(std::shared_ptr<Controller> c);
  Controller* GetController(const std::string& name) const;
  Controller* GetControllerAt(size_t index) const;
  std::shared_ptr<Controller> SharedController(const Controller* c) const;
  void RemoveController(Controller* c);
  // The children's gears and bound buttons follow `c`'s page (the controller calls it).
  void ApplyController(Controller* c, bool animate = true);
  void ApplyAllControllers();
  // Plays the transitions marked autoPlay (on joining the stage).
  void PlayAutoTransitions();

  std::vector<std::shared_ptr<Transition>>& transitions() { return _transitions; }
  Transition* GetTransition(const std::string& name) const;
  Transition* GetTransitionAt(size_t index) const;

  // Which children make a window's frame when this component is a window's content pane
  // (a package's "window" settings; none: the parts' usual names, see window.h).
  struct WindowFrameParts {
    std::string frame = "frame", title = "title", closeButton = "closeButton", dragArea = "dragArea";
    std::string titleText;  // empty: keep the title field's text
    bool modal = false;
  };
  const std::optional<WindowFrameParts>& windowFrame() const { return _windowFrame; }
  void set_windowFrame(std::optional<WindowFrameParts> parts) { _windowFrame = std::move(parts); }

  void ConstructFromResource() override;
  void Dispose() override;

 protected:
  void CreateDisplayObject() override;
  void HandleSizeChanged() override;
  // Reads the extension section of the component's package data (buttons, bars, labels).
  virtual void ConstructWidget(ByteBuffer& buffer);
  // The construction hook: runs once the component was built from its package item and all
  // of its children exist (generated classes fetch their children here).
  virtual void OnConstruct() {}
  // Re-orders the children's display objects after a change.
  void SyncChildDisplay(Object* child);

  std::vector<std::shared_ptr<Object>> _children;
  std::shared_ptr<Container> _container;
  std::unique_ptr<ScrollPane> _scrollPane;
  std::vector<std::shared_ptr<Transition>> _transitions;
  std::vector<std::shared_ptr<Controller>> _controllers;
  bool _buildingDisplayList = false;
  std::optional<WindowFrameParts> _windowFrame;
};

class Image : public Object {
 public:
  Image();
  Sprite* image() const { return static_cast<Sprite*>(_displayObject.get()); }
  std::shared_ptr<Texture> texture() const;
  void set_texture(std::shared_ptr<Texture> texture);
  Color color() const;
  void set_color(Color c);
  // The part shown (see FillMode): cooldowns and progress art.
  FillMode fillMode() const { return image()->fillMode; }
  void set_fillMode(FillMode m) { image()->fillMode = m; }
  int fillOrigin() const { return image()->fillOrigin; }
  void set_fillOrigin(int o) { image()->fillOrigin = o; }
  bool fillClockwise() const { return image()->fillClockwise; }
  void set_fillClockwise(bool v) { image()->fillClockwise = v; }
  float fillAmount() const { return image()->fillAmount; }
  void set_fillAmount(float a) { image()->fillAmount = a < 0 ? 0 : a > 1 ? 1 : a; }
  // Takes the package item's texture (loading the package's atlas when needed) and size.
  void ConstructFromResource() override;
  // Section 1: the tint colour.
  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void CreateDisplayObject() override;
};

class Graph : public Object {
 public:
  Graph();
  Shape* shape() const { return static_cast<Shape*>(_displayObject.get()); }
  // Sets the size and draws a filled rectangle with an outline.
  void DrawRect(float width, float height, float lineSize, Color lineColor, Color fillColor);
  // The other shapes (see Shape), each setting the size first.
  void DrawRoundRect(float width, float height, float lineSize, Color lineColor, Color fillColor,
                     std::array<float, 4> cornerRadii);
  void DrawEllipse(float width, float height, float lineSize, Color lineColor, Color fillColor,
                   float startDegree = 0, float endDegree = 360);
  void DrawPolygon(float width, float height, std::vector<Vec2> points, float lineSize, Color lineColor,
                   Color fillColor);
  void DrawRegularPolygon(float width, float height, int sides, float lineSize, Color lineColor, Color fillColor,
                          float rotation = 0);
  void DrawLine(float width, float height, std::vector<Vec2> points, float lineSize, Color lineColor);
  void Clear();
  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void CreateDisplayObject() override;
};

// A group: members are the siblings whose group() is this. Hiding the group hides them.
class Group : public Object {
 public:
  Group();
  std::vector<Object*> members() const;

 protected:
  void HandleVisibleChanged() override;
};

class ModelLoader : public Object {
 public:
  std::string url;
};

}  // namespace gui

// The movie clip (MovieClip) lives in its own header.
#include "platform/toolkit/movie_clip.h"
