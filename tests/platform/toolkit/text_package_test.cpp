// Fonts and emoji that come from UI packages: compiled from the source, registered when the
// package is added (from built-in files or an archive), gone with it; bad sources refused
// with the place and the reason, bad descriptions refused whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "pack_ui_compiler.h"
#include "platform/engine/archive.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;
using zarvo::test::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const char* kSource = R"json({
  "id": "txt00001", "name": "chat",
  "images": [{"id": "sm001", "name": "smile", "color": "#FFFF00", "width": 12, "height": 12}],
  "fonts": [{"name": "latin", "file": "fonts/latin.ttf"}],
  "emoji": [{"code": ":smile:", "image": "smile"}, {"code": ":)", "image": "sm001"}]
})json";

class TextPackageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The source folder lies beside the assets folder, not in it, so a font the engine finds there
    // can only come from the package's written output.
    srcDir = assets().parent_path() / "src";
    fs::create_directories(srcDir / "fonts");
    // copy_file throws if the font is not installed at this path, so these tests depend on the
    // machine having it.
    fs::copy_file(kLatinFont, srcDir / "fonts/latin.ttf");
    WriteFile(srcDir / "fonts/notes.ttf", "these bytes are no font");
    // A folder with a font's file name: the path exists, yet it cannot be read as a file.
    fs::create_directories(srcDir / "fonts/folder.ttf");
  }
  // The check is EXPECT because ASSERT cannot be used in a function that returns a value. If the
  // source compiles after all, the failure is recorded and the text is still returned.
  std::string CompileError(const std::string& source) {
    pack::CompiledPackage pkg;
    std::string error;
    EXPECT_FALSE(pack::CompileUiPackage(source, srcDir, pkg, error));
    return error;
  }
  pack::CompiledPackage Compile(const std::string& source = kSource) {
    pack::CompiledPackage pkg;
    std::string error;
    EXPECT_TRUE(pack::CompileUiPackage(source, srcDir, pkg, error)) << error;
    return pkg;
  }
  fs::path srcDir;
};

TEST_F(TextPackageTest, PackageFontsAndEmojiArriveWithThePackageAndLeaveWithIt) {
  std::string error;
  ASSERT_TRUE(pack::WriteUiPackage(Compile(), assets() / "ui/chat.bytes", error)) << error;
  EXPECT_TRUE(fs::exists(assets() / "ui/chat_font0.ttf"));
  // Compiling and writing must not touch the font table; only adding the package does.
  EXPECT_FALSE(gui::Fonts::registered("latin"));
  gui::Package* pkg = gui::Package::AddPackage("ui/chat");
  ASSERT_NE(pkg, nullptr);
  ASSERT_EQ(pkg->fonts().size(), 1u);
  EXPECT_EQ(pkg->fonts()[0].name, "latin");
  EXPECT_TRUE(gui::Fonts::registered("latin"));
  EXPECT_EQ(gui::Emoji::Get(":smile:"), "ui://txt00001sm001");
  EXPECT_EQ(gui::Emoji::Get(":)"), "ui://txt00001sm001");

  // Texts name the package's font; it is the file the source named.
  gui::TextFormat fromPackage;
  fromPackage.font = "latin";
  // The name is looked up when the text is measured, so this must run while the package is loaded.
  // The same file registered directly must then give the same width.
  const int width = gui::Fonts::LineWidth(fromPackage, "Zarvo Wiki");
  ASSERT_TRUE(gui::Fonts::Register("direct", kLatinFont, 0, &error)) << error;
  gui::TextFormat direct;
  direct.font = "direct";
  EXPECT_EQ(width, gui::Fonts::LineWidth(direct, "Zarvo Wiki"));

  // An emoji field draws the package's image in the line.
  auto* root = gui::Stage::Inst();
  // Offscreen size and content scale are equal, so one stage unit is one pixel and layout
  // positions can be used to read the frame.
  root->SetOffscreenSize(200, 60);
  root->SetContentScale(200, 60);
  auto t = gui::New<gui::Text>();
  t->set_emojiEnabled(true);
  t->set_text("hi :smile:");
  t->SetPosition(5, 5);
  root->AddChild(t);
  Step(1);
  auto frame = gui::Renderer::LastFrame();
  ASSERT_NE(frame, nullptr);
  const auto& pieces = t->textField()->richLayout()->pieces;
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_TRUE(pieces[1].isImage);
  EXPECT_FLOAT_EQ(pieces[1].width, 12);
  // Half of the 12 x 12 image is 6, so this reads its centre: field position 5, plus the piece's
  // offset, plus 6. The colour #FFFF00 means high red and green and low blue.
  const uint8_t* px = frame->at(static_cast<int>(5 + pieces[1].x + 6), static_cast<int>(5 + pieces[1].y + 6));
  EXPECT_GT(px[0], 200);
  EXPECT_GT(px[1], 200);
  EXPECT_LT(px[2], 60);

  // Markup names package images by either form of their URL.
  for (const char* markup : {"[img]ui://chat/smile[/img]", "[img]ui://txt00001sm001[/img]"}) {
    gui::RichLayout layout;
    layout.Build(markup, gui::TextMarkup::Ubb, false, gui::TextFormat{}, 0, false);
    ASSERT_EQ(layout.pieces.size(), 1u);
    ASSERT_NE(layout.pieces[0].image, nullptr) << markup;
    EXPECT_EQ(layout.pieces[0].image->width(), 12);
  }

  // A code a script took over stays when the package goes; the package's own go with it.
  gui::Emoji::Add(":)", "pics/other.png");
  // The font "direct" was registered by the test and not by the package, so it has to survive this
  // call, while "latin" must go.
  gui::Package::RemovePackage("chat");
  EXPECT_FALSE(gui::Fonts::registered("latin"));
  EXPECT_TRUE(gui::Fonts::registered("direct"));
  EXPECT_EQ(gui::Emoji::Get(":smile:"), std::nullopt);
  EXPECT_EQ(gui::Emoji::Get(":)"), "pics/other.png");
}

TEST_F(TextPackageTest, ArchivePackagesCarryTheirFontsAsPlainBytes) {
  std::string error;
  const auto qvx = data() / "chat.qvx";
  // The same call that wrote loose files for a .bytes path produces a single archive for this .qvx
  // path, with the font as an entry under the same file name.
  ASSERT_TRUE(pack::WriteUiPackage(Compile(), qvx, error)) << error;
  auto archive = eng::Archive::LoadFromFile(qvx.string());
  ASSERT_NE(archive, nullptr);
  const eng::ArchiveEntry* font = archive->Find("chat_font0.ttf");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->kind, eng::ArchiveAssetKind::Text);
  ASSERT_NE(gui::Package::AddPackage(archive), nullptr);
  EXPECT_TRUE(gui::Fonts::registered("latin"));
  gui::Package::RemoveAllPackages();
  EXPECT_FALSE(gui::Fonts::registered("latin"));
}

TEST_F(TextPackageTest, AMissingFontFileIsLoggedAndTheRestOfThePackageStays) {
  std::string error;
  ASSERT_TRUE(pack::WriteUiPackage(Compile(), assets() / "ui/chat.bytes", error)) << error;
  // The description still lists the font, so the failure appears only when the package is added.
  // It costs that one font, and the emoji are still registered.
  fs::remove(assets() / "ui/chat_font0.ttf");
  ASSERT_NE(gui::Package::AddPackage("ui/chat"), nullptr);
  EXPECT_TRUE(Logged(eng::LogType::Error, "ui: package chat: font latin: the file chat_font0.ttf is missing"));
  EXPECT_FALSE(gui::Fonts::registered("latin"));
  EXPECT_TRUE(gui::Emoji::Get(":smile:").has_value());
}

TEST_F(TextPackageTest, ADescriptionWhoseFontNamesAFolderIsRefusedWhole) {
  auto pkg = Compile();
  auto& desc = pkg.files[0].bytes;
  const std::string file = "chat_font0.ttf", hostile = "../font0.ttf..";
  // The name is overwritten in place inside the compiled bytes. Both names are 14 characters long,
  // so nothing after them shifts and the path is the only thing wrong with the description.
  ASSERT_EQ(file.size(), hostile.size());
  auto at = std::search(desc.begin(), desc.end(), file.begin(), file.end());
  ASSERT_NE(at, desc.end());
  std::copy(hostile.begin(), hostile.end(), at);
  gui::ByteBuffer bytes(desc.data(), desc.size());
  // The callback supplies no file at all. That alone does not refuse a package, as the last test
  // here adds one with the same callback, so the null result comes from the description.
  EXPECT_EQ(gui::Package::AddPackage(bytes, [](const std::string&) { return std::nullopt; }, "chat"), nullptr);
  EXPECT_TRUE(Logged(eng::LogType::Error, "ui: package chat has a malformed description"));
  EXPECT_FALSE(gui::Fonts::registered("latin"));
  EXPECT_EQ(gui::Emoji::count(), 0u);
}

TEST_F(TextPackageTest, BadFontAndEmojiSourcesAreRefusedWithThePlaceAndTheReason) {
  // Each row swaps one piece of kSource for a faulty one. The row for ":)" uses the ~ delimiter
  // because its text contains a bracket followed by a quote, which would end a plain raw string.
  // In the "a\nb" row the backslash reaches the JSON reader, which turns it into a real line
  // break.
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  } cases[] = {
      {R"("fonts": [{"name": "latin", "file": "fonts/latin.ttf"}])", R"("fonts": {"latin": 1})", "fonts: needs a list"},
      {R"("name": "latin", "file")", R"("name": "la tin", "file")",
       "fonts[0].name: needs 1 to 64 letters, digits, '_' or '-'"},
      {R"("fonts/latin.ttf")", R"("../latin.ttf")", "fonts[0].file: \"../latin.ttf\" is outside the source's folder"},
      {R"("fonts/latin.ttf")", R"("fonts/absent.ttf")", "fonts[0].file: cannot read fonts/absent.ttf"},
      {R"("fonts/latin.ttf")", R"("fonts/folder.ttf")", "fonts[0].file: cannot read"},
      {R"("fonts/latin.ttf")", R"("fonts/notes.ttf")", "fonts[0].file: fonts/notes.ttf is not a TrueType or OpenType font"},
      {R"({"name": "latin", "file": "fonts/latin.ttf"}])",
       R"({"name": "latin", "file": "fonts/latin.ttf"}, {"name": "latin", "file": "fonts/latin.ttf"}])",
       "fonts[1].name: a font named \"latin\" is already in the package"},
      {R"("code": ":smile:")", R"("code": "")", "emoji[0].code: needs 1 to 32 bytes without a line break"},
      {R"("code": ":smile:")", R"("code": "a\nb")", "emoji[0].code: needs 1 to 32 bytes without a line break"},
      {R"~("code": ":)")~", R"("code": ":smile:")", "emoji[1].code: \":smile:\" is already in the table"},
      {R"("image": "sm001")", R"("image": "nothing")", "emoji[1].image: \"nothing\" is no image of this package"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string source = kSource;
    const size_t at = source.find(c.from);
    // A piece that no longer occurs in kSource would leave the source valid, so this stops the
    // test before it can blame the compiler.
    ASSERT_NE(at, std::string::npos);
    source.replace(at, std::string(c.from).size(), c.to);
    const std::string error = CompileError(source);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(TextPackageTest, PackagesWithoutFontsOrEmojiKeepTheirDescription) {
  // The table after the sprites is written only when there is something in it.
  const char* plain = R"({"id": "p0000001", "name": "p", "images": [{"id": "i1", "name": "a", "color": "#FF0000"}]})";
  auto pkg = Compile(plain);
  gui::ByteBuffer bytes(pkg.files[0].bytes.data(), pkg.files[0].bytes.size());
  gui::Package* p = gui::Package::AddPackage(bytes, [](const std::string&) { return std::nullopt; }, "p");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->fonts().empty());
  EXPECT_TRUE(p->emoji().empty());
  EXPECT_EQ(pkg.files.size(), 2u);  // the description and one atlas
}

}  // namespace
