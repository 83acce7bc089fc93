// Slider: a progress bar whose value the user sets by dragging its grip (child "grip") with
// the mouse or a finger, or by pressing the bar where the value should go. The bar is the child
// "bar" (horizontal: its width shows the value) or "bar_v" (vertical: its height); the grip's
// centre follows the bar's end. Reversed, the bar fills from the right (or the bottom).
//
// Changed is dispatched when the user changed the value (not when a program sets it).
// Main thread only.
#pragma once

#include "platform/toolkit/widgets.h"

namespace gui {

class Slider : public ProgressBar {
 public:
  Slider();
  // Values are rounded to whole numbers.
  bool wholeNumbers() const { return _wholeNumbers; }
  void set_wholeNumbers(bool v);
  bool reverse() const { return _reverse; }
  void set_reverse(bool v);
  // A press on the bar (not on the grip) moves the value there.
  bool changeOnClick = true;
  Object* grip() const { return _grip; }
  bool vertical() const { return _vertical; }
  // Finds the parts ("bar" or "bar_v", "grip") among the children and takes the bar's current
  // length as its full length. Sliders made from a package do it when they are built; a slider
  // put together by a program calls it once its children are there.
  void BindParts();
  // The value for a fraction of the bar (0 at the bar's start; reverse applied), rounded when
  // whole numbers are asked for.
  double ValueAt(double fraction) const;

  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void ConstructWidget(ByteBuffer& buffer) override;
  void OnCreated() override;
  void Update() override;
  void HandleSizeChanged() override;

 private:
  double Fraction() const;
  // A point in the slider's space -> the fraction of the bar there.
  double FractionAt(Vec2 local) const;
  void SetByUser(double v);
  Vec2 Local(const InputEvent& e) const;
  Object* _grip = nullptr;
  bool _vertical = false, _wholeNumbers = false, _reverse = false;
  float _barStart = 0, _barLength = 0, _lengthDelta = 0;
  bool _dragging = false;
  Vec2 _dragStart;
  double _dragFraction = 0;
};

}  // namespace gui
