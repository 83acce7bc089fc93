// Text inputs, sliders, scroll bars, combo boxes, windows, popup menus, virtual lists and the
// toolkit's settings from a script, with the enumerations' names.
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "platform/toolkit/toolkit.h"

namespace zarvo::test {
namespace {

// Drives the toolkit's widgets from scripts and compares what they report with expected strings,
// mostly by joining several properties into one line. SetUp defines the script global gui, and
// objects declared in one Eval are used by later ones in the same test. Input reaches the widgets
// through the C++ stage, as key and pointer calls, so handlers added by a script run as they would
// for a player. Wrong enumeration values and malformed arguments are expected to raise errors with
// exact messages.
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
  // The restriction is applied before the length limit: 'Ab1 cdefg' loses 'A' and the space,
  // leaving 'b1cdefg', which is then cut to six characters. Cutting first would have left only
  // 'b1cd'. The whole insertion counts as one change.
  EXPECT_EQ(Eval("[input.text, input.caretPosition, changes, input.hasFocus].join()"), "b1cdef,6,1,true");
  // The reported position is an offset into the pattern; 3 is the end of "[a-", where the closing
  // bracket was still expected.
  EXPECT_EQ(Thrown("input.restrict = '[a-';"), "restrict pattern \"[a-\" at 3: missing terminating ] for character class");
  // The second argument is a length, not an end: starting at 1 and taking 2 gives '1c' and an end
  // of 3. Password display does not alter what selectedText returns.
  env->Eval("input.SetSelection(1, 2); input.displayAsPassword = true;");
  EXPECT_EQ(Eval("[input.selectedText, input.selectionStart, input.selectionEnd, input.textField ? 1 : 0].join()"), "1c,1,3,0");
  gui::Stage::Inst()->OnKeyDown(13);  // Enter
  EXPECT_EQ(Eval("submits"), "1");
  // Submitting keeps the focus. The strict comparison also needs the stage to hand back the same
  // script object that was created above.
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
  // The value 'de' is second in values, so index 1 is selected and the title comes from the same
  // place in items. With wholeNumbers on, 41.6 is rounded to 42 rather than cut to 41.
  EXPECT_EQ(Eval("[combo.selectedIndex, combo.title, combo.popupDirection, slider.value].join()"), "1,Deutsch,1,42");
  EXPECT_EQ(Thrown("combo.popupDirection = 7;"), "no popup direction 7");
  // The window was never given a size; its width of 200 comes from the content pane.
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
  // The separator counts as an item, which makes three. Items are looked up by their caption.
  EXPECT_EQ(Eval("[menu.itemCount, menu.IsItemChecked('Music'), menu.GetItem('Copy').grayed, menu.shown].join()"),
            "3,true,true,true");
  // The settings a script may change.
  env->Eval("gui.Settings.touchDragSensitivity = 20; gui.Settings.bringWindowToFrontOnClick = false;");
  // Reading the C++ statics shows that the script's assignments reached the toolkit and did not
  // just create properties on a script object.
  EXPECT_FLOAT_EQ(gui::Settings::touchDragSensitivity, 20);
  EXPECT_FALSE(gui::Settings::bringWindowToFrontOnClick);
}

TEST_F(ToolkitWidgetsBindingTest, AVirtualListOfTenThousandRowsRendersWhatShows) {
  // itemCount is assigned last, so the size, the virtual mode and the renderer are already in
  // place when ten thousand rows are asked for.
  env->Eval(R"(
    var list = new gui.List(), rendered = [];
    list.SetSize(200, 100);
    gui.Stage.Inst.AddChild(list);
    list.MakeVirtual();
    list.itemUrl = (i) => '';
    list.renderItem = (i, item) => rendered.push(i);
    list.selectionMode = gui.SelectionMode.Multiple;
    list.itemCount = 10000;
  )");
  // No default item: nothing to make rows from, and no renderer call.
  EXPECT_EQ(Eval("[list.itemCount, list.numChildren, rendered.length, list.isVirtual].join()"), "10000,0,0,true");
  // None is 3 and Single is 0, so a zero selection mode does not mean that selection is off.
  EXPECT_EQ(Eval("[gui.SelectionMode.Single, gui.SelectionMode.None, gui.AutoSize.Shrink, gui.HAlign.Right].join()"),
            "0,3,3,2");
  EXPECT_EQ(Thrown("list.selectionMode = 9;"), "no selection mode 9");
}

TEST_F(ToolkitWidgetsBindingTest, MarkupXmlFillsHitAreasGesturesAndDrops) {
  env->Eval(R"(
    var runs = gui.Markup.ParseUbb('a[b]b[/b][url=javascript:x]c[/url]');
    var html = gui.Markup.HtmlToPlainText('<font color="#FF0000">x &amp; y</font><br>z');
    var doc = gui.Xml.Parse('<cfg lang="de"><item id="1">one</item><item id="2"/></cfg>');
  )");
  // The last run prints as plain 'c' with no '@': the javascript: target is dropped while the text
  // inside the tag is kept.
  EXPECT_EQ(Eval("runs.map(r => (r.bold ? 'b:' : '') + r.text + (r.link ? '@' + r.link : '')).join('|')"), "a|b:b|c");
  EXPECT_EQ(Eval("html"), "x & y\nz");
  // Elements() without a name returns the children unfiltered, and the second argument of
  // GetAttribute is the answer when the attribute is absent.
  EXPECT_EQ(Eval("[doc.name, doc.GetAttribute('lang'), doc.Elements('item').length, doc.Elements()[0].text,"
                 " doc.Elements('item')[1].GetAttribute('id'), doc.GetAttribute('none', '-')].join()"),
            "cfg,de,2,one,2,-");
  EXPECT_EQ(Thrown("gui.Xml.Parse('<a><b></a>')"), "XML: line 1: mismatched tag");
  // The image and gestures made here are checked near the end of the test; the box serves both the
  // hit tests and the drop, so its ellipse and position matter to the pointer coordinates used
  // later.
  env->Eval(R"(
    var img = new gui.Image();
    img.fillMode = gui.FillMode.Radial360;
    img.fillAmount = 1.5;
    var box = new gui.Component();
    box.SetSize(100, 100);
    box.SetPosition(0, 0);
    gui.Stage.Inst.AddChild(box);
    box.SetHitEllipse(0, 0, 100, 100);
    var pinch = new gui.PinchGesture(box), press = new gui.LongPressGesture(box);
    press.duration = 0.2;
    var dropped = [];
    box.AddEventListener('onDrop', (c) => dropped.push(c.data.id));
    box.draggable = true;
    box.SetDragBounds(0, 0, 500, 500);
  )");
  env->Eval("var red = {r: 1, g: 0, b: 0}, star = new gui.Graph(); star.DrawRegularPolygon(50, 40, 5, 1, red, red);");
  EXPECT_EQ(Eval("[star.width, star.height].join()"), "50,40");
  EXPECT_EQ(Thrown("star.DrawPolygon(10, 10, [0, 0, 1], 0, red, red)"), "a polygon needs three or more x, y pairs");
  env->Eval(R"(
    var tree = new gui.Tree(), folder = new gui.TreeNode(true);
    folder.text = 'maps';
    tree.rootNode.AddChild(folder);
    var leaf = new gui.TreeNode();
    leaf.text = 'moon';
    folder.AddChild(leaf);
    folder.expanded = true;
  )");
  // The leaf is two steps below the root node but reports level 1.
  EXPECT_EQ(Eval("[tree.rootNode.numChildren, folder.numChildren, leaf.level, leaf.parent === folder, folder.isFolder].join()"),
            "1,1,1,true,true");
  // The folder is the leaf's own parent, so accepting this call would close a loop in the tree.
  EXPECT_EQ(Thrown("leaf.AddChild(folder)"), "the node cannot go there");
  env->Eval("var clip = new gui.MovieClip(); clip.SetPlaySettings(0, -1, 2); clip.swing = true;");
  // A clip without frames still reports that it is playing, and has not ended.
  EXPECT_EQ(Eval("[clip.frameCount, clip.playing, clip.swing, clip.ended].join()"), "0,true,true,false");
  // The fill amount of 1.5 is clamped to 1. toFixed(1) keeps the comparison independent of how 0.2
  // is stored.
  EXPECT_EQ(Eval("[img.fillMode, img.fillAmount, pinch.scale, press.duration.toFixed(1), box.draggable].join()"),
            "5,1,1,0.2,true");
  EXPECT_EQ(Eval("gui.Stage.Inst.HitTest(50, 50) !== null"), "true");
  // The ellipse has its centre at 50,50 and radii of 50, so 3,3 gives 0.94² + 0.94², about 1.77,
  // which is over 1 although the point is inside the box's rectangle.
  EXPECT_EQ(Eval("gui.Stage.Inst.HitTest(3, 3) === null"), "true");  // outside the ellipse
  // Three numbers make one and a half points, so the list is refused.
  EXPECT_EQ(Thrown("box.SetHitPolygon([0, 0, 1])"), "a polygon needs three or more x, y pairs");
  // A drag agent started in a press carries a script object to the drop target.
  env->Eval("box.draggable = false; box.AddEventListener('onTouchBegin', () => gui.DragDrop.StartDrag(box, '', {id: 7}));");
  // The press runs the onTouchBegin handler, which calls StartDrag while the pointer is down;
  // draggable was switched off first, so the box is not dragged itself.
  gui::Stage::Inst()->OnPointerDown(50, 50);
  EXPECT_EQ(Eval("gui.DragDrop.dragging"), "true");
  // The point 60,60 is still inside the ellipse, so the release finds the box as its drop target
  // and onDrop receives the {id: 7} object as its data.
  gui::Stage::Inst()->OnPointerMove(60, 60);
  gui::Stage::Inst()->OnPointerUp(60, 60);
  EXPECT_EQ(Eval("dropped.join() + ':' + gui.DragDrop.dragging"), "7:false");
}

}  // namespace
}  // namespace zarvo::test
