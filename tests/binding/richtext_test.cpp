// The rich text field from a script: its text, layout triggers, links and hooks.
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "platform/toolkit/stage.h"
#include "ui/components/ui_classes.h"
#include "ui/richtext/rich_text_class.h"
#include "ui/richtext/z_rich_text_field.h"

namespace zarvo::test {

// Fixture for the rich text field. It registers the UI classes and the rich text class, then sets
// the static LinkAction hook, so that a link of any field in a test appends "type,params" to the
// script global got. Tests trigger links by pointer, by index or directly, and read got back.
class RichTextBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    Zarvo::RegisterUiClasses();
    Zarvo::RegisterRichTextClass();
    env->Eval("var RT = host.Zarvo.ZRichTextField; var got = [];"
              "RT.LinkAction = (type, params) => got.push(type + ',' + params);");
  }
};

TEST_F(RichTextBindingTest, AScriptReceivesTheActionOfAClickedLink) {
  auto field = gui::New<Zarvo::ZRichTextField>();
  field->set_text("shop <a type='shop' params='7'>here</a>");
  gui::Stage::Inst()->AddChild(field);
  Step(2);
  // The plain text "shop " is the first item and the link the second, so index 1 is the one to
  // press.
  ASSERT_EQ(field->items().size(), 2u);
  const auto* view = field->items()[1]->getView();
  // The middle of the link's view is taken to stage coordinates, then multiplied by the content
  // scale before it goes to the pointer calls. Without the factor the press would miss on a scaled
  // stage.
  const gui::Vec2 p = view->LocalToGlobal({view->width() / 2, view->height() / 2});
  const float s = gui::Stage::Inst()->contentScale();
  gui::Stage::Inst()->OnPointerDown(p.x * s, p.y * s);
  gui::Stage::Inst()->OnPointerUp(p.x * s, p.y * s);
  EXPECT_EQ(Eval("got.join('|')"), "shop,7");
}

TEST_F(RichTextBindingTest, AScriptAssignsTextAndExecutesLinks) {
  // No frame is stepped in this test; ensureSizeCorrect lays the text out at once, so the links
  // exist when executeLink asks for them.
  env->Eval("var f = new RT(); f.text = \"<a type='a'>1</a><a type='b' params='x'>2</a>\";"
            "f.ensureSizeCorrect();");
  EXPECT_EQ(Eval("f.text"), "<a type='a'>1</a><a type='b' params='x'>2</a>");
  // Index 1 gives "b,x". With no argument the first link is taken, whose missing params arrive as
  // null: "a,null". Index 7 is past the end and adds nothing.
  env->Eval("f.executeLink(1); f.executeLink(); f.executeLink(7);");
  EXPECT_EQ(Eval("got.join('|')"), "b,x|a,null");
  env->Eval("f.dispatchLink('c', 'y'); f.dispatchLink('d', null); f.dispatchLink('', 'z');");
  EXPECT_EQ(Eval("got.join('|')"), "b,x|a,null|c,y|d,null");
  EXPECT_EQ(Eval("f.textWidth > 0 && f.textHeight > 0"), "true");
}

TEST_F(RichTextBindingTest, RichTextResizeGetsTheFieldAndNull) {
  // Assigning the text and calling setChange before one ensureSizeCorrect leads to a single hook
  // call, so sizes has one entry.
  env->Eval("var f = new RT(); var sizes = [];"
            "RT.RichTextResize = (field, none) => sizes.push((field === f) + ':' + none);"
            "f.text = 'abc'; f.setChange(); f.ensureSizeCorrect();");
  EXPECT_EQ(Eval("sizes.join('|')"), "true:null");
  EXPECT_EQ(Eval("typeof RT.RichTextResize"), "function");
  env->Eval("RT.RichTextResize = null; f.setChange(); f.ensureSizeCorrect();");
  EXPECT_EQ(Eval("sizes.length"), "1");
  // Null from the script empties the native function itself, so no call into script is attempted
  // at the next layout.
  EXPECT_FALSE(Zarvo::ZRichTextField::RichTextResize);
}

TEST_F(RichTextBindingTest, NullArgumentsNeverCrash) {
  env->Eval("var f = new RT(); f.text = null;");
  EXPECT_EQ(Eval("f.text"), "");
  EXPECT_EQ(Thrown("f.dispatchLink(null, null)"), "no exception");
  EXPECT_EQ(Thrown("f.dispatchLink(undefined)"), "no exception");
  // Thrown gives "no exception" when the code ran through, so this line demands a script exception
  // for the null buffer.
  EXPECT_NE(Thrown("f.Setup_BeforeAdd(null, 0)"), "no exception");
  EXPECT_EQ(Eval("got.length"), "0");
}

}  // namespace zarvo::test

namespace zarvo::test {

TEST_F(RichTextBindingTest, TipAndEmoteHooksGetTheItemsComponents) {
  env->Eval("var tips = [], emotes = [];"
            "RT.LinkSetTip = (c, tip) => tips.push((c instanceof host.Zarvo.ZComponent) + ':' + tip);"
            "RT.LinkAnimActionPlay = (c, name) => emotes.push('play ' + name + ' ' + (c instanceof host.Zarvo.ZComponent));"
            "RT.LinkAnimActionHide = (c, name) => emotes.push('hide ' + name);"
            "var f = new RT(); f.text = \"<a type='shop' params='7'>A</a><a>B</a><face>smile</face>\";"
            "f.ensureSizeCorrect();");
  // The entries are joined by the same bar that separates type and params, so this is two tips:
  // "true:shop|7" for the first link and "true:" for the one without attributes.
  EXPECT_EQ(Eval("tips.join('|')"), "true:shop|7|true:");
  EXPECT_EQ(Eval("emotes.join('|')"), "play smile true");
  env->Eval("f.text = 'plain'; f.ensureSizeCorrect();");
  // The first two entries are skipped. Replacing the text calls the tip hook with null for both
  // old links and hides the emote, so a script can undo what it attached to the components.
  EXPECT_EQ(Eval("tips.slice(2).join('|')"), "true:null|true:null");
  EXPECT_EQ(Eval("emotes.join('|')"), "play smile true|hide smile");
  EXPECT_EQ(Eval("f instanceof host.Zarvo.ZTextField"), "true");
}

TEST_F(RichTextBindingTest, AScriptErrorInAHookReachesTheLogAndTheFieldGoesOn) {
  auto field = gui::New<Zarvo::ZRichTextField>();
  gui::Stage::Inst()->AddChild(field);
  env->Eval("RT.RichTextResize = () => { throw new Error('resize broke'); };");
  field->set_text("x");
  Step(2);  // the layout runs in the frame; the hook's error goes to the log
  EXPECT_TRUE(Logged(eng::LogType::Exception, "resize broke"));
  // The hook is static and would throw again at the next layout, so it is removed before the field
  // is shown to work with new text.
  env->Eval("RT.RichTextResize = null;");
  field->set_text("y <a type='t'>z</a>");
  Step(1);
  EXPECT_EQ(field->items().size(), 2u);
}

}  // namespace zarvo::test
