// Text fields that enable UBB or HTML markup or emoji: the drawn runs checked pixel by pixel,
// link clicks from synthetic presses, fonts registered by name, the emoji table, and hostile
// markup staying bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;
using zarvo::test::WriteFile;

// Drives text fields with UBB, HTML and emoji through layout, drawing and clicks, and checks the
// result in the layout's runs and pieces or in the pixels of a rendered frame. Markup becomes
// runs, runs become placed pieces and link areas, and the field draws those. The fixture supplies
// a stage where one unit is one pixel, an image loader with two known pictures, and helpers to add
// a text, render a frame and count pixels. Fonts, emoji codes and the loader are shared tables set
// through static calls, so a test registers what it needs before it builds a layout.
constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Px {
  int r, g, b;
};

// A 10 x 10 green picture for "pics/green.png" and a 4 x 4 yellow one for "pics/yellow.png",
// through the program's inline-image loader.
std::shared_ptr<gui::Texture> TestImages(const std::string& url) {
  // The channels are given from 0 to 1, so {0, 1, 0, 1} shows up in a frame as red 0, green 255,
  // blue 0. Other URLs give null, which stands for a picture that cannot be found.
  if (url == "pics/green.png") return std::make_shared<gui::Texture>(gui::Bitmap::Make(10, 10, {0, 1, 0, 1}));
  if (url == "pics/yellow.png") return std::make_shared<gui::Texture>(gui::Bitmap::Make(4, 4, {1, 1, 0, 1}));
  return nullptr;
}

class RichTextTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gui::InlineImages::set_loader(TestImages);
    root = gui::Stage::Inst();
    // Equal offscreen size and content scale make one stage unit one pixel. The pixel helpers and
    // Click pass object coordinates straight through and depend on this.
    root->SetOffscreenSize(400, 200);
    root->SetContentScale(400, 200);
  }
  // Adds a white text of size 20, large enough for the pixel counts to separate styles. With the
  // default position several texts lie on top of each other, which does no harm where only their
  // layout is measured.
  std::shared_ptr<gui::Text> AddText(gui::TextMarkup markup, const std::string& text, float x = 10, float y = 10) {
    auto t = gui::New<gui::Text>();
    gui::TextFormat f;
    f.size = 20;
    f.color = gui::Color::White();
    t->set_textFormat(f);
    t->set_markup(markup);
    t->set_text(text);
    t->SetPosition(x, y);
    root->AddChild(t);
    return t;
  }
  std::shared_ptr<gui::Bitmap> Frame() {
    // Changes made to the stage are not in the last frame until a step has drawn them, so the step
    // comes first.
    Step(1);
    auto f = gui::Renderer::LastFrame();
    EXPECT_NE(f, nullptr);
    return f;
  }
  static Px At(const gui::Bitmap& b, int x, int y) {
    const uint8_t* p = b.at(x, y);
    return {p[0], p[1], p[2]};
  }
  // Pixels of the object's box that pass `pred`.
  static int Count(const gui::Bitmap& b, gui::Object& o, const std::function<bool(Px)>& pred) {
    int n = 0;
    // The box is cut off at the bitmap's edge, and its right and bottom borders are excluded. A
    // box at x 10 with width 30 covers the columns 10 to 39.
    for (int y = static_cast<int>(o.y()); y < static_cast<int>(o.y() + o.height()) && y < b.height; ++y)
      for (int x = static_cast<int>(o.x()); x < static_cast<int>(o.x() + o.width()) && x < b.width; ++x)
        n += pred(At(b, x, y)) ? 1 : 0;
    return n;
  }
  // The longest run of lit pixels on one row of the object's box.
  static int LongestLitRow(const gui::Bitmap& b, gui::Object& o) {
    int best = 0;
    for (int y = static_cast<int>(o.y()); y < static_cast<int>(o.y() + o.height()); ++y) {
      // The run starts anew on every row, so lit pixels at the end of one row do not join those at
      // the start of the next.
      int run = 0;
      for (int x = static_cast<int>(o.x()); x < static_cast<int>(o.x() + o.width()); ++x) {
        Px p = At(b, x, y);
        run = p.r + p.g + p.b > 300 ? run + 1 : 0;
        // Updated at each pixel rather than when a run ends, so a run that reaches the box's right
        // edge counts too.
        best = std::max(best, run);
      }
    }
    return best;
  }
  // Presses and releases at a stage point (content scale 1: screen pixels are stage units).
  void Click(float x, float y) {
    root->OnPointerDown(x, y);
    root->OnPointerUp(x, y);
  }
  // Not owned: it is the stage that Stage::Inst() returns, fetched again in each SetUp.
  gui::Stage* root = nullptr;
};

// White sums to 765 and passes. Pure red, green or blue sums to 255 and does not, which is why the
// colour and image cases below use predicates of their own.
bool Lit(Px p) { return p.r + p.g + p.b > 300; }

// Each styled text is drawn beside the same text without the style, in one frame.
TEST_F(RichTextTest, DrawnRunsShowTheirStyleAgainstThePlainText) {
  enum class Expect { MoreInk, Red, Blue, Underlined, Taller, GreenImage };
  struct Case {
    const char* name;
    gui::TextMarkup markup;
    const char* styled;
    const char* plain;
    Expect expect;
  } cases[] = {
      {"ubb bold", gui::TextMarkup::Ubb, "[b]MMMM[/b]", "MMMM", Expect::MoreInk},
      {"html bold", gui::TextMarkup::Html, "<b>MMMM</b>", "MMMM", Expect::MoreInk},
      {"ubb colour", gui::TextMarkup::Ubb, "[color=#FF0000]MMMM[/color]", "MMMM", Expect::Red},
      {"html colour", gui::TextMarkup::Html, "<font color='#0000FF'>MMMM</font>", "MMMM", Expect::Blue},
      {"ubb underline", gui::TextMarkup::Ubb, "[u]iiii[/u]", "iiii", Expect::Underlined},
      {"html underline", gui::TextMarkup::Html, "<u>iiii</u>", "iiii", Expect::Underlined},
      {"ubb size", gui::TextMarkup::Ubb, "[size=40]M[/size]", "M", Expect::Taller},
      {"html size", gui::TextMarkup::Html, "<font size='40'>M</font>", "M", Expect::Taller},
      {"ubb image", gui::TextMarkup::Ubb, "A[img]pics/green.png[/img]B", "AB", Expect::GreenImage},
      {"html image", gui::TextMarkup::Html, "A<img src='pics/green.png' width='20' height='12'>B", "AB",
       Expect::GreenImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Texts of the previous case would otherwise still be drawn in this frame and be counted with
    // the new ones.
    root->RemoveChildren();
    auto styled = AddText(c.markup, c.styled, 10, 10);
    // Placed 90 units below the styled text, so that the larger styles do not reach into the box
    // where the plain text's pixels are counted.
    auto plain = AddText(gui::TextMarkup::None, c.plain, 10, 100);
    auto f = Frame();
    const int styledInk = Count(*f, *styled, Lit), plainInk = Count(*f, *plain, Lit);
    switch (c.expect) {
      case Expect::MoreInk:
        // Bold must light over a fifth more pixels than plain: with 500 plain pixels the limit is
        // 500 * 6 / 5 = 600, so 601 pass.
        EXPECT_GT(styledInk, plainInk * 6 / 5);
        EXPECT_GE(styled->width(), plain->width());
        break;
      case Expect::Red:
      case Expect::Blue: {
        auto red = [](Px p) { return p.r > 150 && p.g < 60 && p.b < 60; };
        auto blue = [](Px p) { return p.b > 150 && p.g < 60 && p.r < 60; };
        // The two lambdas have different types, and the conditional operator needs one common
        // type, so both are wrapped in std::function.
        const auto& pred = c.expect == Expect::Red ? std::function<bool(Px)>(red) : std::function<bool(Px)>(blue);
        EXPECT_GT(Count(*f, *styled, pred), 50);
        EXPECT_EQ(Count(*f, *plain, pred), 0);
        break;
      }
      case Expect::Underlined:
        // The underline runs under all four letters; the letters alone have gaps.
        EXPECT_GE(LongestLitRow(*f, *styled), static_cast<int>(styled->width()) - 8);
        // With a box 30 wide, the styled text needs a lit run of at least 22 pixels, while the
        // plain letters must stay below 15.
        EXPECT_LT(LongestLitRow(*f, *plain), static_cast<int>(plain->width()) / 2);
        break;
      case Expect::Taller:
        // The size doubles from 20 to 40, so the box should grow to nearly twice the height and
        // the ink to about four times, as area grows with the square. The limits of 1.6 and 3
        // leave room for margins and rounding.
        EXPECT_GT(styled->height(), plain->height() * 1.6f);
        EXPECT_GT(styledInk, plainInk * 3);
        break;
      case Expect::GreenImage: {
        const auto* rich = styled->textField()->richLayout();
        ASSERT_NE(rich, nullptr);
        // Text before and after the image makes pieces of its own, so the image is searched for by
        // its flag and not by a fixed index.
        auto image = std::find_if(rich->pieces.begin(), rich->pieces.end(), [](auto& p) { return p.isImage; });
        ASSERT_NE(image, rich->pieces.end());
        ASSERT_NE(image->image, nullptr);
        // The centre of the image in stage units: the field's position plus the piece's offset
        // plus half its size. For the 20 x 12 image that is 10 across and 6 down from its corner.
        const int cx = static_cast<int>(styled->x() + image->x + image->width / 2);
        const int cy = static_cast<int>(styled->y() + image->y + image->height / 2);
        Px p = At(*f, cx, cy);
        EXPECT_GT(p.g, 200);
        EXPECT_LT(p.r, 60);
        // Laid out in the line: after the A, before the B, and the text is wider for it.
        EXPECT_GT(image->x, rich->pieces.front().x + rich->pieces.front().width - 1);
        EXPECT_LT(image->x + image->width, rich->pieces.back().x + 1);
        EXPECT_GE(styled->width(), plain->width() + image->width - 1);
        EXPECT_EQ(Count(*f, *plain, [](Px q) { return q.g > 200 && q.r < 60; }), 0);
        break;
      }
    }
  }
}

TEST_F(RichTextTest, SizesOfInlineImagesFollowTheirMarkupAndTheirPicture) {
  // With one side given, the other follows the picture: width 30 on a 10 x 10 picture gives 30 x
  // 30, and height 8 on a 4 x 4 one gives 8 x 8. With both given, the ratio is ignored, as in
  // 24x6. Sides of 4000 are cut to 2048.
  struct Case {
    gui::TextMarkup markup;
    const char* text;
    float width, height;
  } cases[] = {
      {gui::TextMarkup::Ubb, "[img]pics/green.png[/img]", 10, 10},
      {gui::TextMarkup::Ubb, "[img=24x6]pics/green.png[/img]", 24, 6},
      {gui::TextMarkup::Html, "<img src='pics/green.png' width='30'>", 30, 30},    // the picture's ratio
      {gui::TextMarkup::Html, "<img src='pics/yellow.png' height='8'>", 8, 8},
      {gui::TextMarkup::Html, "<img src='pics/missing.png' width='7' height='9'>", 7, 9},  // box kept
      {gui::TextMarkup::Html, "<img src='pics/green.png' width='4000' height='4000'>", 2048, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = AddText(c.markup, c.text);
    const auto* rich = t->textField()->richLayout();
    ASSERT_NE(rich, nullptr);
    ASSERT_EQ(rich->pieces.size(), 1u);
    EXPECT_TRUE(rich->pieces[0].isImage);
    EXPECT_FLOAT_EQ(rich->pieces[0].width, c.width);
    EXPECT_FLOAT_EQ(rich->pieces[0].height, c.height);
    EXPECT_GE(t->height(), c.height);
  }
}

TEST_F(RichTextTest, InlineImagesComeFromPackagesOrTheLoaderAndNeverFromFiles) {
  // A picture file the text names exists, but no loader reads it: a text never opens files.
  WriteFile(assets() / "pics/green.png", "not read");
  gui::InlineImages::set_loader(nullptr);
  EXPECT_EQ(gui::InlineImages::Resolve("pics/green.png"), nullptr);
  EXPECT_EQ(gui::InlineImages::Resolve("ui://nopackage/item"), nullptr);
  gui::InlineImages::set_loader(TestImages);
  // The file on disk holds no picture data, so a texture 10 wide can only have come from the
  // loader.
  ASSERT_NE(gui::InlineImages::Resolve("pics/green.png"), nullptr);
  EXPECT_EQ(gui::InlineImages::Resolve("pics/green.png")->width(), 10);
}

TEST_F(RichTextTest, ClicksOnLinksDispatchTheirTargets) {
  struct Case {
    const char* name;
    gui::TextMarkup markup;
    const char* text;
    float fixedWidth;  // 0: the text's own width
    const char* target;
    // A link has one clickable area for each line it runs over, so the wrapped case expects 4
    // areas and, with one click on each, 4 events.
    size_t linkAreas;
  } cases[] = {
      {"ubb", gui::TextMarkup::Ubb, "see [url=event:shop]the shop[/url] now", 0, "event:shop", 1},
      {"ubb bare", gui::TextMarkup::Ubb, "go [url]https://example.com/a[/url]", 0, "https://example.com/a", 1},
      {"html", gui::TextMarkup::Html, "read <a href='https://example.com/news'>this</a> first", 0,
       "https://example.com/news", 1},
      {"html image link", gui::TextMarkup::Html, "<a href='event:gift'><img src='pics/green.png'></a> gift", 0,
       "event:gift", 1},
      {"wrapped", gui::TextMarkup::Ubb, "[url=event:long]one two three four five six seven[/url]", 90,
       "event:long", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root->RemoveChildren();
    auto t = AddText(c.markup, c.text, 20, 30);
    if (c.fixedWidth > 0) {
      // Automatic sizing is limited to the height before the width is set, so that the text wraps
      // at 90 and does not keep its own width.
      t->set_autoSize(gui::AutoSize::Height);
      t->set_width(c.fixedWidth);
    }
    std::vector<std::string> got;
    std::vector<std::string> seenByParent;
    t->AddEventListener(gui::Events::ClickLink, [&](gui::EventContext* e) {
      // The event carries its target as a std::string in a std::any. any_cast throws if the type
      // is anything else, so a change of the payload's type fails here.
      got.push_back(std::any_cast<std::string>(e->data()));
    });
    root->AddEventListener(gui::Events::ClickLink, [&](gui::EventContext* e) {
      seenByParent.push_back(std::any_cast<std::string>(e->data()));
    });
    const auto* rich = t->textField()->richLayout();
    ASSERT_NE(rich, nullptr);
    ASSERT_EQ(rich->links.size(), c.linkAreas);
    // Link areas are measured from where the text starts inside the field, so this offset has to
    // be added along with the field's position to reach a stage point.
    const gui::Vec2 o = t->textField()->TextOrigin();
    for (const auto& link : rich->links) {
      EXPECT_EQ(link.target, c.target);
      Click(t->x() + o.x + link.area.x + link.area.width / 2, t->y() + o.y + link.area.y + link.area.height / 2);
    }
    EXPECT_EQ(got, std::vector<std::string>(c.linkAreas, c.target));
    EXPECT_EQ(seenByParent, got);  // the event bubbles
    // A press beside the links is no link click, and the text does not take it.
    got.clear();
    // The first press lands 5 units to the right of the field, the second inside its box at the
    // bottom left corner.
    Click(t->x() + t->width() + 5, t->y() + 2);
    Click(t->x() + 1, t->y() + t->height() - 1);
    EXPECT_TRUE(got.empty());
    // The root outlives this pass of the loop, and its listener refers to the local vector
    // seenByParent, so it must be removed before that vector is gone.
    root->RemoveEventListeners(gui::Events::ClickLink);
  }
}

TEST_F(RichTextTest, PlainTextsKeepThePlainPathAndShowTagsAsWritten) {
  auto plain = AddText(gui::TextMarkup::None, "[b]x[/b]");
  EXPECT_EQ(plain->textField()->richLayout(), nullptr);
  // A field without markup lets presses through. Turning UBB on makes it touchable, which its
  // links need in order to receive clicks.
  EXPECT_FALSE(plain->touchable());
  ASSERT_EQ(plain->textField()->lines().size(), 1u);
  EXPECT_EQ(plain->textField()->lines()[0].text, "[b]x[/b]");
  auto ubb = AddText(gui::TextMarkup::Ubb, "[b]x[/b]");
  ASSERT_EQ(ubb->textField()->lines().size(), 1u);
  EXPECT_EQ(ubb->textField()->lines()[0].text, "x");
  EXPECT_TRUE(ubb->touchable());
  // A rich text reads HTML from the start; switching markup off shows the tags again.
  auto rich = gui::New<gui::RichText>();
  EXPECT_EQ(rich->markup(), gui::TextMarkup::Html);
  rich->set_text("<i>a</i><br>b");
  ASSERT_EQ(rich->textField()->lines().size(), 2u);
  // The text is kept as it was written, so the same string is laid out again, this time as one
  // line with its tags visible.
  rich->set_htmlEnabled(false);
  EXPECT_EQ(rich->textField()->lines()[0].text, "<i>a</i><br>b");
  // Styled lines wrap at the fixed width like plain ones.
  auto wrapped = AddText(gui::TextMarkup::Ubb, "[i]alpha beta gamma delta epsilon[/i]");
  wrapped->set_autoSize(gui::AutoSize::Height);
  wrapped->set_width(100);
  EXPECT_GE(wrapped->textField()->lines().size(), 3u);
  // Of the 100 units of width, 4 are not available to the text, so a line can be at most 96 wide.
  for (auto& line : wrapped->textField()->lines()) EXPECT_LE(line.width, 100 - 4);
}

TEST_F(RichTextTest, FontsRegisterFromFilesAndBytesAndRefuseBadOnes) {
  const auto dir = data() / "fonts";
  std::filesystem::create_directories(dir / "folder.ttf");
  WriteFile(dir / "notes.ttf", "these bytes are no font");
  struct Case {
    const char* name;
    std::filesystem::path path;
    const char* reason;
  } cases[] = {
      {"missing", dir / "absent.ttf", "no file"},
      {"folder", dir / "folder.ttf", "is not a regular file"},
      {"not a font", dir / "notes.ttf", "is not a font file"},
  };
  // Each refusal must name the reason, the path and the font name, and must leave the name
  // unregistered.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(gui::Fonts::Register("title", c.path.string(), 0, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
    EXPECT_NE(error.find("title"), std::string::npos) << error;
    EXPECT_FALSE(gui::Fonts::registered("title"));
  }
  std::string error;
  EXPECT_FALSE(gui::Fonts::RegisterBytes("title", {}, 0, &error));
  EXPECT_NE(error.find("no bytes"), std::string::npos);
  EXPECT_FALSE(gui::Fonts::RegisterBytes("title", {'n', 'o', 'p', 'e'}, 0, &error));
  EXPECT_NE(error.find("not a font"), std::string::npos);
  // A good file with a face index it does not have is refused just like a bad file.
  EXPECT_FALSE(gui::Fonts::Register("title", kLatinFont, 7, &error));  // no such face
  EXPECT_FALSE(gui::Fonts::registered("title"));

  // A good file: formats naming it measure in it, UBB and HTML runs too.
  gui::TextFormat defaultFormat, latin;
  latin.font = "latin";
  const int before = gui::Fonts::LineWidth(latin, "Zarvo Wiki");  // unknown name: the default font
  ASSERT_TRUE(gui::Fonts::Register("latin", kLatinFont, 0, &error)) << error;
  EXPECT_TRUE(gui::Fonts::registered("latin"));
  const int inLatin = gui::Fonts::LineWidth(latin, "Zarvo Wiki");
  // The format only stores the name. It was filled in before the registration and still measures
  // differently now, because the font is looked up at each measurement.
  EXPECT_NE(inLatin, before);
  EXPECT_EQ(before, gui::Fonts::LineWidth(defaultFormat, "Zarvo Wiki"));
  // A failed registration leaves the name as it was.
  EXPECT_FALSE(gui::Fonts::Register("latin", (dir / "notes.ttf").string(), 0, &error));
  EXPECT_EQ(gui::Fonts::LineWidth(latin, "Zarvo Wiki"), inLatin);

  // The same font from bytes (as a package gives it) measures the same.
  std::ifstream in(kLatinFont, std::ios::binary);
  // The extra brackets around the first iterator keep this from being read as the declaration of a
  // function.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(gui::Fonts::RegisterBytes("latinBytes", std::move(bytes), 0, &error)) << error;
  gui::TextFormat fromBytes;
  fromBytes.font = "latinBytes";
  EXPECT_EQ(gui::Fonts::LineWidth(fromBytes, "Zarvo Wiki"), inLatin);

  auto ubb = AddText(gui::TextMarkup::Ubb, "[font=latin]Zarvo Wiki[/font]");
  auto html = AddText(gui::TextMarkup::Html, "<font face='latin'>Zarvo Wiki</font>");
  auto plain = AddText(gui::TextMarkup::None, "Zarvo Wiki");
  auto plainLatin = AddText(gui::TextMarkup::None, "Zarvo Wiki");
  // This is a copy of the field's format, so the new font takes effect only once the copy is set
  // back.
  auto f = plainLatin->textFormat();
  f.font = "latin";
  plainLatin->set_textFormat(f);
  EXPECT_FLOAT_EQ(ubb->width(), plainLatin->width());
  EXPECT_FLOAT_EQ(html->width(), plainLatin->width());
  EXPECT_NE(plain->width(), plainLatin->width());

  // The toolkit's default font setting: texts without a font name use it.
  gui::Settings::defaultFont = "latin";
  // defaultFormat was created before the setting changed and names no font, so the setting is read
  // at measuring time.
  EXPECT_EQ(gui::Fonts::LineWidth(defaultFormat, "Zarvo Wiki"), inLatin);
  gui::Fonts::Unregister("latin");
  EXPECT_FALSE(gui::Fonts::registered("latin"));
  // The default font setting still says "latin", which is no longer registered either, so the
  // measurement falls through to the font used at the start.
  EXPECT_EQ(gui::Fonts::LineWidth(latin, "Zarvo Wiki"), before);
}

std::string Describe(const std::vector<gui::MarkupRun>& runs) {
  std::string out;
  for (auto& r : runs) {
    if (!out.empty()) out += "|";
    out += r.image.empty() ? "T(" + r.text + ")" : "I(" + r.image + ")";
    if (r.bold) out += "b";
    if (!r.link.empty()) out += "@" + r.link;
  }
  return out;
}

TEST_F(RichTextTest, EmojiCodesBecomeImagesLongestFirst) {
  ASSERT_TRUE(gui::Emoji::Add(":)", "ui://e/smile"));
  ASSERT_TRUE(gui::Emoji::Add(":))", "ui://e/laugh"));
  ASSERT_TRUE(gui::Emoji::Add(":smile:", "ui://e/big"));
  // In ":)):)" both ":)" and ":))" match at the start, and the longer one must win; the shorter
  // would leave a stray bracket. In "::smile::" the outer colons belong to no code and stay text.
  // The HTML row shows that entities are decoded while codes are still found, and images keep the
  // bold and link of the text around them.
  struct Case {
    gui::TextMarkup markup;
    const char* text;
    const char* runs;
  } cases[] = {
      {gui::TextMarkup::None, "hi :) there", "T(hi )|I(ui://e/smile)|T( there)"},
      {gui::TextMarkup::None, ":)):)", "I(ui://e/laugh)|I(ui://e/smile)"},
      {gui::TextMarkup::None, ":smile no", "T(:smile no)"},
      {gui::TextMarkup::None, "::smile::", "T(:)|I(ui://e/big)|T(:)"},
      {gui::TextMarkup::Ubb, "[b]x:smile:[/b]y", "T(x)b|I(ui://e/big)b|T(y)"},
      {gui::TextMarkup::Ubb, "[url=event:e]:)[/url]", "I(ui://e/smile)@event:e"},
      {gui::TextMarkup::Html, "a&lt;:)", "T(a<)|I(ui://e/smile)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gui::RichLayout layout;
    layout.Build(c.text, c.markup, true, gui::TextFormat{}, 0, false);
    EXPECT_EQ(Describe(layout.runs), c.runs);
  }
  // Without emoji enabled, codes stay text.
  gui::RichLayout off;
  off.Build("hi :)", gui::TextMarkup::Ubb, false, gui::TextFormat{}, 0, false);
  EXPECT_EQ(Describe(off.runs), "T(hi :))");

  // The code of 33 characters is one over the limit of 32.
  struct Bad {
    std::string code, url, reason;
  } bad[] = {
      {"", "ui://e/x", "empty"},
      {std::string(33, 'x'), "ui://e/x", "longer than 32"},
      {"a\nb", "ui://e/x", "line break"},
      {":x:", "", "no image URL"},
  };
  for (const Bad& b : bad) {
    std::string error;
    EXPECT_FALSE(gui::Emoji::Add(b.code, b.url, &error));
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
  }
  // Still the three codes added at the start, so none of the refused ones got in.
  EXPECT_EQ(gui::Emoji::count(), 3u);
  EXPECT_EQ(gui::Emoji::Get(":))"), "ui://e/laugh");
  gui::Emoji::Remove(":))");
  EXPECT_EQ(gui::Emoji::Get(":))"), std::nullopt);

  // The run bound holds: past it the rest stays text.
  std::vector<gui::MarkupRun> runs(1);
  // Fifty times "a:)" would make 100 runs, a text and an image for each, which is far beyond the
  // limit of 10 passed below.
  for (int i = 0; i < 50; ++i) runs[0].text += "a:)";
  gui::Emoji::Replace(runs, 10);
  EXPECT_LE(runs.size(), 10u);
  EXPECT_FALSE(runs[1].image.empty());
  EXPECT_NE(runs.back().text.find(":)"), std::string::npos);  // the rest, still text
}

TEST_F(RichTextTest, EmojiFieldsDrawTheirImagesInlineAndFollowTheTable) {
  gui::Emoji::Add(":g:", "pics/green.png");
  auto t = AddText(gui::TextMarkup::None, "ok :g: ok");
  // The text was set before emoji were enabled, so the switch itself has to make the field lay its
  // text out again.
  t->set_emojiEnabled(true);
  auto f = Frame();
  const auto* rich = t->textField()->richLayout();
  ASSERT_NE(rich, nullptr);
  auto image = std::find_if(rich->pieces.begin(), rich->pieces.end(), [](auto& p) { return p.isImage; });
  ASSERT_NE(image, rich->pieces.end());
  // The picture is 10 x 10, so 5 units from its corner is the centre.
  Px p = At(*f, static_cast<int>(t->x() + image->x + 5), static_cast<int>(t->y() + image->y + 5));
  EXPECT_GT(p.g, 200);
  EXPECT_LT(p.r, 60);
  // A change of the table reaches the field at its next layout.
  gui::Emoji::Remove(":g:");
  // No setter was called on the field since the code was removed. Asking for its lines is enough
  // to bring the layout up to date.
  EXPECT_EQ(t->textField()->lines()[0].text, "ok :g: ok");
}

TEST_F(RichTextTest, HostileMarkupStaysBoundedInTheField) {
  std::string hostile;
  // Among these are tags never closed, a colour that is no number, an attribute with an open
  // quote, the first two bytes of a four-byte UTF-8 character, and a character number one past the
  // last that Unicode allows, 0x10FFFF.
  const char* parts[] = {"[b][i][u]", "[url=event:x]", "[img]pics/green.png[/img]", "[color=#zzzzzz]",
                         "[size=99999]", "<font size='99999' face='", "<img src='pics/green.png' width='999999'>",
                         "[img=9999x9999]pics/green.png[/img]", "\xF0\x9F", ":)", "\n", "&#x110000;", "[/b]"};
  // Steps of 7 through 13 parts visit every part before one repeats, in the order 0, 7, 1, 8, 2
  // and so on, so the mixture is the same on each run. The loop ends once 102400 bytes are
  // reached.
  for (size_t i = 0; hostile.size() < 100 * 1024; ++i) hostile += parts[(i * 7) % std::size(parts)];
  gui::Emoji::Add(":)", "pics/yellow.png");
  for (auto markup : {gui::TextMarkup::Ubb, gui::TextMarkup::Html}) {
    gui::RichLayout layout;
    gui::TextFormat base;
    layout.Build(hostile, markup, true, base, 300, false);
    EXPECT_LE(layout.runs.size(), gui::MarkupLimits{}.maxRuns);
    EXPECT_LE(layout.pieces.size(), hostile.size());
    for (auto& p : layout.pieces) {
      EXPECT_LE(p.width, gui::RichLayout::MaxImageSide);
      EXPECT_LE(p.height, gui::RichLayout::MaxImageSide);
    }
    // An image cannot be broken across lines, so a line may exceed the wrap width of 300, but by
    // no more than the largest image side.
    for (auto& l : layout.lines) EXPECT_LE(l.width, 300 + gui::RichLayout::MaxImageSide);
    EXPECT_GT(layout.textHeight, 0);
  }
  // On one line without wrapping, the field's drawn text stays within a texture's bound.
  auto field = std::make_shared<gui::TextField>();
  field->set_markup(gui::TextMarkup::Ubb);
  field->set_singleLine(true);
  field->set_text(hostile);
  // Confirms that the laid-out text really is wider than the bitmap limit; otherwise the checks on
  // the drawn size below would prove nothing.
  EXPECT_GT(field->textWidth(), gui::RichLayout::MaxBitmapSide);
  auto drawn = field->RenderedText();
  ASSERT_NE(drawn, nullptr);
  EXPECT_LE(drawn->width(), gui::RichLayout::MaxBitmapSide);
  EXPECT_LE(drawn->height(), gui::RichLayout::MaxBitmapSide);
}

}  // namespace
