// The walk of the host's own types: one case per row of tests/binding/data/host_surface.json.
// Each case checks the type's registration record (constructor kind, each method's static flag
// and argument counts per signature, each property's static flag, getter and setter), then from
// a script: the constructor (or its rejection), every property read once (read-only ones keep
// their value when assigned), every method found and called once.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "binding_fixture.h"
#include "host/app.h"
#include "host/ui_manager.h"
#include "platform/channel/channel.h"
#include "platform/device/device.h"
#include "platform/engine/archive.h"
#include "platform/engine/texture.h"
#include "platform/jsbridge/byte_buffer.h"
#include "resources/deflate_utils.h"
#include "screens/res_update_view.h"

namespace zarvo::test {
namespace {

using nlohmann::json;

// The table is parsed on first use and then shared, as the row list is needed before the tests
// run. The parser is told not to throw: a missing or broken file gives a discarded value, which is
// not an object, so RowIndexes returns no rows and ListsEveryRowOnce reports the file.
const json& Surface() {
  static const json surface = [] {
    std::ifstream in(ZARVO_HOST_SURFACE);
    return json::parse(in, nullptr, false);
  }();
  return surface;
}

std::vector<size_t> RowIndexes() {
  std::vector<size_t> out;
  const json& s = Surface();
  if (s.is_object() && s.contains("rows"))
    for (size_t i = 0; i < s["rows"].size(); ++i) out.push_back(i);
  return out;
}

// A test name may hold only letters, digits and underscores, so a type such as A<B.C> becomes
// A_B_C_. Two types that differ only in such characters would collide. The cast is needed because
// isalnum is undefined for negative char values.
std::string CaseName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = Surface()["rows"][info.param]["type"].get<std::string>();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// [[least, most], ...] of a member's signatures.
json Counts(const jsb::Member& m) {
  // Signatures keep their order of registration: one taking exactly 2 arguments and one taking 3
  // to 4 give [[2,2],[3,4]]. The comparison with the table is by position, so the table must list
  // them in the same order.
  json out = json::array();
  for (const auto& s : m.signatures) out.push_back({s.minArgs, s.maxArgs});
  return out;
}

// Searches the type itself first and then its bases, so an inherited method is found and a
// redeclared one hides that of the base. The static flag is part of the match: a static and an
// instance method may share a name. Returns null when the chain ends.
const jsb::Member* FindMethod(const jsb::TypeInfo* t, const std::string& name, bool isStatic) {
  for (; t; t = t->base)
    for (const auto& m : t->methods)
      if (m.name == name && m.isStatic == isStatic) return &m;
  return nullptr;
}

// Goes up the bases like FindMethod but matches by name alone; the caller checks the static flag
// as a separate expectation.
const jsb::Property* FindProperty(const jsb::TypeInfo* t, const std::string& name) {
  for (; t; t = t->base)
    for (const auto& p : t->properties)
      if (p.name == name) return &p;
  return nullptr;
}

class HostSurfaceTest : public BindingTest, public ::testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(assets() / "ui");
    // The built-in UI files must be in the assets folder before the app and its views start below.
    for (auto& e : fs::directory_iterator(fs::path(ZARVO_BUILTIN_DIR) / "ui"))
      fs::copy_file(e.path(), assets() / "ui" / e.path().filename());
    // The walk calls the listed methods for real, so the device layer is first given no installer
    // command and told to refuse a restart.
    device::Support::Configure({.installerCommand = "", .refuseRestart = true, .argv = {"zarvo-host"}});
    channel::Config c;
    c.userId = "walker";
    channel::Plugin::Configure(c);
    Zarvo::App::Inst().Run();
    Zarvo::UiManager::Inst().Init();
    Zarvo::ResUpdateView::Inst().Show();
    Step(2);

    // From here on, SetUp defines globals (tex, ab, buf, role, uiBytes) that the script
    // expressions in the table's rows can name. The 2 x 2 texture takes 2 * 2 * 4 = 16 bytes.
    SetGlobal("tex", std::make_shared<eng::Texture>(2, 2, std::vector<uint8_t>(16, 255)));
    auto archive = eng::Archive::LoadFromMemory(
        eng::Archive::Write({{"walk.txt", eng::ArchiveAssetKind::Text, {'w', 'a', 'l', 'k'}}}));
    // A fatal failure in SetUp keeps the test body from running, so no row is walked without its
    // archive.
    ASSERT_NE(archive, nullptr);
    SetGlobal("ab", archive);
    std::vector<uint8_t> deflated = {0x78, 0x9c};
    auto raw = Zarvo::DeflateUtils::CompressString("walk");
    deflated.insert(deflated.end(), raw.begin(), raw.end());
    SetGlobal("buf", jsb::ByteBuffer::Copy(deflated.data(), deflated.size()));
    env->Eval(R"(
      var Z = host.Zarvo;
      var role = new host.channel.RoleInfo();
      var uiBytes = new host.gui.ByteBuffer(new ArrayBuffer(8));
      // The descriptor of `name` on `obj` or up its prototype chain.
      function descriptorOf(obj, name) {
        for (let o = obj; o; o = Object.getPrototypeOf(o)) {
          const d = Object.getOwnPropertyDescriptor(o, name);
          if (d) return d;
        }
        return undefined;
      }
    )");
  }
};

TEST(HostSurfaceData, ListsEveryRowOnce) {
  const json& s = Surface();
  ASSERT_TRUE(s.is_object()) << ZARVO_HOST_SURFACE << " does not parse";
  std::set<std::string> types;
  // insert reports false for a type that is already in the set, so a repeated row fails under its
  // own name.
  for (const auto& row : s["rows"]) EXPECT_TRUE(types.insert(row["type"].get<std::string>()).second) << row["type"];
  EXPECT_EQ(types.size(), 35u);  // the rows of the table of own types
}

TEST_P(HostSurfaceTest, RowIsRegisteredAndCallableAsListed) {
  const json& row = Surface()["rows"][GetParam()];
  const std::string type = row["type"];
  const std::string full = "Zarvo." + type;
  // Type names can contain characters such as '<' and '.', which only the bracket form accepts.
  const std::string T = "Z['" + type + "']";
  const jsb::TypeInfo* info = env->types().FindByName(full);
  ASSERT_NE(info, nullptr) << full << " is not bound";
  ASSERT_EQ(Eval("typeof " + T), "function");

  // Constructor.
  const json& ctor = row["constructor"];
  // The table describes a constructor in one of three ways: "rejected", "plain" (one signature
  // without arguments), or a list of argument counts. For "plain" the expected counts are [[0,0]]
  // and the one call is `new T()`; for a list, the row's "construct" holds the argument texts.
  if (ctor == "rejected") {
    EXPECT_TRUE(info->rejectedConstructor);
    EXPECT_EQ(Thrown("new " + T + "()"), "invalid arguments to " + full + " constructor");
  } else {
    EXPECT_FALSE(info->rejectedConstructor);
    const json expected = ctor == "plain" ? json::array({{0, 0}}) : ctor;
    EXPECT_EQ(Counts(info->constructor), expected) << "constructor";
    const json construct = ctor == "plain" ? json::array({""}) : row["construct"];
    // One call per signature; without this check a signature could go without a call.
    ASSERT_EQ(construct.size(), expected.size());
    for (const auto& args : construct)
      EXPECT_EQ(Eval("new " + T + "(" + args.get<std::string>() + ") instanceof " + T), "true") << "new(" << args << ")";
  }
  // `inst` is a global that the property and method steps below share, so the effects of one step
  // are still there for the next.
  if (row.contains("instance")) env->Eval("var inst = " + row["instance"].get<std::string>() + ";");

  // Properties: the record, then one read (and an assignment) from the script.
  for (const auto& p : row["properties"]) {
    const std::string name = p["name"];
    const bool isStatic = p.value("static", false);
    const bool writable = p["access"] == "get/set";
    SCOPED_TRACE(type + "." + name);
    const jsb::Property* prop = FindProperty(info, name);
    ASSERT_NE(prop, nullptr) << "no property";
    EXPECT_EQ(prop->isStatic, isStatic);
    EXPECT_TRUE(static_cast<bool>(prop->getter));
    EXPECT_EQ(static_cast<bool>(prop->setter), writable);
    ASSERT_TRUE(isStatic || row.contains("instance")) << "the row needs an instance";
    const std::string target = isStatic ? T : "inst";
    const std::string key = "'" + name + "'";
    // The script must see the same access as the record shows: a getter each time, and a setter
    // only for get/set.
    EXPECT_EQ(Eval("var d = descriptorOf(" + target + ", " + key + "); !!(d && d.get) + ',' + !!(d && d.set)"),
              std::string("true,") + (writable ? "true" : "false"));
    // Stored on globalThis because Thrown runs the code inside a function, while the checks below
    // read `before` in another evaluation. A writable property gets this same value back, so the
    // walk hardly disturbs the host.
    EXPECT_EQ(Thrown("globalThis.before = " + target + "[" + key + "]"), "no exception");
    if (writable) {
      EXPECT_EQ(Thrown(target + "[" + key + "] = before"), "no exception");
    } else {
      // Assigning a read-only property is ignored (scripts run in sloppy mode): it keeps its value.
      EXPECT_EQ(Eval(target + "[" + key + "] = 12345; var after = " + target + "[" + key + "];"
                     "before === after || (before !== before && after !== after)"),
                "true");
    }
  }

  // Methods: the record, then one call.
  for (const auto& m : row["methods"]) {
    const std::string name = m["name"];
    const bool isStatic = m.value("static", false);
    SCOPED_TRACE(type + "." + name);
    const jsb::Member* member = FindMethod(info, name, isStatic);
    ASSERT_NE(member, nullptr) << "no method";
    EXPECT_EQ(Counts(*member), m["args"]);
    ASSERT_TRUE(isStatic || row.contains("instance")) << "the row needs an instance";
    const std::string target = isStatic ? T : "inst";
    EXPECT_EQ(Eval("typeof " + target + "['" + name + "']"), "function");
    // "call" is the argument text, pasted between the parentheses. The result is not looked at;
    // the method only has to return without an exception.
    EXPECT_EQ(Thrown(target + "['" + name + "'](" + m["call"].get<std::string>() + ")"), "no exception");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostSurfaceTest, ::testing::ValuesIn(RowIndexes()), CaseName);

// Members the table leaves to a route of our own: each manager's one instance is `Inst` (its
// own static or its generic base's), and `new` gives the same object.
TEST_F(BindingTest, EveryManagerIsReachedThroughInst) {
  Zarvo::App::Inst().Run();
  for (const char* type : {"LoadManager", "SoundManager", "Logger", "MsgBoxView", "ResUpdateView", "App", "Timer",
                           "SocketManager", "SdkEventHandle"}) {
    const std::string T = std::string("host.Zarvo.") + type;
    // A constructor called with `new` may return an existing object, which is how `new T()` can be
    // identical to T.Inst.
    EXPECT_EQ(Eval(T + ".Inst instanceof " + T + " && new " + T + "() === " + T + ".Inst"), "true") << type;
  }
}

}  // namespace
}  // namespace zarvo::test
