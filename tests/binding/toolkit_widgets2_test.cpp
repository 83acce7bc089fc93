// Text inputs, sliders, scroll bars, combo boxes, windows, popup menus, virtual lists and the
// toolkit's settings from a script, with the enumerations' names.
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "platform/toolkit/toolkit.h"

namespace zarvo::test {
namespace {

class ToolkitWidgetsBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    env->Eval("var gui = host.gui;");
  }
};

TEST_F(ToolkitWidgetsBindingTest, TextInputsTakeTypingByTheirRules) {
  env->Eval(R"(
    var input = new gui.TextInput(), changes = 0, submits = 0;
    gui.Stage.Inst.AddChild(input);
    input.maxLength = 6;
    input.restrict = '[a-z0-9]';
    input.AddEventListener('onChanged', () => changes++);
    input.AddEventListener('onSubmit', () => submits++);
    input.RequestFocus();
    input.ReplaceSelection('Ab1 cdefg');
  )");
  EXPECT_EQ(Eval("[input.text, input.caretPosition, changes, input.hasFocus].join()"), "b1cdef,6,1,true");
  EXPECT_EQ(Thrown("input.restrict = '[a-';"), "restrict pattern \"[a-\" at 3: missing terminating ] for character class");
  env->Eval("input.SetSelection(1, 2); input.displayAsPassword = true;");
  EXPECT_EQ(Eval("[input.selectedText, input.selectionStart, input.selectionEnd, input.textField ? 1 : 0].join()"), "1c,1,3,0");
  gui::Stage::Inst()->OnKeyDown(13);  // Enter
  EXPECT_EQ(Eval("submits"), "1");
  EXPECT_EQ(Eval("gui.Stage.Inst.focus === input"), "true");
}

TEST_F(ToolkitWidgetsBindingTest, WidgetsWindowsAndMenusFromAScript) {
  env->Eval(R"(
    var combo = new gui.ComboBox();
    combo.items = ['English', 'Deutsch'];
    combo.values = ['en', 'de'];
    combo.value = 'de';
    combo.popupDirection = gui.PopupDirection.Up;
    var slider = new gui.Slider();
    slider.wholeNumbers = true;
    slider.value = 41.6;
    var win = new gui.Window(), hooks = [];
    var pane = new gui.Component();
    pane.SetSize(200, 100);
    win.contentPane = pane;
    win.modal = true;
    win.onInit = () => hooks.push('init');
    win.onShown = () => hooks.push('shown');
    win.onHide = () => hooks.push('hide');
    win.Show();
  )");
  EXPECT_EQ(Eval("[combo.selectedIndex, combo.title, combo.popupDirection, slider.value].join()"), "1,Deutsch,1,42");
  EXPECT_EQ(Thrown("combo.popupDirection = 7;"), "no popup direction 7");
  EXPECT_EQ(Eval("[win.isShowing, win.isTop, gui.Stage.Inst.hasModalWindow, gui.Stage.Inst.topWindow === win, win.width].join()"),
            "true,true,true,true,200");
  env->Eval("win.Hide();");
  EXPECT_EQ(Eval("hooks.join() + ':' + gui.Stage.Inst.hasModalWindow"), "init,shown,hide:false");
  env->Eval(R"(
    var menu = new gui.PopupMenu(), chosen = [];
    menu.AddItem('Copy', () => chosen.push('copy'));
    menu.AddSeparator();
    menu.AddItem('Music', null);
    menu.SetItemChecked('Music', true);
    menu.SetItemGrayed('Copy', true);
    menu.Show(10, 10);
  )");
  EXPECT_EQ(Eval("[menu.itemCount, menu.IsItemChecked('Music'), menu.GetItem('Copy').grayed, menu.shown].join()"),
            "3,true,true,true");
  // The settings a script may change.
  env->Eval("gui.Settings.touchDragSensitivity = 20; gui.Settings.bringWindowToFrontOnClick = false;");
  EXPECT_FLOAT_EQ(gui::Settings::touchDragSensitivity, 20);
  EXPECT_FALSE(gui::Settings::bringWindowToFrontOnClick);
}

TEST_F(ToolkitWidgetsBindingTest, AVirtualListOfTenThousandRowsRendersWhatShows) {
  env->Eval(R"(
    var list = new gui.List(), rendered = [];
    list.SetSize(200, 100);
    gui.Stage.Inst.AddChild(list);
    list.SetVirtual();
    list.itemProvider = (i) => '';
    list.itemRenderer = (i, item) => rendered.push(i);
    list.selectionMode = gui.SelectionMode.Multiple;
    list.numItems = 10000;
  )");
  // No default item: nothing to make rows from, and no renderer call.
  EXPECT_EQ(Eval("[list.numItems, list.numChildren, rendered.length, list.isVirtual].join()"), "10000,0,0,true");
  EXPECT_EQ(Eval("[gui.SelectionMode.Single, gui.SelectionMode.None, gui.AutoSizeType.Shrink, gui.AlignType.Right].join()"),
            "0,3,3,2");
  EXPECT_EQ(Thrown("list.selectionMode = 9;"), "no selection mode 9");
}

}  // namespace
}  // namespace zarvo::test
