// Packages: compiled by the package compiler, added from built-in files or an archive, items
// created with their children at their indexes, the object factory, unload and reload.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "pack_ui_compiler.h"
#include "platform/engine/archive.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

// A small boot-like package: a screen with a background, a bar, a label, a logo from a picture
// file, a button with two icon loaders, and a toast transition.
const char* kSource = R"({
  "id": "jkpdgi4v", "name": "boot",
  "images": [
    {"id": "img01", "name": "red", "color": "#FF0000", "width": 8, "height": 8},
    {"id": "img02", "name": "logo", "file": "pics/logo.png"}
  ],
  "components": [
    {"id": "mtlp2", "name": "LoadingBar", "extension": "progressBar", "width": 400, "height": 20, "max": 100,
     "children": [
       {"type": "graph", "name": "back", "width": 400, "height": 20, "fill": "#202020"},
       {"type": "image", "name": "barLight", "src": "red", "x": 0, "y": 0},
       {"type": "graph", "name": "bar", "width": 400, "height": 20, "fill": "#00FF00"}
     ]},
    {"id": "im7oa", "name": "btn_icon", "extension": "button", "width": 120, "height": 40, "title": "OK",
     "children": [
       {"type": "graph", "name": "face", "width": 120, "height": 40, "fill": "#3366CC"},
       {"type": "loader", "name": "icon0", "width": 20, "height": 20},
       {"type": "loader", "name": "icon1", "width": 20, "height": 20},
       {"type": "text", "name": "title", "y": 10, "width": 120, "height": 26, "autoSize": "none",
        "align": "center", "fontSize": 16, "color": "#FFFFFF"},
       {"type": "loader", "name": "icon", "width": 20, "height": 20}
     ]},
    {"id": "jgf50", "name": "ResUpdate", "width": 1136, "height": 640,
     "children": [
       {"type": "graph", "name": "bg", "width": 1136, "height": 640, "fill": "#102030",
        "relations": [{"type": "size"}]},
       {"type": "group", "name": "boxInfo"},
       {"name": "bar", "src": "LoadingBar", "x": 368, "y": 500, "value": 30},
       {"type": "image", "name": "dot", "src": "img01", "x": 4, "y": 4, "group": "boxInfo"},
       {"type": "text", "name": "lbBar", "x": 368, "y": 540, "text": "正在检查资源", "fontSize": 20,
        "color": "#FFFFFF"},
       {"type": "image", "name": "imgLogo", "src": "logo", "x": 10, "y": 10},
       {"name": "btn", "src": "btn_icon", "x": 500, "y": 300, "title": "Go", "icon": "ui://jkpdgi4vimg01"},
       {"type": "loader", "name": "pic", "url": "ui://jkpdgi4vimg01", "width": 16, "height": 16,
        "fill": "scale"},
       {"type": "list", "name": "list", "width": 200, "height": 100, "scroll": true,
        "defaultItem": "btn_icon", "items": [{"title": "a"}, {"title": "b"}, {"title": "c"}]}
     ],
     "transitions": [
       {"name": "t0", "keyframes": [
         {"target": "lbBar", "time": 0, "alpha": 0, "y": 560},
         {"target": "lbBar", "time": 0.5, "alpha": 1, "y": 540}
       ]}
     ]}
  ]
})";

// Fixture for the package tests. SetUp writes the one picture kSource names, Compile turns a
// source into a package held in memory, and AddBuiltin writes that package under the assets
// directory and adds it from there.
class PackageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A sibling of the assets directory: the compiler resolves picture paths such as pics/logo.png
    // against srcDir, while AddPackage("ui/boot") finds its file under assets.
    srcDir = assets().parent_path() / "src";
    // stbi_write_png does not create directories, so pics must exist before the picture is
    // written.
    std::filesystem::create_directories(srcDir / "pics");
    // A 4 x 2 picture: blue on the left half, white on the right.
    uint8_t px[4 * 2 * 4];
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        // Rows follow each other without padding, four bytes a pixel: pixel (3, 1) starts at byte
        // (1 * 4 + 3) * 4 = 28.
        uint8_t* p = px + (y * 4 + x) * 4;
        p[0] = x < 2 ? 0 : 255;
        p[1] = x < 2 ? 0 : 255;
        p[2] = 255;
        p[3] = 255;
      }
    // The last argument is the row stride in bytes, 4 pixels of 4 bytes. A fatal failure here
    // keeps the test body from running.
    ASSERT_TRUE(stbi_write_png((srcDir / "pics/logo.png").c_str(), 4, 2, 4, px, 16));
  }

  // The checks are EXPECT because ASSERT returns without a value and so fits only void functions.
  // After a failure the caller still gets pkg, in whatever state the compiler left it.
  pack::CompiledPackage Compile(const std::string& source = kSource) {
    pack::CompiledPackage pkg;
    std::string error;
    EXPECT_TRUE(pack::CompileUiPackage(source, srcDir, pkg, error)) << error;
    return pkg;
  }

  // Returns null if the package is refused, so callers check the pointer before using it. The name
  // passed to AddPackage leaves out the .bytes extension of the written file.
  gui::Package* AddBuiltin() {
    std::string error;
    EXPECT_TRUE(pack::WriteUiPackage(Compile(), assets() / "ui/boot.bytes", error)) << error;
    return gui::Package::AddPackage("ui/boot");
  }

  std::filesystem::path srcDir;
};

TEST_F(PackageTest, CompiledPackageRoundTripsWithChildrenAtTheirIndexes) {
  gui::Package* pkg = AddBuiltin();
  ASSERT_NE(pkg, nullptr);
  EXPECT_EQ(pkg->id(), "jkpdgi4v");
  EXPECT_EQ(pkg->name(), "boot");
  // An item URL is the package id directly followed by the item id, with no separator: jkpdgi4v
  // and jgf50.
  EXPECT_EQ(gui::Package::ItemUrl("boot", "ResUpdate"), "ui://jkpdgi4vjgf50");

  // obj keeps the tree alive; screen and the child pointers taken from it below are plain
  // pointers.
  auto obj = gui::Package::CreateObjectFromURL("ui://jkpdgi4vjgf50");
  auto* screen = dynamic_cast<gui::Component*>(obj.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_FLOAT_EQ(screen->width(), 1136);
  // The group counts as a child and takes index 1, so the indexes below match the order of the
  // entries in the source.
  ASSERT_EQ(screen->numChildren(), 9u);
  EXPECT_NE(screen->GetChildAtAs<gui::Graph>(0), nullptr);
  EXPECT_NE(screen->GetChildAtAs<gui::Group>(1), nullptr);
  auto* bar = screen->GetChildAtAs<gui::ProgressBar>(2);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->name(), "bar");
  EXPECT_FLOAT_EQ(bar->x(), 368);
  // The value comes from the entry in ResUpdate, the maximum of 100 from the LoadingBar component
  // itself.
  EXPECT_DOUBLE_EQ(bar->value(), 30);
  ASSERT_NE(bar->bar(), nullptr);
  EXPECT_FLOAT_EQ(bar->bar()->width(), 120);  // 30 % of 400
  // The child named bar is resized within the setter; no frame has to pass before the width is
  // read.
  bar->set_value(100);
  EXPECT_FLOAT_EQ(bar->bar()->width(), 400);
  EXPECT_NE(bar->GetChildAtAs<gui::Image>(1), nullptr);

  auto* text = screen->GetChildAtAs<gui::Text>(4);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "正在检查资源");
  EXPECT_EQ(text->textFormat().size, 20);
  EXPECT_EQ(text->textFormat().color, gui::Color::White());
  // The source gives lbBar no width, so it comes from measuring the text: six full-width glyphs at
  // size 20 take roughly 120.
  EXPECT_GT(text->width(), 100);

  auto* logo = screen->GetChildAtAs<gui::Image>(5);
  ASSERT_NE(logo, nullptr);
  ASSERT_NE(logo->texture(), nullptr);
  // The entry for imgLogo gives no size, so the image takes that of the 4 x 2 picture written in
  // SetUp.
  EXPECT_FLOAT_EQ(logo->width(), 4);
  EXPECT_FLOAT_EQ(logo->height(), 2);

  auto* btn = screen->GetChildAtAs<gui::Button>(6);
  ASSERT_NE(btn, nullptr);
  // The title in the ResUpdate entry wins over the component's own "OK", and the button hands it
  // on to its child named title.
  EXPECT_EQ(btn->title(), "Go");
  auto* title = btn->GetChildAs<gui::Text>("title");
  EXPECT_EQ(title->text(), "Go");
  // A fixed-size text keeps the size the package gives, also in its display object.
  EXPECT_EQ(title->autoSize(), gui::AutoSize::None);
  EXPECT_FLOAT_EQ(title->width(), 120);
  EXPECT_FLOAT_EQ(title->textField()->width(), 120);
  EXPECT_FLOAT_EQ(title->textField()->height(), 26);
  EXPECT_EQ(btn->icon(), "ui://jkpdgi4vimg01");
  // The icon works like the title: the button passes the URL to its child loader named icon, which
  // loads the picture.
  EXPECT_EQ(btn->GetChildAs<gui::Loader>("icon")->url(), "ui://jkpdgi4vimg01");
  EXPECT_NE(btn->GetChildAs<gui::Loader>("icon")->texture(), nullptr);

  auto* pic = screen->GetChildAtAs<gui::Loader>(7);
  ASSERT_NE(pic, nullptr);
  EXPECT_NE(pic->texture(), nullptr);
  EXPECT_FLOAT_EQ(pic->content()->width(), 16);  // an 8 x 8 picture scaled to fit 16 x 16

  auto* list = screen->GetChildAtAs<gui::List>(8);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->numChildren(), 3u);
  EXPECT_NE(list->scrollPane(), nullptr);
  EXPECT_EQ(list->GetChildAtAs<gui::Button>(1)->title(), "b");
  // The rows are 40 high, as btn_icon is, and have no gap: the third starts at 2 * 40 = 80, and
  // three make a content height of 120, more than the 100 the list shows.
  EXPECT_FLOAT_EQ(list->GetChildAt(2)->y(), 80);
  EXPECT_FLOAT_EQ(list->scrollPane()->contentHeight(), 120);

  // Groups hide their members; relations made from the package follow the parent.
  screen->GetChildAt(1)->set_visible(false);
  // Child 3 is the dot, which names boxInfo as its group but stays a direct child of the screen.
  // The check reads its display object, where the group's state takes effect.
  EXPECT_FALSE(screen->GetChildAt(3)->displayObject()->visible());
  screen->SetSize(1400, 700);
  // The background's size relation names no target and so follows the parent: 1136 + (1400 - 1136)
  // = 1400.
  EXPECT_FLOAT_EQ(screen->GetChildAt(0)->width(), 1400);

  ASSERT_NE(screen->GetTransition("t0"), nullptr);
  EXPECT_EQ(screen->GetTransitionAt(0), screen->GetTransition("t0"));
}

TEST_F(PackageTest, TransitionsPlayThroughTheFramesAndCallBackAtTheEnd) {
  ASSERT_NE(AddBuiltin(), nullptr);
  auto screen = std::dynamic_pointer_cast<gui::Component>(gui::Package::CreateObject("boot", "ResUpdate"));
  ASSERT_NE(screen, nullptr);
  gui::Stage::Inst()->AddChild(screen);
  int ended = 0;
  gui::Object* lb = screen->GetChild("lbBar");
  // Play applies the keyframes at time 0 at once, so the start values can be read before the first
  // step.
  screen->GetTransition("t0")->Play([&] { ++ended; });
  EXPECT_FLOAT_EQ(lb->alpha(), 0);
  EXPECT_FLOAT_EQ(lb->y(), 560);
  // At the midpoint of the two keyframes alpha is 0.5 and y is 560 - 0.5 * 20 = 550. The
  // tolerances leave room for rounding in the summed frame times.
  Step(15, 1.0f / 60);  // 0.25 s: half way
  EXPECT_NEAR(lb->alpha(), 0.5f, 0.02f);
  EXPECT_NEAR(lb->y(), 550, 0.5f);
  EXPECT_EQ(ended, 0);
  // That makes 31 frames. Thirty would fill the 0.5 s exactly, and the extra one keeps rounding
  // from leaving the transition just short of its end.
  Step(16, 1.0f / 60);
  EXPECT_EQ(ended, 1);
  EXPECT_FLOAT_EQ(lb->alpha(), 1);
  EXPECT_FLOAT_EQ(lb->y(), 540);
  // More frames after the end must not call the callback again.
  Step(30);
  EXPECT_EQ(ended, 1);
}

TEST_F(PackageTest, FactoryMakesTheRegisteredClassesPerUrlAndPerType) {
  struct MyScreen : gui::Component {
    gui::ProgressBar* m_bar = nullptr;
    gui::Text* m_lbBar = nullptr;
    // Runs once the children exist, so they can be fetched by index here. The members are plain
    // pointers into the tree and are valid only as long as it is.
    void OnConstruct() override {
      m_bar = GetChildAtAs<gui::ProgressBar>(2);
      m_lbBar = GetChildAtAs<gui::Text>(4);
    }
  };
  struct MyLoader : gui::Loader {};
  struct MyButton : gui::Button {};
  // An item can be registered by its id URL or by its name URL. Both are given before the package
  // is added, when the name cannot be resolved to an item yet.
  gui::ObjectFactory::SetItemType("ui://jkpdgi4vjgf50", [] { return gui::New<MyScreen>(); });
  gui::ObjectFactory::SetItemType("ui://boot/btn_icon", [] { return gui::New<MyButton>(); });
  // This applies to loaders as a type, not to one item, so it covers both pic on the screen and
  // icon0 inside the button.
  gui::ObjectFactory::SetLoaderType([] { return gui::New<MyLoader>(); });
  ASSERT_NE(AddBuiltin(), nullptr);
  auto obj = gui::Package::CreateObject("boot", "ResUpdate");
  auto* screen = dynamic_cast<MyScreen*>(obj.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->m_bar, nullptr);
  ASSERT_NE(screen->m_lbBar, nullptr);
  EXPECT_EQ(screen->m_lbBar->name(), "lbBar");
  EXPECT_NE(dynamic_cast<MyLoader*>(screen->GetChild("pic")), nullptr);
  // The class registered for an item is also used when that item is created as a child of another
  // component.
  auto* btn = dynamic_cast<MyButton*>(screen->GetChild("btn"));
  ASSERT_NE(btn, nullptr);
  EXPECT_NE(dynamic_cast<MyLoader*>(btn->GetChild("icon0")), nullptr);
  // The item reports its id URL although the class was registered under the name form.
  EXPECT_EQ(btn->packageItem()->url(), "ui://jkpdgi4vim7oa");
}

TEST_F(PackageTest, ArchivePackageUnloadsAndReloadsItsAtlasesWhileStayingAdded) {
  std::string error;
  auto qvx = data() / "boot.qvx";
  ASSERT_TRUE(pack::WriteUiPackage(Compile(), qvx, error)) << error;
  auto archive = eng::Archive::LoadFromFile(qvx.string());
  ASSERT_NE(archive, nullptr);
  gui::Package* pkg = gui::Package::AddPackage(archive);
  ASSERT_NE(pkg, nullptr);
  EXPECT_EQ(gui::Package::AddPackage(archive), pkg);  // added once per id

  auto obj = gui::Package::CreateObject("boot", "ResUpdate");
  auto* logo = dynamic_cast<gui::Component*>(obj.get())->GetChildAtAs<gui::Image>(5);
  // The texture is held across the unload and the reload, so the checks below follow one and the
  // same object.
  auto tex = logo->texture();
  ASSERT_NE(tex, nullptr);
  ASSERT_NE(tex->bitmap(), nullptr);
  // The sprite tells where the logo lies in the atlas. Its rectangle is used again after the
  // reload, which reads the same file and so finds the same layout.
  const gui::AtlasSprite* sprite = pkg->GetSprite("img02");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->atlas->file, "boot_atlas0.png");
  EXPECT_FLOAT_EQ(sprite->rect.width, 4);
  EXPECT_FLOAT_EQ(sprite->originalSize.y, 2);

  archive->Unload(true);
  // This disposes the atlas textures and drops their pixels but keeps the package and its items
  // registered, so lookups by name and by URL still succeed.
  pkg->UnloadAssets();
  EXPECT_TRUE(tex->disposed());
  EXPECT_EQ(tex->bitmap(), nullptr);
  EXPECT_NE(gui::Package::GetByName("boot"), nullptr);  // still added
  EXPECT_NE(gui::Package::GetItemByURL("ui://jkpdgi4vjgf50"), nullptr);

  // The first archive has been unloaded, so the file is loaded afresh to supply the pixels again.
  auto again = eng::Archive::LoadFromFile(qvx.string());
  ASSERT_TRUE(pkg->ReloadAssets(again));
  EXPECT_FALSE(tex->disposed());  // the same texture object shows the new pixels
  auto bmp = tex->bitmap();
  ASSERT_NE(bmp, nullptr);
  // The top-left pixel of the logo within the atlas, from its blue half. Blue alone would also be
  // 255 in the white half; red being 0 tells the two apart.
  const uint8_t* blue = bmp->at(static_cast<int>(sprite->rect.x), static_cast<int>(sprite->rect.y));
  EXPECT_EQ(blue[2], 255);
  EXPECT_EQ(blue[0], 0);
}

TEST_F(PackageTest, BranchVariantsReplaceItems) {
  std::string source = kSource;
  // The 15 characters replaced are the searched text itself, up to and including the space after
  // the comma. If kSource no longer contained it, find would return npos and replace would throw.
  source.replace(source.find(R"("name": "red", )"), 15, R"("name": "red", "branches": {"en": "img02"}, )");
  std::string error;
  ASSERT_TRUE(pack::WriteUiPackage(Compile(source), assets() / "ui/boot.bytes", error)) << error;
  ASSERT_NE(gui::Package::AddPackage("ui/boot"), nullptr);
  auto red = gui::Package::GetItemByURL("ui://jkpdgi4vimg01");
  // With no branch set, an item stands for itself.
  EXPECT_EQ(red->getBranch()->id, "img01");
  // The branch is looked up at each getBranch call, so the item fetched before the change now
  // leads to img02.
  gui::Package::set_branch("en");
  EXPECT_EQ(red->getBranch()->id, "img02");
}

TEST_F(PackageTest, MalformedOrMissingPackagesAreRefusedWithALogLine) {
  EXPECT_EQ(gui::Package::AddPackage("ui/none"), nullptr);
  EXPECT_TRUE(Logged(eng::LogType::Error, "ui/none not found"));
  // A path that climbs out of the assets directory yields null as well.
  EXPECT_EQ(gui::Package::AddPackage("../outside"), nullptr);

  auto pkg = Compile();
  // The first compiled file is the package description. A copy is taken because it is cut at
  // several lengths and then reused with another version number.
  auto desc = pkg.files.front().bytes;
  // The cuts fall inside the magic number, shortly after the header, in the middle and one byte
  // before the end, so even a single missing byte must be noticed.
  for (size_t cut : {size_t(3), size_t(20), desc.size() / 2, desc.size() - 1}) {
    std::vector<uint8_t> part(desc.begin(), desc.begin() + static_cast<long>(cut));
    EXPECT_EQ(gui::Package::AddPackage(gui::ByteBuffer(part), {}), nullptr) << cut;
  }
  EXPECT_TRUE(Logged(eng::LogType::Error, "malformed description"));
  // A description of another format version is refused by its number.
  gui::ByteBuffer older;
  // The header is a 4-byte magic number and a 2-byte version. Everything from byte 6 on is copied
  // unchanged, so the version is the only difference; the 6 must follow any change to the header's
  // layout.
  older.WriteUint(gui::PackageFormat::Magic);
  older.WriteUshort(1);
  older.WriteBytes(desc.data() + 6, desc.size() - 6);
  EXPECT_EQ(gui::Package::AddPackage(gui::ByteBuffer(older.bytes()), {}), nullptr);
  EXPECT_TRUE(Logged(eng::LogType::Error, "of format version 1; this host reads version 2"));
  // None of the refused attempts may leave a package registered.
  EXPECT_TRUE(gui::Package::packages().empty());
}

TEST_F(PackageTest, CompilerRefusesBadSources) {
  // The error is a fragment to be found in the compiler's message, so the wording around it may
  // change.
  struct Case {
    std::string source, error;
  };
  // Each source breaks a rule of its own: unreadable JSON, a picture path leading out of the
  // source directory, a child whose src matches nothing, a repeated id, a colour that is not in
  // hex form, and a missing package id.
  const Case cases[] = {
      {"not json", "not valid JSON"},
      {R"({"id": "p", "name": "n", "images": [{"id": "a", "name": "x", "file": "../../etc/passwd"}]})", "outside"},
      {R"({"id": "p", "name": "n", "components": [{"id": "c", "name": "C", "children": [{"src": "nope"}]}]})",
       "names no item"},
      {R"({"id": "p", "name": "n", "images": [{"id": "a", "name": "x"}, {"id": "a", "name": "y"}]})", "two items"},
      {R"({"id": "p", "name": "n", "images": [{"id": "a", "name": "x", "color": "red"}]})", "bad colour"},
      {R"({"name": "n"})", "needs an \"id\""},
  };
  for (const auto& c : cases) {
    // A fresh package and message for each case, so that text left by an earlier one cannot
    // satisfy the check.
    pack::CompiledPackage pkg;
    std::string error;
    EXPECT_FALSE(pack::CompileUiPackage(c.source, srcDir, pkg, error)) << c.source;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// An atlas whose PNG header declares 16000 x 16000 pixels (2 GB decoded) in a package archive
// that is otherwise sound: refused before decoding, with the bound in the log, like any image.
TEST_F(PackageTest, AnAtlasDeclaringAHugeSizeIsRefusedBeforeDecoding) {
  std::string error;
  auto qvx = data() / "boot.qvx";
  ASSERT_TRUE(pack::WriteUiPackage(Compile(), qvx, error)) << error;
  auto bytes = zarvo::test::ReadFile(qvx);
  std::vector<uint8_t> raw(bytes.begin(), bytes.end());
  // This parse only serves to find where the atlas lies; the archive under test is loaded from the
  // patched bytes further down.
  auto parsed = eng::Archive::Parse(raw, 0, "boot", &error);
  ASSERT_NE(parsed, nullptr) << error;
  bool patched = false;
  for (const auto& e : parsed->entries()) {
    if (e.name != "boot_atlas0.png") continue;
    const size_t png = 16 + e.offset;  // the body follows the 16-byte header
    for (int i = 0; i < 4; ++i) {
      // A PNG starts with an 8-byte signature, then the chunk's 4-byte length and 4-byte type,
      // which puts the width at byte 16 and the height at byte 20. 16000 is 0x3E80, so the bytes
      // become 00 00 3E 80.
      raw[png + 16 + i] = uint8_t(16000u >> (24 - 8 * i));  // IHDR width and height, big-endian
      raw[png + 20 + i] = uint8_t(16000u >> (24 - 8 * i));
    }
    patched = true;
  }
  // Stops here if no entry had the expected atlas name, before an unpatched archive reaches the
  // checks below.
  ASSERT_TRUE(patched);
  // The checksum covers everything after the 16-byte header and so has to be computed again over
  // the patched bytes. The archive then loads, and the refusal comes from the image bound.
  const uint32_t crc = eng::Crc32(std::span<const uint8_t>(raw.data() + 16, raw.size() - 16));
  // Stored at bytes 8 to 11 with the lowest byte first, the opposite of the order used in the PNG
  // header.
  for (int i = 0; i < 4; ++i) raw[8 + i] = uint8_t(crc >> (8 * i));
  auto archive = eng::Archive::LoadFromMemory(raw);
  ASSERT_NE(archive, nullptr);
  // The description is intact, so the package is added and the screen can be created; only the
  // picture is missing.
  ASSERT_NE(gui::Package::AddPackage(archive), nullptr);
  auto obj = gui::Package::CreateObject("boot", "ResUpdate");
  ASSERT_NE(obj, nullptr);
  auto* logo = dynamic_cast<gui::Component*>(obj.get())->GetChildAtAs<gui::Image>(5);
  ASSERT_NE(logo, nullptr);
  // Either outcome will do, no texture at all or a texture without a bitmap, as long as no pixels
  // were decoded.
  EXPECT_TRUE(logo->texture() == nullptr || logo->texture()->bitmap() == nullptr);
  EXPECT_TRUE(Logged(eng::LogType::Error, "ui: package boot: atlas boot_atlas0.png is not an image (image too large: "
                                          "16000x16000 (at most 8192 a side))"));
}

// A package may say a group belongs to itself, or two groups to each other: refused, so a
// visibility change does not recurse without end.
TEST_F(PackageTest, AGroupNeverContainsItself) {
  auto a = gui::New<gui::Group>(), b = gui::New<gui::Group>();
  // Refused without an error: the group simply stays null.
  a->set_group(a.get());
  EXPECT_EQ(a->group(), nullptr);
  a->set_group(b.get());
  // The group a is already in b, so this would close a loop. The refused call changes nothing, and
  // the link from a to b stays.
  b->set_group(a.get());
  EXPECT_EQ(a->group(), b.get());
  EXPECT_EQ(b->group(), nullptr);
  a->set_visible(false);  // ends: a's members are looked up among its parent's children
  b->set_visible(false);
  EXPECT_FALSE(b->visible());
}

}  // namespace
