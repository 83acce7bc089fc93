// Gestures recognized from the touches on a host object (the mouse counts as one finger):
// long press, swipe, pinch and rotation. A gesture listens to its host while it lives; its
// events go to the host, with the figures on the gesture object. Times come from the stage's
// frame clock. Main thread only.
#pragma once

#include <map>
#include <memory>

#include "platform/toolkit/object.h"

namespace gui {

namespace Events {
inline constexpr const char* LongPressBegin = "onLongPressBegin";
inline constexpr const char* LongPressAction = "onLongPressAction";
inline constexpr const char* LongPressEnd = "onLongPressEnd";
inline constexpr const char* SwipeBegin = "onSwipeBegin";
inline constexpr const char* SwipeMove = "onSwipeMove";
inline constexpr const char* SwipeEnd = "onSwipeEnd";
inline constexpr const char* PinchBegin = "onPinchBegin";
inline constexpr const char* PinchMove = "onPinchMove";
inline constexpr const char* PinchEnd = "onPinchEnd";
inline constexpr const char* RotateBegin = "onRotateBegin";
inline constexpr const char* RotateMove = "onRotateMove";
inline constexpr const char* RotateEnd = "onRotateEnd";
}  // namespace Events

class Gesture {
 public:
  explicit Gesture(Object* host);
  virtual ~Gesture();
  Gesture(const Gesture&) = delete;
  Gesture& operator=(const Gesture&) = delete;
  Object* host() const { return _host.lock().get(); }
  // Fingers down on the host now.
  size_t touchCount() const { return _touches.size(); }
  static void UpdateAll(float dt);

 protected:
  struct Touch {
    Vec2 start, at;
  };
  virtual void OnBegin(int id) {}
  virtual void OnMove(int id) {}
  virtual void OnEnd(int id) {}
  virtual void Update(float) {}
  void Dispatch(const char* type);
  std::map<int, Touch> _touches;

 private:
  std::weak_ptr<Object> _host;
  int _listeners[3] = {0, 0, 0};
};

class LongPressGesture : public Gesture {
 public:
  using Gesture::Gesture;
  float duration = 1.0f;      // seconds held before it begins
  float interval = 0;         // seconds between actions after it began (0: none)
  float holdRadius = 50;      // stage units the finger may wander
  bool began() const { return _began; }

 protected:
  void OnBegin(int id) override;
  void OnMove(int id) override;
  void OnEnd(int id) override;
  void Update(float dt) override;

 private:
  bool _holding = false, _began = false;
  float _held = 0, _sinceAction = 0;
};

class SwipeGesture : public Gesture {
 public:
  using Gesture::Gesture;
  // Stage units from the start (totals) and per second (the last frames' speed).
  Vec2 delta() const { return _delta; }
  Vec2 velocity() const { return _velocity; }
  // The swipe's main direction when it ended: 0 none, 1 left, 2 right, 3 up, 4 down.
  int direction() const { return _direction; }
  // A swipe whose travel is shorter than this ends with no direction.
  float actionDistance = 50;

 protected:
  void OnBegin(int id) override;
  void OnMove(int id) override;
  void OnEnd(int id) override;
  void Update(float dt) override;

 private:
  bool _swiping = false;
  int _id = -99;
  Vec2 _delta, _velocity, _lastFrame;
  int _direction = 0;
};

// Two fingers: scale is their distance over the distance when both were down.
class PinchGesture : public Gesture {
 public:
  using Gesture::Gesture;
  float scale() const { return _scale; }
  float delta() const { return _delta; }

 protected:
  void OnBegin(int id) override;
  void OnMove(int id) override;
  void OnEnd(int id) override;

 private:
  float Distance() const;
  bool _pinching = false;
  float _startDistance = 0, _scale = 1, _delta = 0;
};

// Two fingers: rotation is how far the line between them turned, in degrees (clockwise on
// the screen positive).
class RotationGesture : public Gesture {
 public:
  using Gesture::Gesture;
  float rotation() const { return _rotation; }
  float delta() const { return _delta; }

 protected:
  void OnBegin(int id) override;
  void OnMove(int id) override;
  void OnEnd(int id) override;

 private:
  float Angle() const;
  bool _rotating = false;
  float _startAngle = 0, _lastAngle = 0, _rotation = 0, _delta = 0;
};

}  // namespace gui
