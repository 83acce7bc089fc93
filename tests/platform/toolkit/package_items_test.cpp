// Packages and their items as programs list and make them: the items with their kinds, sizes
// and exported flags, objects made on a later frame, branch variants, dependencies between
// packages (a missing one is named), and removal.
#include <gtest/gtest.h>

#include "pack_ui_compiler.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "support/ui_package.h"

namespace {

using zarvo::test::EngineTest;

// A shared package of art; "lobby" uses it.
const char* kCommon = R"({
  "id": "cmn00001", "name": "common",
  "images": [{"id": "px001", "name": "pixel", "color": "#FFFFFF", "width": 2, "height": 2}],
  "components": [{"id": "frm01", "name": "Frame", "width": 50, "height": 30}]
})";

// The flag has a variant for "en" only, the screen for "en" and "fr", and every variant has its
// own width, so a test can tell from the width which item was used. Nothing in here draws on the
// items of "common": the package is needed only because it is listed as a dependency.
const char* kLobby = R"({
  "id": "lby00001", "name": "lobby",
  "dependencies": [{"id": "cmn00001", "name": "common"}],
  "images": [
    {"id": "flg01", "name": "flag", "color": "#FF0000", "width": 12, "height": 8, "branches": {"en": "flg02"}},
    {"id": "flg02", "name": "flag_en", "color": "#0000FF", "width": 16, "height": 8, "exported": false}
  ],
  "components": [
    {"id": "scr01", "name": "Screen", "width": 320, "height": 200, "branches": {"en": "scr02", "fr": "scr03"},
     "children": [{"type": "image", "name": "flag", "src": "flag"}]},
    {"id": "scr02", "name": "Screen_en", "width": 330, "height": 210},
    {"id": "scr03", "name": "Screen_fr", "width": 340, "height": 220},
    {"id": "row01", "name": "Row", "extension": "button", "width": 100, "height": 20, "exported": false}
  ]
})";

// Packages are written as real files under the assets folder, because AddPackage looks for a
// dependency beside the package that needs it.
class PackageItemsTest : public EngineTest {
 protected:
  // Compiles `source` into <assets>/ui/<name>.bytes (and its atlases).
  void Write(const char* source, const std::string& name) {
    // The ASSERT leaves only this helper, not the test that called it, so a test goes on after a
    // failed write and fails again at its own checks.
    ASSERT_TRUE(zarvo::test::InstallUiPackage(source, assets(), "ui/" + name + ".bytes"));
  }
};

TEST_F(PackageItemsTest, ItemsListTheirKindNameIdSizeAndExportedFlag) {
  // "common" has to be there first: adding the lobby without it is refused.
  Write(kCommon, "common");
  Write(kLobby, "lobby");
  gui::Package* lobby = gui::Package::AddPackage("ui/lobby");
  ASSERT_NE(lobby, nullptr);
  struct Row {
    const char* name;
    gui::PackageItemKind type;
    gui::ObjectKind objectType;
    const char* id;
    int width, height;
    bool exported;
  };
  // "type" is what the item is in the package and "objectType" what is made from it. They differ
  // for Row, a component item whose extension makes it a button.
  const Row rows[] = {
      {"flag", gui::PackageItemKind::Image, gui::ObjectKind::Image, "flg01", 12, 8, true},
      {"flag_en", gui::PackageItemKind::Image, gui::ObjectKind::Image, "flg02", 16, 8, false},
      {"Screen", gui::PackageItemKind::Component, gui::ObjectKind::Component, "scr01", 320, 200, true},
      {"Screen_en", gui::PackageItemKind::Component, gui::ObjectKind::Component, "scr02", 330, 210, true},
      {"Screen_fr", gui::PackageItemKind::Component, gui::ObjectKind::Component, "scr03", 340, 220, true},
      {"Row", gui::PackageItemKind::Component, gui::ObjectKind::Button, "row01", 100, 20, false},
  };
  for (const Row& r : rows) {
    auto item = lobby->GetItemByName(r.name);
    // A missing item ends the test here, since the checks below read through the pointer.
    ASSERT_NE(item, nullptr) << r.name;
    EXPECT_EQ(item->type, r.type) << r.name;
    EXPECT_EQ(item->objectType, r.objectType) << r.name;
    EXPECT_EQ(item->id, r.id) << r.name;
    EXPECT_EQ(item->width, r.width) << r.name;
    EXPECT_EQ(item->height, r.height) << r.name;
    EXPECT_EQ(item->exported, r.exported) << r.name;
    EXPECT_EQ(item->url(), std::string("ui://lby00001") + r.id) << r.name;
  }
  // Plus the atlas, which is never exported.
  ASSERT_EQ(lobby->items().size(), std::size(rows) + 1);
  EXPECT_EQ(lobby->items().back()->type, gui::PackageItemKind::Atlas);
  EXPECT_FALSE(lobby->items().back()->exported);
  // The names are gathered from the items and each is listed once, although both the flag and the
  // screen have an "en" variant.
  EXPECT_EQ(lobby->branchNames(), (std::vector<std::string>{"en", "fr"}));
  ASSERT_EQ(lobby->dependencies().size(), 1u);
  EXPECT_EQ(lobby->dependencies()[0].name, "common");
}

TEST_F(PackageItemsTest, ObjectsAreMadeOnALaterFrameAndRefusedForItemsNotExported) {
  Write(kCommon, "common");
  ASSERT_NE(gui::Package::AddPackage("ui/common"), nullptr);
  struct Case {
    const char* url;
    bool made;
    const char* logged;  // the log line of a refusal
  };
  // An item can be named by package and item name with a slash, or by the two ids run together.
  // The atlas exists but cannot be made into an object, so its refusal is logged differently from
  // that of a name that is not there.
  const Case cases[] = {
      {"ui://common/Frame", true, nullptr},
      {"ui://cmn00001frm01", true, nullptr},
      {"ui://common/pixel", true, nullptr},
      {"ui://common/Nothing", false, "no package item at ui://common/Nothing"},
      {"ui://cmn00001atlas0", false, "is not exported"},
  };
  for (const Case& c : cases) {
    int calls = 0;
    std::shared_ptr<gui::Object> got;
    // The callback holds references to locals of this loop round, so the Step below has to run
    // before they go out of scope.
    gui::Package::CreateObjectAsync(c.url, [&](std::shared_ptr<gui::Object> obj) {
      ++calls;
      got = std::move(obj);
    });
    EXPECT_EQ(calls, 0) << c.url << ": not in the call";
    Step(1);
    // The callback comes for refused items as well, with null, so a caller waiting for it is never
    // left hanging.
    EXPECT_EQ(calls, 1) << c.url;
    EXPECT_EQ(got != nullptr, c.made) << c.url;
    if (c.logged) EXPECT_TRUE(Logged(eng::LogType::Error, c.logged)) << c.url;
    // Further frames must not deliver the same request again.
    Step(3);
    EXPECT_EQ(calls, 1) << c.url << ": called once";
  }
  int calls = 0;
  std::shared_ptr<gui::Object> frame;
  // The same request with package and item name as separate arguments.
  gui::Package::CreateObjectAsync("common", "Frame", [&](std::shared_ptr<gui::Object> obj) {
    ++calls;
    frame = std::move(obj);
  });
  Step(1);
  ASSERT_EQ(calls, 1);
  ASSERT_NE(dynamic_cast<gui::Component*>(frame.get()), nullptr);
  EXPECT_FLOAT_EQ(frame->width(), 50);

  // Removed before the frame comes: the callback gets null.
  std::shared_ptr<gui::Object> late = gui::New<gui::Graph>();
  // "late" starts out as a real object, so finding null afterwards proves that the callback ran
  // and was given null.
  gui::Package::CreateObjectAsync("ui://common/Frame", [&](std::shared_ptr<gui::Object> obj) { late = obj; });
  gui::Package::RemovePackage("common");
  Step(1);
  EXPECT_EQ(late, nullptr);
  // An object made before the removal keeps its item, which forgets the package.
  ASSERT_NE(frame->packageItem(), nullptr);
  EXPECT_EQ(frame->packageItem()->owner, nullptr);
  // The url is made from the package's id, so without an owner there is none to give.
  EXPECT_EQ(frame->packageItem()->url(), "");
}

TEST_F(PackageItemsTest, BranchesChooseTheItemVariantObjectsAreMadeOf) {
  Write(kCommon, "common");
  Write(kLobby, "lobby");
  // Only the lobby is added by name. "common" comes in with it as its dependency.
  ASSERT_NE(gui::Package::AddPackage("ui/lobby"), nullptr);
  struct Case {
    const char* branch;
    float screenWidth;
    float flagWidth;  // the screen's child made from "flag"
  };
  const Case cases[] = {
      {"", 320, 12},
      {"en", 330, 16},
      {"fr", 340, 12},  // no "fr" variant of the flag: the main item
      {"de", 320, 12},  // a branch no item has
  };
  for (const Case& c : cases) {
    // The branch is changed while the package is already loaded, and the objects made after that
    // follow it. The cases share one package, so each also shows that nothing sticks from the
    // branch before.
    gui::Package::set_branch(c.branch);
    auto screen = std::dynamic_pointer_cast<gui::Component>(gui::Package::CreateObject("lobby", "Screen"));
    ASSERT_NE(screen, nullptr) << c.branch;
    EXPECT_FLOAT_EQ(screen->width(), c.screenWidth) << c.branch;
    // The flag is made on its own here, straight from the package, so its variant is checked apart
    // from that of the screen.
    auto flag = gui::Package::CreateObject("lobby", "flag");
    ASSERT_NE(flag, nullptr) << c.branch;
    EXPECT_FLOAT_EQ(flag->width(), c.flagWidth) << c.branch;
    // Asks the main item for its variant directly. With "" or "de" the width is 320 again, that of
    // the main item.
    auto variant = gui::Package::GetByName("lobby")->GetItemByName("Screen")->getBranch();
    EXPECT_FLOAT_EQ(static_cast<float>(variant->width), c.screenWidth) << c.branch;
  }
}

TEST_F(PackageItemsTest, AMissingDependencyIsNamedAndRefusesThePackage) {
  Write(kLobby, "lobby");
  // "common" is not there: the lobby is refused and the missing package named.
  EXPECT_EQ(gui::Package::AddPackage("ui/lobby"), nullptr);
  EXPECT_NE(gui::Package::lastError().find("needs the package common (id cmn00001)"), std::string::npos)
      << gui::Package::lastError();
  EXPECT_TRUE(Logged(eng::LogType::Error, "needs the package common"));
  // A refused package must not stay behind in the list of packages.
  EXPECT_EQ(gui::Package::GetByName("lobby"), nullptr);

  // Beside it, the dependency is added first, by itself.
  Write(kCommon, "common");
  gui::Package* lobby = gui::Package::AddPackage("ui/lobby");
  ASSERT_NE(lobby, nullptr);
  // The successful call has cleared the error of the failed one before it.
  EXPECT_EQ(gui::Package::lastError(), "");
  EXPECT_NE(gui::Package::GetByName("common"), nullptr);
  // The lobby and the dependency that was added for it.
  EXPECT_EQ(gui::Package::packages().size(), 2u);

  // Removing the package another depends on is allowed and logged.
  gui::Package::RemovePackage("common");
  EXPECT_TRUE(Logged(eng::LogType::Warning, "package common is removed while lobby depends on it"));
  EXPECT_EQ(gui::Package::GetByName("common"), nullptr);
  // The lobby stays listed without its dependency. Removal does not spread to the packages that
  // depend on the removed one.
  EXPECT_NE(gui::Package::GetByName("lobby"), nullptr);
}

TEST_F(PackageItemsTest, DescriptionsFromBytesDoNotLookForDependenciesAndCyclesAreRefused) {
  // From bytes: nothing is looked for, the missing package is named.
  pack::CompiledPackage lobby;
  std::string error;
  // Compiled in memory only, so the lobby has no file in the assets folder.
  ASSERT_TRUE(pack::CompileUiPackage(kLobby, assets(), lobby, error)) << error;
  Write(kCommon, "common");  // beside nothing: bytes have no folder
  auto source = [](const std::string&) { return std::optional<std::vector<uint8_t>>(); };
  // "common" lies in the ui folder at this point and still is not picked up, because a description
  // given as bytes does not say where to look.
  EXPECT_EQ(gui::Package::AddPackage(gui::ByteBuffer(lobby.files[0].bytes), source), nullptr);
  EXPECT_NE(gui::Package::lastError().find("needs the package common"), std::string::npos);

  // Two packages that depend on each other: neither is added, and nothing loops.
  Write(R"({"id": "aaaa0001", "name": "a", "dependencies": [{"id": "bbbb0001", "name": "b"}]})", "a");
  // Adding "a" needs "b", which in turn needs "a", and that one is not finished yet.
  Write(R"({"id": "bbbb0001", "name": "b", "dependencies": [{"id": "aaaa0001", "name": "a"}]})", "b");
  EXPECT_EQ(gui::Package::AddPackage("ui/a"), nullptr);
  EXPECT_EQ(gui::Package::GetByName("a"), nullptr);
  // "b" was only tried on behalf of "a" and must not be left registered either.
  EXPECT_EQ(gui::Package::GetByName("b"), nullptr);
}

TEST_F(PackageItemsTest, TheCompilerRefusesBadDependencies) {
  struct Case {
    const char* deps;
    const char* error;
  };
  // The packages are told apart by id: "self0001" under the name "other" still counts as the
  // package itself, and "c1" listed as "c" and then as "d" is a repeat, reported under the later
  // name. The last case has an empty but valid list and fails on the "exported" flag of its image,
  // where a number is no substitute for true or false.
  const Case cases[] = {
      {R"("dependencies": {"id": "x"})", "\"dependencies\" must be a list"},
      {R"("dependencies": [{"id": "cmn00001"}])", "dependencies[0]: needs an \"id\" and a \"name\""},
      {R"("dependencies": [{"id": "self0001", "name": "other"}])", "dependencies[0]: a package cannot depend on itself"},
      {R"("dependencies": [{"id": "c1", "name": "c"}, {"id": "c1", "name": "d"}])", "dependencies[1]: \"d\" is listed twice"},
      {R"("dependencies": [], "images": [{"id": "i1", "name": "i", "exported": 1}])", "\"exported\" must be true or false"},
  };
  for (const Case& c : cases) {
    // Each fragment is set behind the id and name of the package, and the closing brace is added
    // here, so a fragment must not bring its own.
    std::string source = std::string(R"({"id": "self0001", "name": "self", )") + c.deps + "}";
    pack::CompiledPackage pkg;
    std::string error;
    EXPECT_FALSE(pack::CompileUiPackage(source, assets(), pkg, error)) << c.deps;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.deps << " -> " << error;
    // A refusal must leave no half-written output that a caller could install by mistake.
    EXPECT_TRUE(pkg.files.empty()) << c.deps;
  }
}

}  // namespace
