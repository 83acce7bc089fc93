// The UI toolkit from a script, as a game builds its screens: a package added by path, a
// screen made from it and put on the stage, a button clicked, a list filled through its item
// renderer and clicked, a transition played, widgets' properties, held objects and typed views.
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "pack_ui_compiler.h"
#include "platform/toolkit/toolkit.h"
#include "ui/components/ui_classes.h"
#include "support/ui_package.h"

namespace zarvo::test {
namespace {

// Exercises whole screens from a script against one compiled package, the lobby below. The fixture
// installs the package file, ShowLobby adds it and puts its Lobby component on the stage as
// `view`, and each test then works on that view through script calls. Pointer input enters from
// C++ through Click, and results are read either as joined script text or from the C++ objects
// behind the handles. Many expected numbers follow from this layout: the button covers 100..220 by
// 100..140, and the list's rows are 30 high from y 100.
const char* kLobby = R"({
  "id": "lobby01", "name": "lobby",
  "images": [{"id": "img01", "name": "dot", "color": "#FF0000", "width": 8, "height": 8}],
  "components": [
    {"id": "row01", "name": "Row", "extension": "button", "width": 200, "height": 30,
     "children": [
       {"type": "graph", "name": "face", "width": 200, "height": 30, "fill": "#333333"},
       {"type": "text", "name": "title", "width": 200, "height": 30, "autoSize": "none"}
     ]},
    {"id": "btn01", "name": "GoButton", "extension": "button", "width": 120, "height": 40,
     "children": [
       {"type": "graph", "name": "face", "width": 120, "height": 40, "fill": "#3366CC"},
       {"type": "text", "name": "title", "width": 120, "height": 40, "autoSize": "none"}
     ]},
    {"id": "bar01", "name": "Bar", "extension": "progressBar", "width": 200, "height": 10, "max": 100,
     "children": [{"type": "graph", "name": "bar", "width": 200, "height": 10, "fill": "#00FF00"}]},
    {"id": "lob01", "name": "Lobby", "width": 800, "height": 600,
     "children": [
       {"type": "graph", "name": "bg", "width": 800, "height": 600, "fill": "#102030"},
       {"name": "btnGo", "src": "GoButton", "x": 100, "y": 100, "title": "Go"},
       {"type": "list", "name": "list", "x": 400, "y": 100, "width": 200, "height": 100, "scroll": true,
        "defaultItem": "Row"},
       {"type": "loader", "name": "pic", "url": "ui://lobby01img01", "width": 16, "height": 16, "fill": "scale"},
       {"type": "text", "name": "lbTitle", "x": 10, "y": 10, "text": "Lobby", "fontSize": 20, "color": "#FFFFFF"},
       {"name": "bar", "src": "Bar", "x": 10, "y": 500, "value": 30},
       {"type": "image", "name": "dot", "src": "dot", "x": 4, "y": 4}
     ],
     "transitions": [
       {"name": "t0", "keyframes": [
         {"target": "lbTitle", "time": 0, "alpha": 0, "y": 40},
         {"target": "lbTitle", "time": 0.5, "alpha": 1, "y": 10}
       ]}
     ]}
  ]
})";

// Press and release at one point with no frame between them. The coordinates are the stage's own,
// so they can be read off the layout above while the lobby stands at (0, 0).
void Click(float x, float y) {
  gui::Stage::Inst()->OnPointerDown(x, y);
  gui::Stage::Inst()->OnPointerUp(x, y);
}

// Installs the lobby package for each test and clears the packages afterwards. An ASSERT that
// fails in SetUp keeps the test body from running, so no test starts without its file. The script
// names `gui` and `eng` can be defined only after the base SetUp has made the environment.
class ToolkitBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    ASSERT_TRUE(zarvo::test::InstallUiPackage(kLobby, assets(), "ui/lobby.bytes"));
    env->Eval("var gui = host.gui, eng = host.eng;");
  }
  void TearDown() override {
    BindingTest::TearDown();
    // Packages are kept in static state, so without this a test would find the lobby already added
    // by the one before it. It comes after the base teardown, when the fixture's own cleanup is
    // done.
    gui::Package::Reset();
  }
  // The lobby on the stage at (0, 0), as `view`.
  void ShowLobby() {
    // The package has to be added first, since CreateObject finds it by name. `pkg` and `view` are
    // global variables, which is how the later Eval calls can use them.
    env->Eval(R"(
      var pkg = gui.Package.AddPackage('ui/lobby');
      var view = gui.Package.CreateObject('lobby', 'Lobby');
      gui.Stage.Inst.AddChild(view);
    )");
  }
};

TEST_F(ToolkitBindingTest, ScriptBuildsAScreenFromAPackageAndHandlesAClick) {
  ShowLobby();
  // The URL joins the package id lobby01 and the item id lob01. Items are listed with the image
  // first, then the components in source order, and last the atlas page the compiler added.
  EXPECT_EQ(Eval("[pkg.name, pkg.id, gui.Package.ItemUrl('lobby', 'Lobby'), pkg.itemNames.join()].join('|')"),
            "lobby|lobby01|ui://lobby01lob01|dot,Row,GoButton,Bar,Lobby,lobby_atlas0.png");
  // The seven children are those listed for Lobby in the JSON. A child's own parts, such as the
  // button's face and title, do not count.
  EXPECT_EQ(Eval("[view instanceof gui.Component, view.parent === gui.Stage.Inst, view.onStage, view.numChildren,"
                 " view.width, view.height].join()"),
            "true,true,true,7,800,600");
  // Children arrive as their own classes, and the casts agree.
  EXPECT_EQ(Eval("var btn = view.GetChild('btnGo');"
                 "[btn instanceof gui.Button, btn.asButton === btn, btn.asList, btn.title, btn.x, btn.y].join()"),
            "true,true,,Go,100,100");
  // A missing name and an index out of range both give null rather than an error.
  EXPECT_EQ(Eval("view.GetChild('nothing') === null && view.GetChildAt(99) === null"), "true");

  env->Eval(R"(
    var clicks = [];
    function onGo(ctx) { clicks.push(ctx.type + ':' + (ctx.sender === btn) + ':' + ctx.inputX); }
    btn.onClick(onGo);
    btn.onClick(onGo);  // the same function again: still one listener
  )");
  // The point (150, 120) lies within the button's 120 x 40 area at (100, 100). One entry in
  // `clicks` shows that the second registration of the same function added nothing.
  Click(150, 120);
  EXPECT_EQ(Eval("clicks.join()"), "onClick:true:150");
  Click(700, 500);  // elsewhere on the screen
  EXPECT_EQ(Eval("clicks.length"), "1");
  // Removal needs the same function object that was registered; a single call is enough even
  // though onClick was called twice with it.
  env->Eval("btn.offClick(onGo);");
  Click(150, 120);
  EXPECT_EQ(Eval("clicks.length"), "1");

  // A listener's error is logged; the click goes on to the next listener.
  env->Eval("var after = 0; btn.onClick(() => { throw new Error('bad listener'); }); btn.onClick(() => after++);");
  Click(150, 120);
  EXPECT_EQ(Eval("after"), "1");
  EXPECT_TRUE(Logged(eng::LogType::Exception, "bad listener"));

  // The view was the only child of the stage, so the stage is empty once it has left.
  env->Eval("view.RemoveFromParent();");
  EXPECT_EQ(gui::Stage::Inst()->numChildren(), 0u);
}

TEST_F(ToolkitBindingTest, ListIsFilledThroughItsRendererAndReportsItemClicks) {
  ShowLobby();
  // The renderer is set before the count, because setting itemCount creates the rows and runs the
  // renderer for each at once. The checks below read the titles without stepping a frame.
  env->Eval(R"(
    var list = view.GetChild('list').asList;
    list.renderItem = (i, item) => { item.asButton.title = 'row ' + i; item.data = {index: i}; };
    list.itemCount = 6;
    var picked = [];
    list.onClickItem(ctx => picked.push(ctx.data.asButton.title, ctx.data.data.index, list.selectedIndex));
  )");
  // The lobby view is the stage's first child. The same list is reached from C++ to show that the
  // script's changes landed in the real object.
  auto* list = dynamic_cast<gui::List*>(gui::Stage::Inst()->GetChildAtAs<gui::Component>(0)->GetChild("list"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->itemCount(), 6);
  EXPECT_EQ(list->GetChildAtAs<gui::Button>(5)->title(), "row 5");
  EXPECT_EQ(Eval("list.itemCount + ':' + list.GetChildAt(2).asButton.title"), "6:row 2");

  Click(450, 145);  // the second row (30..60 inside the list at y 100)
  // 145 - 100 = 45 falls into the row spanning 30 to 60, index 1. The selection is updated before
  // the listener runs, so selectedIndex already reads 1 there.
  EXPECT_EQ(Eval("picked.join()"), "row 1,1,1");

  // Row 5 spans 150 to 180 in the content and the list shows 100, so the least scrolling that
  // reveals it fully is 180 - 100 = 80. The content height is 6 * 30 = 180.
  env->Eval("list.ScrollToView(5);");
  EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 80);
  EXPECT_EQ(Eval("list.scrollPane.posY + ':' + list.scrollPane.contentHeight"), "80:180");

  // Items back to the pool keep what the renderer gave them; the longest pooled comes first.
  env->Eval("list.itemCount = 2; list.ReturnAllToPool(); list.AddPooledItem();");
  // Cutting the count from 6 to 2 takes rows off the end, so row 5 enters the pool ahead of the
  // others and is the first to come out. It still carries its old title, since AddPooledItem does
  // not call the renderer.
  EXPECT_EQ(Eval("list.itemCount + ':' + list.GetChildAt(0).asButton.title"), "1:row 5");
  // A renderer's error reaches the script that set itemCount.
  env->Eval("list.renderItem = () => { throw new Error('no rows today'); };");
  EXPECT_NE(Thrown("list.itemCount = 3").find("no rows today"), std::string::npos);
  // Null from the script becomes an empty function in C++, so no stale callback is left behind.
  env->Eval("list.renderItem = null;");
  EXPECT_FALSE(list->renderItem);
}

TEST_F(ToolkitBindingTest, TransitionPlaysToItsEndAndCallsBack) {
  ShowLobby();
  // The transition fades the title in while moving it from y 40 to y 10 over half a second. The
  // callback is the first argument of Play here.
  env->Eval(R"(
    var done = 0;
    var t0 = view.GetTransition('t0');
    var title = view.GetChild('lbTitle');
    t0.Play(() => done++);
  )");
  // The unknown transition 'none' gives null, which shows as the empty field between the two
  // commas. The duration, 0.5, is the time of the last keyframe.
  EXPECT_EQ(Eval("[t0.name, t0.playing, t0.totalDuration, view.GetTransition('none'), view.GetTransitionAt(0) === t0].join()"),
            "t0,true,0.5,,true");
  // Five frames fall short of half a second, so the title is still partly transparent and the
  // callback has not run.
  Step(5);
  EXPECT_EQ(Eval("done"), "0");
  EXPECT_EQ(Eval("title.alpha < 1"), "true");
  // At the end the title holds the last keyframe's values, alpha 1 and y 10.
  ASSERT_TRUE(StepUntil([&] { return Eval("done") == "1"; }, 120));
  EXPECT_EQ(Eval("[t0.playing, title.alpha, title.y].join()"), "false,1,10");
  // Stop without completing: no callback; played forever it stays playing.
  env->Eval("t0.Play(() => done++, 0); ");
  // A play count of 0 means endless repetition. After 60 frames the transition is still playing
  // and `done` keeps its 1 from the first run.
  Step(60);
  EXPECT_EQ(Eval("t0.playing + ':' + done"), "true:1");
  env->Eval("t0.Stop();");
  // Alpha reads 1 after the stop, as in the last keyframe, so the title is not left half faded
  // even though the callback did not run.
  EXPECT_EQ(Eval("t0.playing + ':' + done + ':' + title.alpha"), "false:1:1");
}

// One script and the text its last expression should give. An array result is compared as its
// elements joined with commas, so [3, 4] is written "3,4".
struct PropertyCase {
  const char* script;  // evaluated with the lobby shown
  const char* expected;
};

TEST_F(ToolkitBindingTest, WidgetPropertiesReadAndWriteThrough) {
  ShowLobby();
  // The order matters: the cases share one script environment, and later ones use variables and
  // state left by earlier ones, such as `o`, `tf`, `bar` and `g`. The child count goes from 7 to 8
  // when `g` is added, back to 7 when it is removed, and to 6 when the first child is destroyed.
  // The progress bar's inner graph is 200 wide when full, so 50 of 200 gives a width of 50.
  // Centering a 100 x 50 component on a 1136 x 640 stage gives (1136 - 100) / 2 = 518 and (640 -
  // 50) / 2 = 295.
  const PropertyCase cases[] = {
      {"var o = view.GetChild('dot'); o.SetXY(3, 4); o.SetSize(10, 12); [o.x, o.y, o.width, o.height]", "3,4,10,12"},
      {"o.x = 7; o.y = 8; o.width = 20; o.height = 22; [o.x, o.y, o.width, o.height]", "7,8,20,22"},
      {"o.visible = false; o.alpha = 0.5; o.touchable = false; o.drawOrder = 3; [o.visible, o.alpha, o.touchable, o.drawOrder]",
       "false,0.5,false,3"},
      {"o.SetScale(2, 3); o.scaleY = 4; [o.scaleX, o.scaleY]", "2,4"},
      {"o.name = 'spot'; o.data = 'text data'; [view.GetChild('spot') === o, o.data]", "true,text data"},
      {"o.data = {n: 1}; o.data.n + ':' + (o.data === o.data)", "1:true"},
      {"o.data = undefined; typeof o.data", "undefined"},
      {"o instanceof gui.Image && o.asImage === o", "true"},
      {"o.color = {r: 1, g: 0, b: 0, a: 1}; o.color.r + ',' + o.color.g", "1,0"},
      {"var tf = view.GetChild('lbTitle').asTextField; [tf.text, tf.fontSize]", "Lobby,20"},
      {"tf.text = 'Hello'; tf.fontSize = 30; tf.color = {r: 0, g: 1, b: 0, a: 1}; [tf.text, tf.fontSize, tf.color.g, tf.textFormat.size]",
       "Hello,30,1,30"},
      {"tf.textFormat = {size: 14, bold: true}; [tf.fontSize, tf.textFormat.bold, tf.textFormat.color.g]", "14,true,0"},
      {"tf.text = 'Hi {who}'; tf.SetVar('who', 'Ann'); tf.FlushVars(); tf.text", "Hi {who}"},
      {"tf.textWidth > 0 && tf.textHeight > 0", "true"},
      {"var ld = view.GetChild('pic').asLoader; [ld.url, ld.fill]", "ui://lobby01img01,1"},
      {"ld.color = {r: 0.5, g: 0.5, b: 0.5, a: 1}; ld.fill = 4; ld.url = ''; [ld.color.r, ld.fill, ld.url]", "0.5,4,"},
      {"var bar = view.GetChild('bar').asProgress; [bar.value, bar.max]", "30,100"},
      {"bar.max = 200; bar.value = 50; [bar.value, bar.max, bar.GetChild('bar').width]", "50,200,50"},
      {"var b = view.GetChild('btnGo').asButton; b.selected = true; b.mode = 1; b.title = 'Start'; [b.selected, b.mode, b.title, b.GetChild('title').text]",
       "true,1,Start,Start"},
      {"var g = new gui.Graph(); g.DrawRect(30, 20, 1, {r: 0, g: 0, b: 0, a: 1}, {r: 1, g: 1, b: 1, a: 1}); [g.width, g.height]",
       "30,20"},
      {"view.AddChildAt(g, 0); [view.GetChildAt(0) === g, view.GetChildIndex(g), view.numChildren]", "true,0,8"},
      {"view.SetChildIndex(g, 2); view.GetChildIndex(g)", "2"},
      {"view.RemoveChild(g) === g && g.parent === null && g.width", "30"},
      {"var gone = view.RemoveChildAt(0, true); view.numChildren", "6"},
      {"try { gone.x } catch (e) { e.message }", "gui.Graph: the object was destroyed or disposed"},
      {"var c = new gui.Component(); c.SetSize(100, 50); gui.Stage.Inst.AddChild(c); c.Center(); [c.x, c.y]", "518,295"},
      {"gui.Stage.Inst.width + 'x' + gui.Stage.Inst.height", "1136x640"},
  };
  // The script is added to the failure message, since every case reports from this same line.
  for (const auto& c : cases) EXPECT_EQ(Eval(c.script), c.expected) << c.script;
}

TEST_F(ToolkitBindingTest, AScriptKeepsWhatItHoldsAndATouchAfterDisposeRaises) {
  ShowLobby();
  // The image is taken out before the view is disposed, so it is no longer a child when the view
  // goes and is not disposed along with it.
  env->Eval("var dot = view.GetChild('dot'); view.RemoveChild(dot); view.Dispose();");
  // The root and the view let go of the image; the script's handle keeps it.
  gui::Stage::Inst()->RemoveChildren();
  // A forced collection makes the point: anything the script did not hold would be gone by now,
  // yet `dot` still answers, with no parent.
  env->CollectGarbage();
  EXPECT_EQ(Eval("dot.name + ':' + dot.parent"), "dot:null");
  EXPECT_NE(Thrown("view.numChildren").find("disposed"), std::string::npos);
  // Disposing is different from letting go. The script still holds the handle, but the next access
  // to it raises.
  env->Eval("dot.Dispose();");
  EXPECT_NE(Thrown("dot.x = 1").find("disposed"), std::string::npos);
  // A removed package: its handle raises instead of reaching it.
  env->Eval("gui.Package.RemovePackage('lobby');");
  EXPECT_NE(Thrown("pkg.name").find("removed"), std::string::npos);
  EXPECT_EQ(Eval("gui.Package.GetByName('lobby') === null && gui.Package.CreateObject('lobby', 'Lobby') === null"),
            "true");
}

// A class of the game's own, not bound (a generated screen class), reaches scripts as its
// deepest bound base with all of that base's members.
class OwnScreen : public gui::Component {};
// Placed inside an OwnScreen, so that the lookup is tested for an object returned by a getter as
// well as for one handed over as a global.
class OwnButton : public gui::Button {};

TEST_F(ToolkitBindingTest, AnUnboundSubclassIsSeenAsItsDeepestBoundBase) {
  auto screen = gui::New<OwnScreen>();
  auto button = gui::New<OwnButton>();
  button->set_name("b");
  screen->AddChild(button);
  // The pointer is passed as the base type gui::Object, so the class the script sees has to be
  // found from the object's run-time type. OwnScreen therefore arrives as a Component and not as a
  // bare Object.
  SetGlobal("screen", std::shared_ptr<gui::Object>(screen));
  EXPECT_EQ(Eval("[screen instanceof gui.Component, screen instanceof gui.Button, screen.numChildren].join()"),
            "true,false,1");
  // The child was never handed to the script directly. Its wrapper is made when GetChildAt returns
  // it, and it has Button's own members, such as `selected`.
  EXPECT_EQ(Eval("var b = screen.GetChildAt(0); [b instanceof gui.Button, b.name, b.selected].join()"), "true,b,false");
}

TEST_F(ToolkitBindingTest, HostClassesAreTheToolkitsClassesToo) {
  // The registration has to come before the lobby is created, because an object's class is chosen
  // when it is built. After it, the button, the list and the screen itself are all made as the
  // host's classes.
  Zarvo::RegisterUiClasses();
  ShowLobby();
  EXPECT_EQ(Eval("var b = view.GetChild('btnGo'); [b instanceof host.Zarvo.ZButton, b instanceof gui.Button, b.title].join()"),
            "true,true,Go");
  EXPECT_EQ(Eval("var l = view.GetChild('list'); [l instanceof host.Zarvo.ZList, l instanceof gui.List].join()"), "true,true");
  EXPECT_EQ(Eval("view instanceof host.Zarvo.ZComponent"), "true");
  // Reading the filter back gives the very object that was assigned, not a copy or a new wrapper.
  EXPECT_EQ(Eval("var f = new host.Zarvo.ZColorFilter(); f.AdjustBrightness(0.2); view.filter = f; view.filter === f"), "true");
}

TEST_F(ToolkitBindingTest, PopupMenuAndEventDispatchFromAScript) {
  // AddItem returns the new row as a button, so a script can keep it and act on it later. Show
  // puts the menu's content pane on the stage.
  env->Eval(R"(
    var menu = new gui.PopupMenu(), chosen = [];
    var item = menu.AddItem('Shop', () => chosen.push('shop'));
    menu.AddItem('Mail', () => chosen.push('mail'));
    menu.Show(10, 20);
  )");
  EXPECT_EQ(Eval("[menu.itemCount, item instanceof gui.Button, item.title, menu.contentPane.onStage, menu.list.itemCount].join()"),
            "2,true,Shop,true,2");
  // Dispatching the event stands in for a pointer click and runs the callback of that item alone;
  // 'mail' is not added to `chosen`.
  env->Eval("item.DispatchEvent('onClick');");
  EXPECT_EQ(Eval("chosen.join()"), "shop");
  // Hiding takes the pane off the stage but leaves the items in place, so they are cleared
  // separately.
  env->Eval("menu.Hide(); menu.ClearItems();");
  EXPECT_EQ(Eval("menu.contentPane.onStage + ':' + menu.itemCount"), "false:0");

  // Any event by name, with data; the same function is one listener.
  env->Eval(R"(
    var c = new gui.Component(), seen = [];
    function f(ctx) { seen.push(ctx.type, ctx.data); }
    c.AddEventListener('onChanged', f); c.AddEventListener('onChanged', f);
    c.DispatchEvent('onChanged', 42);
    c.RemoveEventListener('onChanged', f);
    c.DispatchEvent('onChanged', 43);
  )");
  // `seen` holds a single type and value pair: registering `f` twice still gave one call for 42,
  // and 43 came after its removal.
  EXPECT_EQ(Eval("seen.join() + ':' + c.hasEventListeners('onChanged')"), "onChanged,42:false");
}

}  // namespace
}  // namespace zarvo::test

namespace zarvo::test {
namespace {

// Uses the same fixture and lobby as the tests above. A popup is given to the stage with or
// without an object to open beside, and greying is checked on the C++ side, where its effect on
// the display object can be seen.
TEST_F(ToolkitBindingTest, PopupsOnTheStageAndGreyedObjectsFromAScript) {
  ShowLobby();
  env->Eval(R"(
    var root = gui.Stage.Inst, btn = view.GetChild('btnGo');
    var panel = new gui.Component(); panel.SetSize(200, 100);
    root.ShowPopup(panel, btn);
  )");
  // The popup opens directly below the button, aligned with its left edge: x is 100, and y is the
  // button's 100 plus its height of 40.
  EXPECT_EQ(Eval("[root.hasAnyPopup, panel.parent === root, panel.x, panel.y].join()"), "true,true,100,140");
  // The click lands outside the panel, which covers 100..300 by 140..240. Closing takes the panel
  // off the stage, but the script's handle keeps it, so it can be shown again below.
  Click(700, 500);  // outside the popup: it closes
  EXPECT_EQ(Eval("root.hasAnyPopup + ':' + panel.parent"), "false:null");
  env->Eval("root.ShowPopup(panel); root.HidePopup();");
  EXPECT_EQ(Eval("root.hasAnyPopup"), "false");
  env->Eval("btn.grayed = true;");
  // Fetched from the stage in C++, because the script shows the flag but not the filter that does
  // the greying.
  auto* button = gui::Stage::Inst()->GetChildAtAs<gui::Component>(0)->GetChild("btnGo");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->grayed());
  EXPECT_NE(button->displayObject()->filter(), nullptr);
  // Clearing the flag also takes the filter off the display object, so the button is drawn in its
  // own colours again.
  EXPECT_EQ(Eval("btn.grayed = false; btn.grayed"), "false");
  EXPECT_EQ(button->displayObject()->filter(), nullptr);
}

}  // namespace
}  // namespace zarvo::test
