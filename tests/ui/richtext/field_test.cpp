// The rich text field with the real toolkit and a real font: line breaking, the layout's
// measures and alignment, links (clicks on a rendered stage, tips, hover), emotes, the deferred
// layout and the reuse of items and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "ui/components/ui_classes.h"
#include "ui/components/z_component.h"
#include "ui/components/z_text_support.h"
#include "ui/richtext/rich_text_class.h"
#include "ui/richtext/z_rich_text_field.h"

namespace Zarvo {
namespace {

using zarvo::test::EngineTest;

// Used by Field and by the measuring helpers alike; expected widths are only right while both use
// the same size.
constexpr int kSize = 20;

class RichTextFieldTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterUiClasses();
    RegisterRichTextClass();
  }

  // Makes a field in the test format. The size is set only if one of the two is given, so 0 and 0
  // leave the field at the size it was created with.
  std::shared_ptr<ZRichTextField> Field(gui::AutoSize mode, float w = 0, float h = 0) {
    auto field = gui::New<ZRichTextField>();
    auto format = field->textFormat();
    format.size = kSize;
    field->set_textFormat(format);
    field->set_autoSize(mode);
    if (w > 0 || h > 0) field->SetSize(w, h);
    return field;
  }

  // The width the layout counts for `text` drawn alone in the default test format.
  static float Measure(const std::string& text, int size = kSize) {
    // Measures with a plain toolkit text field, independently of the layout under test, and takes
    // off the 4 of its gutters, as a record's width does.
    gui::TextField probe;
    gui::TextFormat format;
    format.size = size;
    probe.set_textFormat(format);
    probe.set_text(text);
    return probe.textWidth() - 4;
  }
  static float LineHeight() {
    gui::TextField probe;
    gui::TextFormat format;
    format.size = kSize;
    probe.set_textFormat(format);
    probe.set_text("a");
    return probe.textHeight() - 4;
  }

  // An item may hold several records, one per character in character mode, so their texts are
  // joined.
  static std::string TextOf(const GRichTextFieldItemBase& item) {
    std::string out;
    for (auto& info : item.infos()) out += info->txt;
    return out;
  }
  static float X(const GRichTextFieldItemBase& item) { return item.getView()->x(); }
  static float Y(const GRichTextFieldItemBase& item) { return item.getView()->y(); }
};

TEST_F(RichTextFieldTest, TheFactoryMakesTouchableRichTextFields) {
  auto made = std::dynamic_pointer_cast<ZRichTextField>(
      gui::ObjectFactory::NewObject(gui::ObjectKind::RichText));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->touchable()) << "unlike a ZTextField";
  EXPECT_TRUE(made->container()->touchable());
  // An opaque container would take the clicks between the items, which are meant to reach the
  // objects below.
  EXPECT_FALSE(made->container()->opaque()) << "only its items catch touches";
  EXPECT_EQ(made->displayObject().get(), made->container());
  EXPECT_TRUE(made->widthAutoSize());
  EXPECT_TRUE(made->heightAutoSize());
  made->set_autoSize(gui::AutoSize::Height);
  EXPECT_FALSE(made->widthAutoSize());
  EXPECT_TRUE(made->heightAutoSize());
  made->set_autoSize(gui::AutoSize::None);
  EXPECT_FALSE(made->heightAutoSize());
}

TEST_F(RichTextFieldTest, TemplateVariablesAreSubstitutedBeforeReading) {
  auto field = Field(gui::AutoSize::Both);
  // The value contains markup on purpose: variables are put in before the text is read, so "Ann"
  // becomes a span and the field shows three items, "hi ", "Ann" and "!".
  field->SetVar("who", "<font color='#FF0000'>Ann</font>");
  field->set_text("hi {who}!");
  EXPECT_EQ(field->parseTxt(), "hi <font color='#FF0000'>Ann</font>!");
  field->ensureSizeCorrect();
  ASSERT_EQ(field->items().size(), 3u);
  EXPECT_EQ(TextOf(*field->items()[1]), "Ann");
  // Without variables the braces are ordinary text again.
  field->set_templateVars(std::nullopt);
  EXPECT_EQ(field->parseTxt(), "hi {who}!");
}

TEST_F(RichTextFieldTest, EmptyTextHasNoItemsInEachAutoSizeMode) {
  // The same 120 × 40 is given in all three modes; with no text, an auto-sized axis drops to 0 and
  // the others keep their size.
  auto both = Field(gui::AutoSize::Both, 120, 40);
  both->set_text("");
  both->ensureSizeCorrect();
  EXPECT_TRUE(both->items().empty());
  EXPECT_EQ(both->rawWidth(), 0);
  EXPECT_EQ(both->rawHeight(), 0);
  EXPECT_EQ(both->lineNum(), 0);

  auto height = Field(gui::AutoSize::Height, 120, 40);
  height->set_text("");
  height->ensureSizeCorrect();
  EXPECT_EQ(height->rawWidth(), 120);
  EXPECT_EQ(height->rawHeight(), 0);

  auto fixed = Field(gui::AutoSize::None, 120, 40);
  fixed->set_text("");
  fixed->ensureSizeCorrect();
  EXPECT_EQ(fixed->rawWidth(), 120);
  EXPECT_EQ(fixed->rawHeight(), 40);
  EXPECT_TRUE(fixed->items().empty());
}

TEST_F(RichTextFieldTest, EmptyLinesTakeNoHeight) {
  auto field = Field(gui::AutoSize::Both);
  field->set_text("a\n\nb");
  field->ensureSizeCorrect();
  ASSERT_EQ(field->items().size(), 2u);
  EXPECT_EQ(field->lineNum(), 3);
  EXPECT_EQ(field->lineInfos().count(2), 0u);
  const auto& a = *field->items()[0];
  const auto& b = *field->items()[1];
  const float spacing = static_cast<float>(field->textFormat().lineSpacing);
  EXPECT_EQ(Y(a), 0);
  EXPECT_FLOAT_EQ(Y(b), a.height() + spacing) << "b sits directly under a";
  // One spacing is counted per line that has items, so there is one below b as well, and none for
  // the empty line.
  EXPECT_FLOAT_EQ(field->rawHeight(), a.height() + b.height() + 2 * spacing);
}

TEST_F(RichTextFieldTest, LeadingBreakLeavesLineOneEmptyAndUnshifted) {
  auto field = Field(gui::AutoSize::Both);
  field->set_text("<br>a<face>smile</face>");
  field->ensureSizeCorrect();
  ASSERT_EQ(field->items().size(), 2u);
  EXPECT_EQ(field->lineInfos().count(1), 0u);
  const auto& line2 = *field->lineInfos().at(2);
  EXPECT_EQ(line2.initY, 0) << "the first line with items starts at the start y";
  EXPECT_EQ(line2.offsetY, 0) << "only line 1 is shifted";
  const auto& text = *field->items()[0];
  // The emote is 30 high. A text 24 high would stand at (30 - 24) / 2 = 3, with the emote at the
  // line's top.
  EXPECT_FLOAT_EQ(Y(text), (30 - text.height()) * 0.5f) << "centred on the emote";
  EXPECT_EQ(Y(*field->items()[1]), 0);
}

TEST_F(RichTextFieldTest, WrapsAtOneHundredBetweenAnyTwoCharacters) {
  // The field is only 50 wide, yet the lines are expected to break at 100: a narrower field does
  // not lower the wrap width below that.
  auto field = Field(gui::AutoSize::Height, 50);
  const std::string text(24, 'a');
  field->set_text(text);
  field->ensureSizeCorrect();
  // The expected lines, from the measured width of one character.
  const float w = Measure("a");
  ASSERT_GT(w, 4);
  // Repeats the breaking rule by hand. With a character 11 wide, nine make 99 and a tenth would
  // make 110, so 24 characters fall into lines of 9, 9 and 6.
  std::vector<int> perLine{0};
  float c = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Reaching 100 exactly already breaks the line. The check for c > 0 keeps a record wider than
    // the limit from leaving an empty line in front of it.
    if (c > 0 && c + w >= 100) {
      perLine.push_back(0);
      c = 0;
    }
    c += w;
    ++perLine.back();
  }
  ASSERT_GT(perLine.size(), 2u);
  ASSERT_EQ(field->items().size(), perLine.size());
  for (size_t i = 0; i < perLine.size(); ++i) {
    const auto& item = *field->items()[i];
    EXPECT_EQ(TextOf(item), std::string(perLine[i], 'a'));
    EXPECT_EQ(item.line(), static_cast<int>(i) + 1);
    EXPECT_LT(field->lineInfos().at(item.line())->maxWid, 100 + 1);
    EXPECT_EQ(X(item), 0);
  }
  EXPECT_EQ(field->rawWidth(), 50) << "height auto-size keeps the width";
}

TEST_F(RichTextFieldTest, RecordWiderThanTheWrapWidthGetsItsOwnLine) {
  auto field = Field(gui::AutoSize::Height, 80);
  // A link is one record even in character mode, so it cannot be broken and may stick out past the
  // wrap width.
  field->set_text("x<a type='t'>WWWWWWWWWWWW</a>y");
  field->ensureSizeCorrect();
  ASSERT_EQ(field->items().size(), 3u);
  EXPECT_GT(field->items()[1]->width(), 100);
  EXPECT_EQ(field->items()[0]->line(), 1);
  EXPECT_EQ(field->items()[1]->line(), 2) << "the link is never split";
  EXPECT_EQ(field->items()[2]->line(), 3) << "the next record starts another line";
}

TEST_F(RichTextFieldTest, WidthAutoSizeWithoutMaximumNeverWraps) {
  auto field = Field(gui::AutoSize::Both);
  const std::string longLine(30, 'b');
  field->set_text("aa\n" + longLine);
  field->ensureSizeCorrect();
  // With no wrapping to do, the text is read by whole lines; the 30 characters give one record,
  // and a width above 200 shows that the limit of 100 does not apply.
  ASSERT_EQ(field->items().size(), 2u) << "whole-line mode: one record per line";
  EXPECT_EQ(field->lineNum(), 2);
  const float widest = Measure(longLine);
  EXPECT_GT(widest, 200);
  EXPECT_FLOAT_EQ(field->rawWidth(), widest);
  EXPECT_FLOAT_EQ(field->items()[1]->width(), widest);
}

TEST_F(RichTextFieldTest, WidthAutoSizeWithMaximumWrapsThere) {
  auto field = Field(gui::AutoSize::Both);
  field->set_maxWidth(300);
  field->set_text(std::string(60, 'a'));
  field->ensureSizeCorrect();
  ASSERT_GT(field->items().size(), 1u) << "character mode, wrapped";
  float widest = 0;
  for (auto& [line, info] : field->lineInfos()) {
    // Strictly less, since a line that would reach the maximum is broken before it does.
    EXPECT_LT(info->maxWid, 300);
    widest = std::max(widest, info->maxWid);
  }
  EXPECT_GT(widest, 200) << "wraps at 300, not at 100";
  EXPECT_FLOAT_EQ(field->rawWidth(), widest);
}

TEST_F(RichTextFieldTest, SpansAndLinksAreSeparateItems) {
  auto field = Field(gui::AutoSize::Both);
  // The first two spans have equal attributes and touch each other, but they are still two
  // elements and must not be merged into one item.
  field->set_text("<font color='#FF0000'>ab</font><font color='#FF0000'>cd</font>ef<a type='t'>L</a>gh");
  field->ensureSizeCorrect();
  ASSERT_EQ(field->items().size(), 5u);
  EXPECT_EQ(TextOf(*field->items()[0]), "ab");
  EXPECT_EQ(TextOf(*field->items()[1]), "cd");
  EXPECT_EQ(TextOf(*field->items()[2]), "ef");
  EXPECT_EQ(field->items()[3]->type(), GRichTextFieldEnum::TEXT_LINK);
  EXPECT_EQ(TextOf(*field->items()[4]), "gh");
  // Placed left to right on one line, in reading order, in the field's own container.
  float x = 0;
  for (size_t i = 0; i < field->items().size(); ++i) {
    const auto& item = *field->items()[i];
    EXPECT_FLOAT_EQ(X(item), x);
    x += item.width();
    // The child index has to match the reading order, so the container holds the items' views and
    // nothing in between.
    EXPECT_EQ(field->container()->GetChildIndex(item.getView()), static_cast<int>(i));
  }
  auto* red = static_cast<GRichTextFieldItemText*>(field->items()[0].get());
  EXPECT_EQ(red->textField()->textFormat().color, (gui::Color{1, 0, 0, 1}));
}

TEST_F(RichTextFieldTest, TallItemShiftsLineOneAndCentresLaterLines) {
  auto field = Field(gui::AutoSize::Both);
  field->set_text("a<face>big</face>\nb<face>big</face>");
  field->ensureSizeCorrect();
  ASSERT_EQ(field->items().size(), 4u);
  const auto& a = *field->items()[0];
  const auto& face1 = *field->items()[1];
  const auto& b = *field->items()[2];
  const auto& face2 = *field->items()[3];
  const float h = a.height();
  // The positions below assume that the emote is the taller one.
  ASSERT_LT(h, 30) << "the text line is less tall than the emote";
  const float spacing = static_cast<float>(field->textFormat().lineSpacing);
  EXPECT_FLOAT_EQ(Y(a), 0) << "line 1: the text touches the line's top";
  EXPECT_FLOAT_EQ(Y(face1), (h - 30) * 0.5f) << "the emote reaches above it";
  const float line2 = (30 + h) * 0.5f + spacing;
  EXPECT_FLOAT_EQ(field->lineInfos().at(2)->initY, line2);
  EXPECT_FLOAT_EQ(Y(b), line2 + (30 - h) * 0.5f) << "line 2: the text is centred";
  EXPECT_FLOAT_EQ(Y(face2), line2);
}

// An alignment pair and the share of the free space expected before the item. In a field 300 wide
// an item 40 wide leaves 260 free: it stands at 0, 130 or 260.
struct AlignCase {
  gui::HAlign align;
  gui::VAlign valign;
  float x;  // as a fraction of the free width
  float y;  // as a fraction of the free height
};

TEST_F(RichTextFieldTest, AlignsHorizontallyAndVertically) {
  const AlignCase cases[] = {
      {gui::HAlign::Left, gui::VAlign::Top, 0, 0},
      {gui::HAlign::Center, gui::VAlign::Middle, 0.5f, 0.5f},
      {gui::HAlign::Right, gui::VAlign::Bottom, 1, 1},
  };
  for (const auto& c : cases) {
    auto field = Field(gui::AutoSize::None, 300, 100);
    field->set_align(c.align);
    field->set_verticalAlign(c.valign);
    field->set_text("ab");
    field->ensureSizeCorrect();
    ASSERT_EQ(field->items().size(), 1u);
    const auto& item = *field->items()[0];
    EXPECT_FLOAT_EQ(X(item), (300 - item.width()) * c.x) << static_cast<int>(c.align);
    EXPECT_FLOAT_EQ(Y(item), (100 - item.height()) * c.y) << static_cast<int>(c.valign);
    EXPECT_EQ(field->rawWidth(), 300);
    EXPECT_EQ(field->rawHeight(), 100);
  }
}

// With height auto-size the field is as high as its text, so bottom alignment has no room to use.
// If a layout took its own last height as room, the items would move a little with each run.
TEST_F(RichTextFieldTest, BottomAlignmentWithHeightAutoSizeDoesNotDrift) {
  auto field = Field(gui::AutoSize::Height, 200);
  field->set_verticalAlign(gui::VAlign::Bottom);
  field->set_text("ab\ncd");
  field->ensureSizeCorrect();
  const float first = Y(*field->items()[0]);
  const float height = field->rawHeight();
  for (int i = 0; i < 3; ++i) {
    // Asks for a new layout without a new text; ensureSizeCorrect then carries it out at once.
    field->setChange();
    field->ensureSizeCorrect();
    EXPECT_EQ(Y(*field->items()[0]), first) << "layout " << i + 2;
    EXPECT_EQ(field->rawHeight(), height);
  }
  EXPECT_EQ(first, 0);
}

// Links on a rendered stage: a parent component catches what the field lets through.
class RichTextLinkTest : public RichTextFieldTest {
 protected:
  void SetUp() override {
    RichTextFieldTest::SetUp();
    root = gui::Stage::Inst();
    parent = gui::New<ZComponent>();
    parent->SetSize(600, 300);
    // Opaque, so the parent also takes clicks where it has no child; its counter then tells which
    // clicks the field let through.
    parent->set_opaque(true);
    parent->onClick([this](gui::EventContext*) { ++parentClicks; });
    root->AddChild(parent);
    field = Field(gui::AutoSize::Both);
    field->SetPosition(20, 30);
    parent->AddChild(field);
    ZRichTextField::LinkAction = [this](const std::string& type,
                                        const std::optional<std::string>& params) {
      actions.push_back(type + "," + params.value_or("<none>"));
    };
  }

  // The field and its items belong to this engine run: they go before it ends, so no item of
  // theirs reaches the free lists of the next run.
  void TearDown() override {
    field.reset();
    parent.reset();
    RichTextFieldTest::TearDown();
  }

  // Clicks at the centre of an item, in screen pixels.
  void ClickOn(const GRichTextFieldItemBase& item) {
    // LocalToGlobal gives stage units while the pointer calls take screen pixels, hence the
    // content scale: at scale 2 the stage point (50, 40) is clicked at (100, 80). The item must be
    // laid out first, or its view has no valid place to aim at.
    const auto* view = item.getView();
    const gui::Vec2 p = view->LocalToGlobal({view->width() / 2, view->height() / 2});
    const float s = root->contentScale();
    root->OnPointerMove(p.x * s, p.y * s);
    root->OnPointerDown(p.x * s, p.y * s);
    root->OnPointerUp(p.x * s, p.y * s);
  }

  // A plain pointer, not owned: the stage belongs to the engine run and is fetched in SetUp.
  gui::Stage* root = nullptr;
  std::shared_ptr<ZComponent> parent;
  std::shared_ptr<ZRichTextField> field;
  std::vector<std::string> actions;
  int parentClicks = 0;
};

TEST_F(RichTextLinkTest, ClickedLinkCallsLinkActionOnceAndStopsThere) {
  field->set_text("buy <a type='shop' params='7'>here</a> now");
  // Setting the text only marks the field, so frames must pass before items() shows the new text
  // and there is something on stage to click.
  Step(2);
  ASSERT_EQ(field->items().size(), 3u);
  ClickOn(*field->items()[1]);
  EXPECT_EQ(actions, std::vector<std::string>{"shop,7"});
  EXPECT_EQ(parentClicks, 0) << "the click does not reach the objects under the field";
  ClickOn(*field->items()[0]);
  EXPECT_EQ(actions.size(), 1u) << "plain text is no link";
  EXPECT_EQ(parentClicks, 1) << "a click beside the links goes through";
}

TEST_F(RichTextLinkTest, LinkWithoutTypeLetsTheClickThrough) {
  // A missing type and an empty type count the same: neither calls LinkAction, and both leave the
  // click to the parent.
  field->set_text("<a params='7'>x</a><a type=''>y</a>");
  Step(2);
  ASSERT_EQ(field->items().size(), 2u);
  ClickOn(*field->items()[0]);
  ClickOn(*field->items()[1]);
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(parentClicks, 2);
}

TEST_F(RichTextLinkTest, ExecuteLinkDispatchesWithoutAClick) {
  field->set_text("<a type='a'>1</a> and <a type='shop' params='7'>2</a>");
  field->ensureSizeCorrect();
  // The index counts links only and starts at 0, so 1 is the "shop" link although " and " stands
  // between the two. The call without an argument takes the first link, and 9, being out of range,
  // does nothing.
  field->executeLink(1);
  field->executeLink();
  field->executeLink(9);
  EXPECT_EQ(actions, (std::vector<std::string>{"shop,7", "a,<none>"}));
  EXPECT_EQ(parentClicks, 0);
}

TEST_F(RichTextLinkTest, HoverLiftsTheLinkTextByTwoPixels) {
  field->set_text("<a type='t'>hover</a> rest");
  Step(2);
  auto* link = static_cast<GRichTextFieldItemTextLink*>(field->items()[0].get());
  const auto* view = link->getView();
  const gui::Vec2 p = view->LocalToGlobal({view->width() / 2, view->height() / 2});
  const float s = root->contentScale();
  root->OnPointerMove(p.x * s, p.y * s);
  // Only the text inside the link moves, so the check reads the text object's y and not the
  // view's.
  EXPECT_EQ(link->textObject()->y(), -2);
  // A point well away from the link, which ends the hover and puts the text back.
  root->OnPointerMove(1000, 600);
  EXPECT_EQ(link->textObject()->y(), 0);
}

TEST_F(RichTextLinkTest, TipsNameTypeAndParams) {
  // The optional keeps "no tip" apart from an empty tip text; the fourth link below gets the empty
  // text, a cleared link gets no tip.
  std::map<const ZComponent*, std::optional<std::string>> tips;
  ZRichTextField::LinkSetTip = [&](const std::shared_ptr<ZComponent>& c,
                                   const std::optional<std::string>& tip) { tips[c.get()] = tip; };
  field->set_text("<a type='shop' params='7'>A</a><a type='shop'>B</a><a params='7'>C</a><a>D</a>");
  field->ensureSizeCorrect();
  ASSERT_EQ(field->items().size(), 4u);
  // With a type the tip is the type, a bar and the params, the bar staying even if there are none.
  // Without a type it is the params alone, or nothing.
  const char* expected[] = {"shop|7", "shop|", "7", ""};
  for (size_t i = 0; i < 4; ++i) {
    auto* link = static_cast<GRichTextFieldItemTextLink*>(field->items()[i].get());
    // Checked first because the lookup in the next line would add a missing entry and hide that
    // the hook was not called.
    ASSERT_TRUE(tips.count(link->component().get()));
    EXPECT_EQ(tips[link->component().get()], std::optional<std::string>(expected[i]));
  }
  // Kept only as a key for the map: after the next layout the link is cleared and no longer among
  // the field's items.
  auto* first = static_cast<GRichTextFieldItemTextLink*>(field->items()[0].get())->component().get();
  field->set_text("plain");
  field->ensureSizeCorrect();
  EXPECT_EQ(tips[first], std::nullopt) << "a cleared link gets none";
}

TEST_F(RichTextLinkTest, LinkIsUnderlinedInItsColourOrGreen) {
  field->set_text("<a type='t' color='#FF0000'>red</a><a type='t'>green</a>");
  field->ensureSizeCorrect();
  auto* red = static_cast<GRichTextFieldItemTextLink*>(field->items()[0].get());
  auto* green = static_cast<GRichTextFieldItemTextLink*>(field->items()[1].get());
  EXPECT_TRUE(red->textObject()->textFormat().underline);
  EXPECT_EQ(red->textObject()->textFormat().color, (gui::Color{1, 0, 0, 1}));
  // The green applies only where the markup names no colour; the default text colour is not used
  // for links.
  EXPECT_EQ(green->textObject()->textFormat().color, gui::Color::FromRgb(0x46F509));
  EXPECT_FLOAT_EQ(red->width(), red->textObject()->textWidth() - 4);
}

TEST_F(RichTextLinkTest, OldLinkStillDispatchesItsOwnRecordUntilTheNextLayout) {
  field->set_text("<a type='old' params='1'>old</a>");
  Step(2);
  // Holding the item keeps it within reach for the click after the text has changed.
  auto shown = field->items()[0];
  field->set_text("<a type='new' params='2'>new</a>");
  // The new text is read, but the items on screen still show the old one.
  field->executeLink(0);
  // Both ways of following the link, by index and by click, must use the record of the item on
  // screen, so the player gets what is shown and not what was just assigned.
  ClickOn(*shown);
  EXPECT_EQ(actions, (std::vector<std::string>{"old,1", "old,1"}));
  Step(1);
  field->executeLink(0);
  EXPECT_EQ(actions.back(), "new,2");
}

TEST_F(RichTextLinkTest, EmoteHooksPlayAndHide) {
  std::vector<std::string> calls;
  // The play call comes when the emote's item is filled, the hide call when the next layout clears
  // it; the component already has its 30 width when play is called.
  ZRichTextField::LinkAnimActionPlay = [&](const std::shared_ptr<ZComponent>& c, const std::string& n) {
    calls.push_back("play " + n);
    EXPECT_EQ(c->rawWidth(), 30);
  };
  ZRichTextField::LinkAnimActionHide = [&](const std::shared_ptr<ZComponent>&, const std::string& n) {
    calls.push_back("hide " + n);
  };
  field->set_text("<face>smile</face>");
  field->ensureSizeCorrect();
  field->set_text("x");
  field->ensureSizeCorrect();
  EXPECT_EQ(calls, (std::vector<std::string>{"play smile", "hide smile"}));
}

TEST_F(RichTextLinkTest, LaysOutOncePerFrameAfterSeveralAssignments) {
  int resized = 0;
  ZRichTextField::RichTextResize = [&](const std::shared_ptr<ZRichTextField>& f) {
    EXPECT_EQ(f, field);
    ++resized;
  };
  // Lets the new field settle, so that a layout still due from set-up is not counted below.
  Step(1);
  const int before = field->layoutCount();
  field->set_text("one");
  field->set_text("two <a type='t'>2</a>");
  field->set_text("three");
  EXPECT_EQ(field->layoutCount(), before) << "assigning only marks the field";
  // The source text is current at once, while the items wait for the next frame.
  EXPECT_EQ(field->parseTxt(), "three");
  Step(1);
  EXPECT_EQ(field->layoutCount(), before + 1);
  EXPECT_EQ(resized, 1);
  // Frames without a new assignment must not lay out again.
  Step(3);
  EXPECT_EQ(field->layoutCount(), before + 1);
  ASSERT_EQ(field->items().size(), 1u);
  EXPECT_EQ(TextOf(*field->items()[0]), "three");
}

TEST_F(RichTextLinkTest, ReadingTheSizeLaysOutAtOnce) {
  field->set_text("abc");
  const int before = field->layoutCount();
  // Asking for the width carries out the due layout without waiting for a frame, so the caller
  // does not get the size of the old text.
  EXPECT_GT(field->width(), 0);
  EXPECT_EQ(field->layoutCount(), before + 1);
}

TEST_F(RichTextLinkTest, FailingHooksLeaveTheFieldWorking) {
  // One failure for each stage: the first link's tip throws while the first text is filled in, and
  // the second throws when the next layout takes that link's tip away. The third layout meets no
  // failure.
  int failures = 2;
  ZRichTextField::LinkSetTip = [&](const std::shared_ptr<ZComponent>&, const std::optional<std::string>&) {
    if (failures > 0) {
      --failures;
      throw std::runtime_error("tip script failed");
    }
  };
  field->set_text("<a type='t'>a</a><a type='u'>b</a>");
  EXPECT_THROW(field->ensureSizeCorrect(), std::runtime_error) << "filling: the error goes on";
  field->set_text("<a type='v'>c</a>x");
  EXPECT_THROW(field->ensureSizeCorrect(), std::runtime_error) << "clearing: the error goes on";
  // Not stuck, nothing half-cleared: the next layout shows the text with each item once.
  field->set_text("<a type='w'>d</a><a type='z'>e</a>");
  field->ensureSizeCorrect();
  ASSERT_EQ(field->items().size(), 2u);
  EXPECT_NE(field->items()[0], field->items()[1]);
  EXPECT_EQ(field->container()->numChildren(), 2u) << "old views left the container";
  size_t free = 0;
  // The factory keeps a list of free items per kind. An item returned twice after a failure would
  // appear twice there and could later be handed to two places at once.
  for (auto& [kind, list] : GRichTextFieldItemFactory::dic()) {
    std::set<GRichTextFieldItemBase*> unique;
    for (auto& item : list) unique.insert(item.get());
    EXPECT_EQ(unique.size(), list.size()) << "an item is free once";
    free += list.size();
  }
  // Each item ever made is either free or shown, so a failure has neither lost nor doubled one.
  EXPECT_EQ(static_cast<int>(free + field->items().size()), GRichTextFieldItemFactory::createdCount());
  field->executeLink(1);
  EXPECT_EQ(actions.back(), "z,<none>");
}

TEST_F(RichTextLinkTest, ReDisplayReusesItemsViewsAndRecords) {
  const std::string first = "a<a type='t'>b</a><face>f</face>c\nd";
  const std::string second = "x<a type='u'>y</a><face>g</face>z\nw";
  // Two texts alternate: the records on screen are freed only when the next text is laid out,
  // so the pool serves two sets of records in turn.
  std::set<const GRichTextAnalysisInfo*> records;
  for (int i = 0; i < 4; ++i) {
    field->set_text(i % 2 ? second : first);
    Step(1);
    for (auto& info : field->infos()) records.insert(info.get());
  }
  // Counted only after four rounds, when both texts have been shown and replaced and the pools are
  // filled. From here on the five further rounds may create nothing new.
  const int items = GRichTextFieldItemFactory::createdCount();
  const int objects = gui::Object::liveCount();
  const int displays = gui::DisplayObject::liveCount();
  size_t reused = 0, total = 0;
  for (int i = 0; i < 5; ++i) {
    field->set_text(i % 2 ? second : first);
    Step(1);
    // count gives 1 for a record already seen in the first rounds and 0 for a new one, so the sum
    // equals the total only if all of them were reused.
    for (auto& info : field->infos()) reused += records.count(info.get());
    total += field->infos().size();
  }
  EXPECT_EQ(GRichTextFieldItemFactory::createdCount(), items);
  EXPECT_EQ(gui::Object::liveCount(), objects);
  EXPECT_EQ(gui::DisplayObject::liveCount(), displays);
  EXPECT_EQ(reused, total) << "records come back from the pool";
  EXPECT_GT(total, 0u);
}

}  // namespace
}  // namespace Zarvo
