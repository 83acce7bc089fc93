// Events: dispatchers, listeners and the pooled event contexts.
//
// A listener is a callback plus an optional key. Adding a listener whose key is already
// registered for that event adds nothing, so "add once per function" holds for member
// functions (ListenerKey::Of(this, &T::OnClick)) and for script functions (the bridge makes a
// key from the function's identity). Listeners may add or remove listeners while they run.
//
// Bubbling events go from the initiator up its parent chain; a listener stops the walk with
// EventContext::StopPropagation(). Contexts come from a pool; the pool makes new ones with a
// factory that the host may replace (its own context subclass).
// Main thread only.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui {

class EventDispatcher;
class Object;

// The event names. Plain texts so that scripts can use them too.
namespace Events {
inline constexpr const char* Click = "onClick";
inline constexpr const char* RollOver = "onRollOver";
inline constexpr const char* RollOut = "onRollOut";
inline constexpr const char* TouchBegin = "onTouchBegin";
inline constexpr const char* TouchEnd = "onTouchEnd";
inline constexpr const char* AddedToStage = "onAddedToStage";
inline constexpr const char* RemovedFromStage = "onRemovedFromStage";
inline constexpr const char* SizeChanged = "onSizeChanged";
inline constexpr const char* PositionChanged = "onPositionChanged";
inline constexpr const char* Changed = "onChanged";
inline constexpr const char* ClickItem = "onClickItem";
inline constexpr const char* KeyDown = "onKeyDown";
inline constexpr const char* MouseWheel = "onMouseWheel";
// While a press lasts: the pointer moved (to the pressed object, bubbling, or only to the
// object that captured the pointer).
inline constexpr const char* TouchMove = "onTouchMove";
// The stage's focus (the keyboard's target) arrived / left.
inline constexpr const char* FocusIn = "onFocusIn";
inline constexpr const char* FocusOut = "onFocusOut";
// A scroll pane's position changed (to its owner).
inline constexpr const char* Scroll = "onScroll";
inline constexpr const char* ScrollEnd = "onScrollEnd";
// A scroll pane's refresh header (footer) was pulled out in full and let go (to its owner).
inline constexpr const char* HeaderPulled = "onHeaderPulled";
inline constexpr const char* FooterPulled = "onFooterPulled";
// Dragging an object, and a drag agent's data dropped on a target.
inline constexpr const char* DragStart = "onDragStart";
inline constexpr const char* DragMove = "onDragMove";
inline constexpr const char* DragEnd = "onDragEnd";
inline constexpr const char* Drop = "onDrop";
// A text input's Enter.
inline constexpr const char* Submit = "onSubmit";
// A click on a link of a text with markup (bubbling; the data is the link's target).
inline constexpr const char* ClickLink = "onClickLink";
}  // namespace Events

// Input data carried by pointer and key events (stage coordinates).
struct InputEvent {
  float x = 0, y = 0;
  int keyCode = 0;
  bool ctrl = false, alt = false, shift = false;
  bool isDoubleClick = false;
  int button = 0;   // 0 left, 1 middle, 2 right
  int touchId = -1; // -1 for the mouse
};

class EventContext {
 public:
  virtual ~EventContext() = default;

  const std::string& type() const { return _type; }
  // The dispatcher whose listeners run now.
  EventDispatcher* sender() const { return _sender; }
  // Where the event began (for a bubbling event, the deepest object).
  EventDispatcher* initiator() const { return _initiator; }
  const InputEvent* inputEvent() const { return _hasInput ? &_input : nullptr; }
  const std::any& data() const { return _data; }
  // The data as a UI object, when it holds one.
  std::shared_ptr<Object> dataObject() const;

  void StopPropagation() { _stopped = true; }
  bool isPropagationStopped() const { return _stopped; }
  void PreventDefault() { _defaultPrevented = true; }
  bool isDefaultPrevented() const { return _defaultPrevented; }

  // The pool. Get() takes a cleared context (making one with the factory when the pool is
  // empty); Return() clears it and puts it back.
  using Factory = std::function<std::unique_ptr<EventContext>()>;
  static void set_factory(Factory factory);
  static std::unique_ptr<EventContext> Get();
  static void Return(std::unique_ptr<EventContext> context);
  static size_t pooledCount();

 private:
  friend class EventDispatcher;
  void Clear();
  std::string _type;
  EventDispatcher* _sender = nullptr;
  EventDispatcher* _initiator = nullptr;
  InputEvent _input;
  bool _hasInput = false;
  std::any _data;
  bool _stopped = false;
  bool _defaultPrevented = false;
};

// Identifies a listener so that it is added once. Empty keys never match.
struct ListenerKey {
  const void* target = nullptr;
  std::array<unsigned char, 16> method{};
  bool empty() const { return target == nullptr; }
  bool operator==(const ListenerKey&) const = default;

  template <class T, class M>
  static ListenerKey Of(T* object, M member) {
    static_assert(sizeof(M) <= 16);
    ListenerKey k;
    k.target = object;
    std::memcpy(k.method.data(), &member, sizeof(M));
    return k;
  }
  static ListenerKey Of(const void* target, uintptr_t tag) {
    ListenerKey k;
    k.target = target;
    std::memcpy(k.method.data(), &tag, sizeof(tag));
    return k;
  }
};

using EventCallback = std::function<void(EventContext*)>;

class EventDispatcher {
 public:
  virtual ~EventDispatcher() = default;

  // Returns an id that RemoveEventListener(type, id) takes. With a key that is already
  // registered for `type`, nothing is added and the existing id is returned.
  int AddEventListener(const std::string& type, EventCallback callback, ListenerKey key = {});
  void RemoveEventListener(const std::string& type, int id);
  void RemoveEventListener(const std::string& type, const ListenerKey& key);
  void RemoveEventListeners(const std::string& type);
  void RemoveEventListeners();
  // Any listener at all (a cheap test before building an event).
  bool hasAnyListeners() const { return !_listeners.empty(); }
  bool hasEventListeners(const std::string& type) const;
  size_t listenerCount(const std::string& type) const;

  // Calls this dispatcher's listeners only. Returns true when a listener prevented the default.
  bool DispatchEvent(const std::string& type, std::any data = {}, const InputEvent* input = nullptr);
  // Calls the listeners of this dispatcher and then of each bubble parent, until one stops it.
  bool BubbleEvent(const std::string& type, std::any data = {}, const InputEvent* input = nullptr);

  // The next dispatcher of a bubbling walk (a UI object's parent).
  virtual EventDispatcher* bubbleParent() const { return nullptr; }

 private:
  struct Listener {
    int id;
    std::string type;
    EventCallback callback;
    ListenerKey key;
    bool removed = false;
  };
  void CallListeners(EventContext* context);
  std::vector<std::shared_ptr<Listener>> _listeners;
  int _nextId = 1;
};

}  // namespace gui
