// The toolkit's state and motion model from a script: enumerations as named numbers, tweens on
// the frame clock, a controller with pages driving a gear and a bound button, a transition built
// and played, the timer service, and the stage's touch state.
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "platform/toolkit/toolkit.h"

namespace zarvo::test {
namespace {

// Drives the toolkit's motion classes from script source and reads the results back as joined
// text. Script variables declared in one Eval stay visible to the later ones, so a test sets up
// its scene first and then alternates between stepping frames and checking values. The base SetUp
// has to run before `gui` is defined, because it provides the environment. Objects are put on the
// stage, and time passes only through Step and StepUntil, so what is checked before a step shows
// what a call does at once.
class MotionBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    env->Eval("var gui = host.gui;");
  }
  void TearDown() override {
    // Tweens are held in a store of their own, reached through static calls, and may carry script
    // callbacks. They are dropped before the base fixture goes, so that none of them outlasts this
    // test.
    gui::Tween::Clear();
    BindingTest::TearDown();
  }
};

// The members come from several enumerations, so the same number can appear more than once:
// GearKind.XY, GearCondition.Or and ControllerActionKind.ChangePage are all 1. Reading them as
// plain numbers lets a script pass them wherever an enumeration is expected.
TEST_F(MotionBindingTest, EnumerationsAreNamedNumbersAtRunTime) {
  EXPECT_EQ(Eval("[gui.Easing.Linear, gui.Easing.QuadOut, gui.Easing.BounceInOut, gui.Easing.Custom,"
                 " gui.TweenProperty.Position, gui.GearKind.XY, gui.GearKind.Display2, gui.GearCondition.Or,"
                 " gui.RelationKind.RightToRight, gui.TransitionAction.Shake, gui.ControllerActionKind.ChangePage].join()"),
            "0,5,30,31,3,1,9,1,12,16,1");
  // Quadratic ease-in squares the progress: 0.5 * 0.5 = 0.25. A number outside the enumeration
  // raises an error that names it.
  EXPECT_EQ(Eval("gui.Ease.Evaluate(gui.Easing.QuadIn, 0.5)"), "0.25");
  EXPECT_EQ(Thrown("gui.Ease.Evaluate(99, 0.5)"), "no ease type 99");
}

TEST_F(MotionBindingTest, ATweenMovesAnObjectOnTheFrameClockAndCallsBack) {
  env->Eval(R"(
    var box = new gui.Graph();
    gui.Stage.Inst.AddChild(box);
    var log = [];
    var tw = gui.Tween.ToProperty(box, gui.TweenProperty.X, [120], 0.5)
      .SetEase(gui.Easing.Linear).SetDelay(0)
      .OnStart(() => log.push('start')).OnComplete(() => log.push('done ' + box.x));
    var plain = gui.Tween.To([0, 0], [10, 20], 1).SetEase(gui.Easing.Linear);
  )");
  EXPECT_EQ(Eval("gui.Tween.IsTweening(box, gui.TweenProperty.X) + ',' + gui.Tween.IsTweening(box, gui.TweenProperty.Alpha)"),
            "true,false");
  // The half-second tween gets at most 120 frames to finish. The log then shows that the end value
  // is written before OnComplete runs, since the callback already reads 120.
  ASSERT_TRUE(StepUntil([&] { return Eval("tw.completed") == "true"; }, 120));
  EXPECT_EQ(Eval("log.join()"), "start,done 120");
  // A tween without a target keeps its current numbers in `value`, one for each start and end
  // pair. Both start at 0 and head for 10 and 20, so once time has passed the second is the
  // larger.
  EXPECT_EQ(Eval("plain.value.length + ':' + (plain.value[1] > plain.value[0])"), "2:true");
  // Kill(true) completes the tween as it ends it, so `plain` jumps to 10,20 without waiting out
  // its second.
  env->Eval("gui.Tween.Kill(box); plain.Kill(true);");
  EXPECT_EQ(Eval("plain.completed + ':' + plain.value.join()"), "true:10,20");
  EXPECT_EQ(Thrown("gui.Tween.To([1], [1, 2], 1)"), "To: start and end differ in length");
}

// AddPage takes the name first and the id second, while the gears and the button refer to the page
// by its id, 's'. The first page added, 'missions', is the selected one at the start, so the panel
// is hidden and the tab is not selected.
TEST_F(MotionBindingTest, AControllerDrivesGearsAndAButtonBoundToAPage) {
  env->Eval(R"(
    var view = new gui.Component();
    view.SetSize(300, 200);
    gui.Stage.Inst.AddChild(view);
    var tabs = view.AddController('tabs');
    tabs.AddPage('missions', 'm');
    tabs.AddPage('shop', 's');
    var panel = new gui.Graph();
    view.AddChild(panel);
    var pos = panel.GetGear(gui.GearKind.XY);
    pos.controller = tabs;
    pos.SetPageValue('s', [40, 50]);
    var shown = panel.GetGear(gui.GearKind.Display);
    shown.pages = ['s'];
    shown.controller = tabs;
    var tab = new gui.Button();
    view.AddChild(tab);
    tab.SetRelatedController(tabs, 's');
    var order = [];
    tabs.AddEventListener(gui.Controller.Changing, () => order.push('before ' + tabs.selectedPage));
    tabs.AddEventListener('onChanged', () => order.push('after ' + tabs.selectedPage));
  )");
  EXPECT_EQ(Eval("[view.numControllers, view.GetController('tabs') === tabs, tabs.pageNames.join('/'),"
                 " panel.gearDisplayed, tab.selected].join()"),
            "1,true,missions/shop,false,false");
  // One click event on the bound button selects page 's', and both gears follow within the same
  // call, with no frame stepped. The Changing listener still reads the old page and the onChanged
  // listener the new one.
  env->Eval("tab.DispatchEvent('onClick');");
  EXPECT_EQ(Eval("[tabs.selectedPageId, tabs.previousPage, panel.x, panel.y, panel.gearDisplayed, tab.selected,"
                 " order.join('|')].join()"),
            "s,missions,40,50,true,true,before missions|after shop");
  // No position was stored for page 'm', so the panel goes back to x 0, where it stood before the
  // gear moved it. The button follows the controller as well and loses its selection.
  env->Eval("tabs.selectedIndex = 0;");
  EXPECT_EQ(Eval("[panel.x, panel.gearDisplayed, tab.selected].join()"), "0,false,false");
  EXPECT_EQ(Thrown("panel.GetGear(42)"), "no gear type 42");
}

// SetValue on the label 'go' replaces both ends of the tween: the four numbers are start x, y and
// end x, y, so the box runs from 10 to 60 instead of from 0 to 100.
TEST_F(MotionBindingTest, ATransitionBuiltByAScriptPlaysWithLabelsAndHooks) {
  env->Eval(R"(
    var view = new gui.Component();
    gui.Stage.Inst.AddChild(view);
    var box = new gui.Graph();
    view.AddChild(box);
    var t = view.AddTransition('slide');
    t.AddTween(0, 0.25, 0, gui.TransitionAction.XY, [0, 0], [100, 0], gui.Easing.Linear, 'go');
    var hooked = 0, done = 0;
    t.SetHook('go', () => hooked++);
    t.SetValue('go', [10, 0, 60, 0]);
    t.Play(1, 0, () => done++);
  )");
  // Play applies the start value and fires the hook before it returns: x is already 10 and the
  // hook has run once, although no frame has passed.
  EXPECT_EQ(Eval("[t.playing, t.totalDuration, t.itemCount, hooked, box.x].join()"), "true,0.25,1,1,10");
  ASSERT_TRUE(StepUntil([&] { return Eval("done") == "1"; }, 60));
  EXPECT_EQ(Eval("box.x"), "60");
  // Reversed, the same item runs from 60 back to 10, and its own completion callback raises `done`
  // to 2.
  env->Eval("t.PlayReverse(1, 0, () => done++);");
  ASSERT_TRUE(StepUntil([&] { return Eval("done") == "2"; }, 60));
  EXPECT_EQ(Eval("box.x"), "10");
  EXPECT_EQ(Eval("view.GetTransition('slide') === t"), "true");
  env->Eval(R"(
    var hide = view.AddTransition('hide');
    hide.AddInstant(0.1, 0, gui.TransitionAction.Visible, [], '', '', false);
    hide.AddInstant(0.1, 0, gui.TransitionAction.Rotation, [30]);
    hide.Play();
  )");
  // Both instants are set for 0.1 seconds, so right after Play the box still has its old state.
  // They take effect once the clock reaches that time.
  EXPECT_EQ(Eval("box.visible + ':' + box.rotation"), "true:0");
  ASSERT_TRUE(StepUntil([&] { return Eval("hide.playing") == "false"; }, 60));
  EXPECT_EQ(Eval("box.visible + ':' + box.rotation"), "false:30");
}

TEST_F(MotionBindingTest, TimersRepeatAndTheStageReportsTouches) {
  env->Eval(R"(
    var ticks = 0;
    function tick() { ticks++; }
    gui.Timers.Add(0, 3, tick);
  )");
  EXPECT_EQ(Eval("gui.Timers.Exists(tick)"), "true");
  // The interval is 0 and the repeat count 3, so five frames are more than enough: the callback
  // runs three times and the timer then removes itself.
  Step(5);
  EXPECT_EQ(Eval("ticks + ':' + gui.Timers.Exists(tick)"), "3:false");
  // Removal goes by the function itself. It happens before a frame passes, so the count stays at
  // 3.
  env->Eval("gui.Timers.Add(0, 0, tick); gui.Timers.Remove(tick);");
  Step(2);
  EXPECT_EQ(Eval("ticks"), "3");

  auto* root = gui::Stage::Inst();
  // The last argument tells the two touches apart. With both down the stage counts 2 and reports
  // the position of the later one, 50,60; the count returns to 0 when both ids have been lifted.
  root->OnPointerDown(30, 40, 0, 1);
  root->OnPointerDown(50, 60, 0, 2);
  EXPECT_EQ(Eval("[gui.Stage.Inst.touchCount, gui.Stage.Inst.touchX, gui.Stage.Inst.touchY].join()"), "2,50,60");
  root->OnPointerUp(50, 60, 0, 2);
  root->OnPointerUp(30, 40, 0, 1);
  EXPECT_EQ(Eval("gui.Stage.Inst.touchCount"), "0");
}

}  // namespace
}  // namespace zarvo::test
