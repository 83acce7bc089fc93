// Text markup, links, fonts, emoji and inline images from a script.
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "platform/toolkit/toolkit.h"

namespace zarvo::test {
namespace {

// Runs short scripts against the toolkit's text classes and checks the outcome from both sides,
// through script expressions and through the C++ objects and statics behind them. SetUp puts the
// script global gui in place, which the scripts of both tests rely on. Globals made by one Eval
// stay visible to the later ones, so each test builds its state step by step. Fonts, emoji and the
// image loader are toolkit-wide rather than owned by a text object.
class ToolkitTextBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    env->Eval("var gui = host.gui;");
  }
};

TEST_F(ToolkitTextBindingTest, AScriptEnablesMarkupAndHearsLinkClicks) {
  env->Eval(R"(
    var t = new gui.Text(), targets = [];
    gui.Stage.Inst.AddChild(t);
    t.markup = gui.TextMarkup.Ubb;
    t.text = 'go [url=event:shop]shop[/url]';
    t.onClickLink((c) => targets.push(c.data));
  )");
  EXPECT_EQ(Eval("[t.markup === gui.TextMarkup.Ubb, t.ubbEnabled, t.htmlEnabled, t.touchable].join()"),
            "true,true,false,true");
  EXPECT_EQ(Eval("t.linkTargets.join()"), "event:shop");
  // AddChild has just appended the script's text, so the last child of the stage is that object.
  auto* text = gui::Stage::Inst()->GetChildAt(gui::Stage::Inst()->numChildren() - 1);
  auto* field = static_cast<gui::Text*>(text)->textField();
  const auto& area = field->richLayout()->links.at(0).area;
  auto* stage = gui::Stage::Inst();
  // The link's area is relative to the text, so the text's own position is added to reach the
  // middle of the link on the stage.
  const float x = text->x() + area.x + area.width / 2, y = text->y() + area.y + area.height / 2;
  stage->OnPointerDown(x, y);
  stage->OnPointerUp(x, y);
  EXPECT_EQ(Eval("targets.join()"), "event:shop");
  EXPECT_EQ(Thrown("t.markup = 5;"), "no text markup 5");
  env->Eval("t.htmlEnabled = true; t.text = '<b>x</b>';");
  // Switching htmlEnabled on moves markup to 2, the value a new RichText starts with, and the new
  // text drops the old link target.
  EXPECT_EQ(Eval("[t.markup, t.linkTargets.length, new gui.RichText().markup].join()"), "2,0,2");
}

TEST_F(ToolkitTextBindingTest, FontsEmojiAndImageLoadersFromAScript) {
  const std::string missing = (data() / "none.ttf").string();
  const std::string thrown = Thrown("gui.Fonts.Register('title', '" + missing + "');");
  EXPECT_NE(thrown.find("font title: no file " + missing), std::string::npos) << thrown;
  env->Eval("gui.Fonts.Register('latin', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf');");
  EXPECT_EQ(Eval("[gui.Fonts.IsRegistered('latin'), gui.Fonts.names.join()].join()"), "true,latin");
  env->Eval("gui.Settings.defaultFont = 'latin';");
  EXPECT_EQ(gui::Settings::defaultFont, "latin");

  EXPECT_NE(Thrown("gui.Emoji.Add('', 'ui://e/x');").find("empty"), std::string::npos);
  env->Eval(R"(
    var asked = [];
    gui.Emoji.Add(':ok:', 'pics/ok.png');
    gui.InlineImages.SetLoader((url) => { asked.push(url); return null; });
    var e = new gui.Text();
    e.emojiEnabled = true;
    e.text = 'fine :ok:';
  )");
  // join() writes null and undefined as nothing, so the unknown ':no:' shows as the gap between
  // two commas.
  EXPECT_EQ(Eval("[gui.Emoji.count, gui.Emoji.Get(':ok:'), gui.Emoji.Get(':no:'), e.emojiEnabled].join()"),
            "1,pics/ok.png,,true");
  EXPECT_EQ(Eval("asked.join()"), "pics/ok.png");
  // The loader is a script closure held in toolkit-wide state, so it is released here along with
  // the emoji table.
  env->Eval("gui.InlineImages.SetLoader(null); gui.Emoji.Clear();");
  EXPECT_EQ(gui::InlineImages::loader(), nullptr);
  EXPECT_EQ(gui::Emoji::count(), 0u);
}

}  // namespace
}  // namespace zarvo::test
