// A rich text built from a UI package: the toolkit's factory makes the field, its set-up reads
// the package's format, auto-size mode and maximum width, and its markup text is laid out.
#include <gtest/gtest.h>

#include <filesystem>

#include "pack_ui_compiler.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "support/ui_package.h"
#include "ui/components/ui_classes.h"
#include "ui/richtext/rich_text_class.h"
#include "ui/richtext/z_rich_text_field.h"

namespace Zarvo {
namespace {

using zarvo::test::EngineTest;

// Describes a panel with two rich texts, which the fixture compiles into a package and the test
// creates by name. The field "line" has a fixed width and checks formats, item kinds and centring;
// "wide" sizes itself both ways and checks wrapping at maxWidth.
const char* kSource = R"({
  "id": "chat0001", "name": "chat",
  "components": [
    {"id": "pnl01", "name": "ChatPanel", "width": 400, "height": 300,
     "children": [
       {"type": "richtext", "name": "line", "x": 10, "y": 20, "width": 300, "height": 40,
        "autoSize": "height", "fontSize": 18, "color": "#FFFFFF", "align": "center",
        "text": "<font color='#FF0000'>[World]</font> hi <a type='shop' params='7'>buy</a>"},
       {"type": "richtext", "name": "wide", "autoSize": "both", "maxWidth": 200,
        "text": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}
     ]}
  ]
})";

class RichTextPackageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterUiClasses();
    RegisterRichTextClass();
    // The package file must be in the assets folder before AddPackage() looks for it, there
    // without the .bytes ending.
    ASSERT_TRUE(zarvo::test::InstallUiPackage(kSource, assets(), "ui/chat.bytes"));
    ASSERT_NE(gui::Package::AddPackage("ui/chat"), nullptr);
  }
};

TEST_F(RichTextPackageTest, PackagedRichTextIsLaidOutFromItsSettings) {
  auto obj = gui::Package::CreateObject("chat", "ChatPanel");
  auto* panel = dynamic_cast<gui::Component*>(obj.get());
  ASSERT_NE(panel, nullptr);
  auto* line = panel->GetChildAs<ZRichTextField>("line");
  ASSERT_NE(line, nullptr) << "the factory made the host's rich text class";
  EXPECT_FALSE(line->widthAutoSize());
  EXPECT_TRUE(line->heightAutoSize());
  EXPECT_EQ(line->textFormat().size, 18);
  line->ensureSizeCorrect();
  // Item 0 is the red tag, 1 the plain text, 2 the link.
  ASSERT_EQ(line->items().size(), 3u);
  EXPECT_EQ(line->items()[1]->type(), GRichTextFieldEnum::TEXT);
  EXPECT_EQ(line->items()[2]->type(), GRichTextFieldEnum::TEXT_LINK);
  // The set width, not the text's: only the height follows the content.
  EXPECT_EQ(line->rawWidth(), 300);
  // Centred: the line's free width split on both sides.
  const auto& info = *line->lineInfos().at(1);
  EXPECT_FLOAT_EQ(info.initX, (300 - info.maxWid) * 0.5f);
  EXPECT_FLOAT_EQ(line->rawHeight(), info.maxHei + line->textFormat().lineSpacing);
  EXPECT_FLOAT_EQ(line->x(), 10);

  auto* wide = panel->GetChildAs<ZRichTextField>("wide");
  ASSERT_NE(wide, nullptr);
  EXPECT_TRUE(wide->widthAutoSize());
  wide->ensureSizeCorrect();
  // The text has no spaces, so it can only wrap between letters.
  EXPECT_GT(wide->lineNum(), 1) << "character mode, wrapped at the maximum width";
  EXPECT_LE(wide->rawWidth(), 200);
}

}  // namespace
}  // namespace Zarvo
