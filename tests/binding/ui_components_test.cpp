// The host's UI classes from a script: every bound member, null arguments and disposed objects.
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "platform/toolkit/toolkit.h"
#include "ui/components/ui_classes.h"
#include "ui/components/z_component.h"
#include "ui/components/z_event_context.h"
#include "ui/components/z_loader.h"

namespace zarvo::test {

// Checks the host's own UI classes as scripts see them, including null arguments and use after
// disposal. SetUp must register the classes before the script global Z is read from host.Zarvo.
// Several tests cross the language border: a script object is fetched from the global object and
// converted to the C++ object behind it, or a C++ object is published as a script global. Thrown
// returns the text "no exception" when a script runs through, so comparing against that text tells
// whether an error was raised.
class UiComponentsBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    Zarvo::RegisterUiClasses();
    env->Eval("var Z = host.Zarvo;");
  }
};

TEST_F(UiComponentsBindingTest, ColorUtilsConvertsBothWays) {
  // Channels run from 0 to 1, so 0x33 is 51 / 255 = 0.2. Rounding after scaling back absorbs the
  // float error, and a colour written without alpha is opaque.
  EXPECT_EQ(Eval("var c = Z.ColorUtils.GetColor('#336699'); [c.r * 255, c.g * 255, c.b * 255, c.a].map(Math.round).join()"),
            "51,102,153,1");
  EXPECT_EQ(Eval("Z.ColorUtils.GetColorHtml({r: 0.2, g: 0.4, b: 0.6, a: 1})"), "#336699");
  EXPECT_EQ(Eval("Z.ColorUtils.GetColorHtml(Z.ColorUtils.GetColor(''))"), "#FFFFFF");
  // Null yields opaque white: four channels of 1 add up to 4.
  EXPECT_EQ(Eval("var n = Z.ColorUtils.GetColor(null); n.r + n.g + n.b + n.a"), "4");
  // A colour name is not understood and yields zero in the channels, alpha included, unlike the
  // white that null gives.
  EXPECT_EQ(Eval("var z = Z.ColorUtils.GetColor('teal'); z.r + z.g + z.b + z.a"), "0");
  EXPECT_EQ(Eval("typeof new Z.ColorUtils()"), "object");
  EXPECT_NE(Thrown("Z.ColorUtils.GetColorHtml(null)"), "no exception");
}

TEST_F(UiComponentsBindingTest, LoaderTintAndItsHookFromAScript) {
  env->Eval("var l = new Z.ZLoader();");
  EXPECT_EQ(Eval("l.yColor"), "#ffffff");
  env->Eval("l.yColor = '#ff0000';");
  EXPECT_EQ(Eval("l.yColor"), "#ff0000");
  // Null is accepted here and puts the tint back to white instead of raising an error.
  env->Eval("l.yColor = null;");
  EXPECT_EQ(Eval("l.yColor"), "#ffffff");

  // LoadAction is a static shared by the loaders, not a property of l, so it is set back to null
  // further down.
  env->Eval("var seen = []; Z.ZLoader.LoadAction = (loader) => seen.push(loader === l, loader.yColor);");
  EXPECT_EQ(Eval("typeof Z.ZLoader.LoadAction"), "function");
  ASSERT_TRUE(Zarvo::ZLoader::LoadAction);
  // The hook as the loader calls it after showing an image.
  std::shared_ptr<Zarvo::ZLoader> loader;
  // A var at the top level of a script becomes a property of the global object, which is how the
  // C++ code below can find it by name.
  env->Eval("var held = l;");
  {
    // V8 needs the isolate entered, a handle scope open and the context entered before values can
    // be read. The shared pointer is declared outside the block, so it outlives these scopes.
    v8::Isolate::Scope is(env->isolate());
    v8::HandleScope hs(env->isolate());
    v8::Context::Scope cs(env->context());
    auto value = env->context()->Global()->Get(env->context(), jsb::Str(env->isolate(), "held")).ToLocalChecked();
    loader = jsb::Conv<std::shared_ptr<Zarvo::ZLoader>>::From(env.get(), value);
  }
  ASSERT_NE(loader, nullptr);
  Zarvo::ZLoader::LoadAction(loader);
  // The strict comparison proves that converting to C++ and back yields the same script object,
  // not a second wrapper.
  EXPECT_EQ(Eval("seen.join()"), "true,#ffffff");
  env->Eval("Z.ZLoader.LoadAction = null;");
  // Assigning null from the script empties the C++ callable, so code that tests it before calling
  // sees no hook.
  EXPECT_FALSE(Zarvo::ZLoader::LoadAction);

  env->Eval("l.Dispose();");
  // The script variable still exists after Dispose, but using the object behind it raises an
  // error.
  EXPECT_NE(Thrown("l.yColor = '#00ff00'"), "no exception");
}

TEST_F(UiComponentsBindingTest, TextObjectMembersFromAScript) {
  env->Eval("var t = new Z.ZTextField();");
  EXPECT_EQ(Eval("t.yColor"), "#000000");
  env->Eval("t.yColor = '#00ff00';");
  EXPECT_EQ(Eval("t.yColor + ':' + t.color.g"), "#00ff00:1");
  // For a text, null means black, whereas the loader's tint falls back to white. Green therefore
  // drops from 1 to 0 and alpha stays 1.
  env->Eval("t.yColor = null;");
  EXPECT_EQ(Eval("t.color.g + ',' + t.color.a"), "0,1");  // black
  EXPECT_EQ(Eval("t.yColor"), "#000000");                 // derived again from the colour
  env->Eval("t.fontSize = 30; t.font = 'default'; t.color = {r: 1, g: 0.5, b: 0, a: 1};");
  EXPECT_EQ(Eval("t.fontSize + ':' + t.font + ':' + t.color.g"), "30:default:0.5");
  // Only yColor takes null as a reset; color needs an actual colour object.
  EXPECT_NE(Thrown("t.color = null"), "no exception");
}

TEST_F(UiComponentsBindingTest, ViewRectFromAScript) {
  env->Eval("var c = new Z.ZComponent(); c.SetViewRect(0, 0, 100, 50); var hold = c;");
  std::shared_ptr<Zarvo::ZComponent> component;
  {
    v8::Isolate::Scope is(env->isolate());
    v8::HandleScope hs(env->isolate());
    v8::Context::Scope cs(env->context());
    auto value = env->context()->Global()->Get(env->context(), jsb::Str(env->isolate(), "hold")).ToLocalChecked();
    component = jsb::Conv<std::shared_ptr<Zarvo::ZComponent>>::From(env.get(), value);
  }
  ASSERT_NE(component, nullptr);
  ASSERT_NE(component->_rectMask, nullptr);
  // The component is clipped by the display object of _rectMask, so both the rectangle and the
  // mask link must be in place.
  EXPECT_EQ(component->mask(), component->_rectMask->displayObject());
  EXPECT_FLOAT_EQ(component->_rectMask->width(), 100);
  env->Eval("c.RemoveViewRect();");
  // The pointer fetched earlier refers to the object that the script has just changed, so no
  // second lookup is needed.
  EXPECT_EQ(component->mask(), nullptr);
}

TEST_F(UiComponentsBindingTest, ListsTreesButtonsImagesAndMenusFromAScript) {
  env->Eval("var list = new Z.ZList(), tree = new Z.ZTree(), b = new Z.ZButton(), i = new Z.ZImage();"
            "var m = new Z.ZPopMenu();");
  // The toolkit's byte buffer is required: null raises instead of reaching the set-up.
  EXPECT_NE(Thrown("list.Setup_BeforeAdd(null, 0)"), "no exception");
  EXPECT_NE(Thrown("tree.Setup_BeforeAdd(undefined, 0)"), "no exception");
  // Neither object was built from a package resource, and the call must still go through without
  // an error.
  EXPECT_EQ(Thrown("b.ConstructFromResource(); i.ConstructFromResource()"), "no exception");
  env->Eval("b.icon = 'ui://pkg/icon';");
  EXPECT_EQ(Eval("b.icon"), "ui://pkg/icon");
  // The icon cannot read back as null: clearing it gives an empty string.
  env->Eval("b.icon = null;");
  EXPECT_EQ(Eval("b.icon"), "");
  EXPECT_EQ(Eval("typeof m"), "object");
  EXPECT_EQ(Eval("list.id !== tree.id && b.id.length > 0"), "true");
}

TEST_F(UiComponentsBindingTest, ColorFilterFromAScript) {
  // AdjustTint takes its channels as 0 to 255, so 255, 0, 0 matches the toolkit colour 1, 0, 0
  // used for the reference below.
  env->Eval("var f = new Z.ZColorFilter(); f.AdjustTint(255, 0, 0, 0.5);");
  gui::ColorFilter reference;
  reference.Tint(gui::Color{1, 0, 0, 0}, 0.5f);
  SetGlobal("ref", std::vector<float>(reference.matrix().begin(), reference.matrix().end()));
  // The toolkit's own filter supplies the expected matrix, and the tolerance allows for float
  // rounding.
  EXPECT_EQ(Eval("f.matrix.length === 20 && f.matrix.every((v, k) => Math.abs(v - ref[k]) < 1e-6)"), "true");
  // Comparing with the identity matrix shows that the tint really changed something.
  EXPECT_EQ(Eval("f.matrix.every((v, k) => v === [1,0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,1,0][k])"), "false");
  env->Eval("var id = [1,0,0,0,0, 0,1,0,0,0, 0,0,1,0,0, 0,0,0,1,0]; id[0] = 0.25; f.SetMatrix(id);");
  EXPECT_EQ(Eval("f.matrix[0]"), "0.25");
  env->Eval("f.SetMatrix([1, 2, 3]); f.SetMatrix(null);");  // refused: the matrix stays
  EXPECT_EQ(Eval("f.matrix[0] + ':' + f.matrix.length"), "0.25:20");
  env->Eval("f.AdjustColor(0.1, 0, 0, 0);");
  // Entry 4 closes the first row of five and was 0 in the matrix set above, so another value shows
  // that AdjustColor took effect.
  EXPECT_NE(Eval("f.matrix[4]"), "0");
}

TEST_F(UiComponentsBindingTest, EventContextFromAScript) {
  env->Eval("var e = new Z.ZEventContext();");
  // A context that was never dispatched has no source, which join() prints as nothing before the
  // first comma.
  EXPECT_EQ(Eval("[e.source, e.keyCode, e.ctrlKey, e.altKey, e.shiftKey, e.isDoubleClick].join()"),
            ",0,false,false,false,false");
  // A context while it is dispatched: the script sees the source and the keys.
  auto component = gui::New<Zarvo::ZComponent>();
  SetGlobal("target", component);
  std::string seen;
  component->AddEventListener("probe", [&](gui::EventContext* context) {
    // The downcast relies on the dispatched context being a ZEventContext. The script reads it
    // inside the handler, while the dispatch is still running, and only the resulting string is
    // kept.
    SetGlobal("ctx", static_cast<Zarvo::ZEventContext*>(context));
    seen = Eval("(ctx.source === target) + ':' + ctx.keyCode + ':' + ctx.shiftKey + ':' + ctx.isDoubleClick");
  });
  gui::InputEvent input;
  input.keyCode = 32;
  input.shift = true;
  // The handler runs before DispatchEvent returns, so seen is filled by the next line.
  component->DispatchEvent("probe", {}, &input);
  EXPECT_EQ(seen, "true:32:true:false");
}

}  // namespace zarvo::test
