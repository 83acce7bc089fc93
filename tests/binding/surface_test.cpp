// The script surface held to what it promises: the declarations against the run time, the
// enumerations, disposed holders, objects made by `new`, host failure texts and load handlers.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "binding/resources_payload.h"
#include "binding_fixture.h"
#include "base/global.h"
#include "base/loom.h"
#include "platform/jsbridge/bind.h"
#include "platform/jsbridge/dts.h"
#include "platform/engine/archive.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/texture.h"
#include "binding/engine_values.h"
#include "platform/skeleton/skeleton_support.h"
#include "resources/load_manager.h"
#include "support/process.h"
#include "ui/components/ui_classes.h"
#include "ui/richtext/rich_text_class.h"

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Searches the folders of PATH in order and returns the first regular file named node. An unset
// PATH is read as an empty list, and an empty path is returned when nothing matches, which the
// caller turns into a skipped test.
fs::path FindNode() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path candidate = fs::path(dir) / "node";
    std::error_code ec;
    // The error_code form makes a folder that cannot be read count as no match instead of
    // throwing. Empty PATH entries are passed over, since they would make the candidate a relative
    // path in the working folder.
    if (!dir.empty() && fs::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

// Fixture for the wide checks of the script surface. It prepares the roots and the Loom so that
// tests can load files they write under data(), and it undoes the one native override a test
// makes. Most tests run script through env and compare the text that Eval or Thrown gives back.
class SurfaceTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    Zarvo::Global::LocalRoot = data().string() + "/";
    Zarvo::Global::StreamPath = assets().string() + "/";
    Zarvo::Loom::Initialize();
  }
  void TearDown() override {
    // LoadHandlersAreTheFunctionsThemselves replaces this global function. It is cleared here so
    // that the replacement goes even when that test stops early.
    Zarvo::ScriptHandlerKey = nullptr;
    BindingTest::TearDown();
  }
};

// What the run time offers under every registered name: the same shape as the declarations'
// walk (tests/binding/data/declared_members.js) writes.
json RuntimeMembers(BindingTest& t, jsb::Env& env, const std::vector<std::string>& names) {
  (void)t;
  // A name is split at dots outside angle brackets only: "Zarvo.Singleton<Zarvo.Logger>" becomes
  // "Zarvo" and "Singleton<Zarvo.Logger>". Members are gathered up the prototype chain, so
  // inherited ones count, and what each function or object has by nature is left out. Sorting
  // makes the lists comparable, and a name that leads to no function is written as null.
  const std::string walk = R"((function (names) {
    var out = {};
    names.forEach(function (full) {
      var parts = [], cur = '', depth = 0;
      for (var i = 0; i < full.length; i++) {
        var c = full[i];
        if (c === '<') depth++;
        if (c === '>') depth--;
        if (c === '.' && depth === 0) { parts.push(cur); cur = ''; } else cur += c;
      }
      parts.push(cur);
      var v = host;
      parts.forEach(function (p) { v = v == null ? undefined : v[p]; });
      if (typeof v !== 'function') { out[full] = null; return; }
      var statics = {}, instance = {};
      for (var f = v; f && f !== Function.prototype; f = Object.getPrototypeOf(f))
        Object.getOwnPropertyNames(f).forEach(function (n) {
          if (['length', 'name', 'prototype', 'arguments', 'caller'].indexOf(n) < 0) statics[n] = true;
        });
      for (var o = v.prototype; o && o !== Object.prototype; o = Object.getPrototypeOf(o))
        Object.getOwnPropertyNames(o).forEach(function (n) { if (n !== 'constructor') instance[n] = true; });
      out[full] = { statics: Object.keys(statics).sort(), instance: Object.keys(instance).sort() };
    });
    return JSON.stringify(out);
  }))";
  env.Eval("var __walk = " + walk + ";");
  // The names go in as JSON text, which is a valid script literal with its quotes escaped, and the
  // result comes back as one JSON string, so no object has to be converted by the bridge under
  // test.
  return json::parse(env.EvalToString("__walk(" + json(names).dump() + ")"));
}

// Every registered type is reachable by its name in the declarations and at run time, with the
// same static and instance members, and every enumeration with the same values.
TEST_F(SurfaceTest, DeclarationsAndRunTimeAgreeOnEveryNameMemberAndValue) {
  const fs::path node = FindNode();
  const fs::path tsLib = fs::path(ZARVO_SOURCE_DIR) / "node_modules/typescript/lib/typescript.js";
  // Node and the TypeScript library are tools of the machine, not of the program, so their absence
  // skips the test instead of failing it.
  if (node.empty()) GTEST_SKIP() << "node is not installed (./run setup installs it)";
  if (!fs::is_regular_file(tsLib)) GTEST_SKIP() << tsLib << " is missing (./run setup runs npm ci)";

  const std::string dts = jsb::EmitDeclarations(*env);
  const std::vector<std::string> names = env->types().Names();
  WriteFile(data() / "zarvo.d.ts", dts);
  WriteFile(data() / "names.json", json(names).dump());
  std::string log;
  // The walk over the declarations runs as a separate program: it gets the TypeScript library, the
  // declarations and the names, and writes its result to declared.json. An exit code other than 0
  // ends the test and prints its log.
  ASSERT_EQ(RunProgram({node.string(), (fs::path(ZARVO_SOURCE_DIR) / "tests/binding/data/declared_members.js").string(),
                        tsLib.string(), (data() / "zarvo.d.ts").string(), (data() / "names.json").string(),
                        (data() / "declared.json").string()},
                       data() / "walk.log", log),
            0)
      << log;
  const json declared = json::parse(ReadFile(data() / "declared.json"));
  EXPECT_TRUE(declared["diagnostics"].empty()) << declared["diagnostics"].dump(2);
  const json runtime = RuntimeMembers(*this, *env, names);

  // Guards against an empty or shrunken register, with which the loop below would pass without
  // checking much.
  ASSERT_GT(names.size(), 80u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Indexing a const json requires the key to exist, so each walk has to write an entry for
    // every name, with null for one it cannot find. The two ASSERTs rely on that null.
    const json& d = declared["types"][name];
    const json& r = runtime[name];
    ASSERT_FALSE(r.is_null()) << "not reachable at run time";
    ASSERT_FALSE(d.is_null()) << "not declared";
    EXPECT_EQ(d["statics"], r["statics"]) << "static members differ";
    EXPECT_EQ(d["instance"], r["instance"]) << "instance members differ";
    const jsb::TypeInfo* t = env->types().FindByName(name);
    if (!t->enumValues.empty()) {
      ASSERT_TRUE(d.contains("enum")) << "declared as no enumeration";
      // Each registered value is looked up in the declarations and at run time. The comparison of
      // sizes afterwards catches the other direction, a declared key that the register does not
      // have.
      for (const auto& [key, value] : t->enumValues) {
        EXPECT_EQ(d["enum"][key], value) << key;
        EXPECT_EQ(Eval("host." + name + "." + key), std::to_string(value)) << key;
      }
      EXPECT_EQ(d["enum"].size(), t->enumValues.size());
    }
  }
}

TEST_F(SurfaceTest, EnumerationsAreNamedAtRunTime) {
  EXPECT_EQ(Eval("var Z = host.Zarvo; [Z.HttpState.Success, Z.HttpState.NetError, Z.ResponseType.Image, Z.AssetType.Txt,"
                 " Z.AssetState.Fail, Z.LoadState.WaitEval, Z.SoundChannelState.Playing].join()"),
            "0,2,3,6,4,6,2");
  // A load by kind takes the enumeration's value.
  WriteFile(data() / "txt/b.txt", "by kind");
  // Z is still defined because the var of the first Eval became a script global, which later calls
  // share.
  env->Eval("var got = null; host.Zarvo.LoadManager.Inst.Load('txt/b.txt', Z.AssetType.Txt, (u, d) => got = d);");
  ASSERT_TRUE(StepUntil([&] { return Eval("got") != "null"; }));
  EXPECT_EQ(Eval("got"), "by kind");
}

TEST_F(SurfaceTest, GenericBasesAreReachedByTheirKeys) {
  // The key contains a dot and angle brackets, so it can only be reached with brackets and quotes.
  // Inst through the base is the very object that Inst through the derived class gives.
  EXPECT_EQ(Eval("host.Zarvo['Singleton<Zarvo.SocketManager>'].Inst === host.Zarvo.SocketManager.Inst"), "true");
  // The base is there for its static members; constructing it raises.
  EXPECT_EQ(Thrown("new host.Zarvo['Singleton<Zarvo.SocketManager>']()"),
            "invalid arguments to Zarvo.Singleton<Zarvo.SocketManager> constructor");
}

// A disposed holder raises when touched, whether the script or the load manager disposed it.
TEST_F(SurfaceTest, AHolderRaisesWhenTouchedOnceDisposed) {
  const auto png = BlocksPng(4, 4, {0xFF0000});
  WriteFile(data() / "img/a.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  env->Eval("var LM = host.Zarvo.LoadManager.Inst, img = null;"
            "LM.LoadImage('img/a.png', (url, asset) => img = asset);");
  ASSERT_TRUE(StepUntil([&] { return Eval("img !== null") == "true"; }));
  // Both properties are read while the holder is alive, so the exceptions below come from the
  // disposal and not from a failed load.
  EXPECT_EQ(Eval("[img.Tex.width, img.NTex !== null].join()"), "4,true");
  // Here the load manager disposes the holder while the script keeps its reference; the two cases
  // below dispose from the script.
  env->Eval("LM.OnFileDelete('img/a.png');");
  EXPECT_EQ(Thrown("img.NTex"), "Zarvo.ImageAsset: the object was destroyed or disposed");
  EXPECT_EQ(Thrown("img.Tex"), "Zarvo.ImageAsset: the object was destroyed or disposed");

  env->Eval("var b = new host.Zarvo.BufferAsset(new Uint8Array([1]).buffer); b.Dispose();");
  EXPECT_EQ(Thrown("b.bytes"), "Zarvo.BufferAsset: the object was destroyed or disposed");
  env->Eval("var at = new host.Zarvo.AtlasAsset(); at.Dispose();");
  EXPECT_EQ(Thrown("at.data"), "Zarvo.AtlasAsset: the object was destroyed or disposed");
}

// Hooks that run while `new` makes an object see the very object `new` returns.
TEST_F(SurfaceTest, ANewObjectIsTheSameScriptObjectInHooksDuringItsConstruction) {
  Zarvo::RegisterUiClasses();
  Zarvo::RegisterRichTextClass();
  // The hook runs inside the constructor, before made is assigned, so it can only store the field
  // it is given. The comparison with made has to wait until new has returned.
  env->Eval("var RT = host.Zarvo.ZRichTextField, seen = [];"
            "RT.RichTextResize = (field) => seen.push(field);"
            "var made = new RT();");
  // every() is true for an empty array, so this line makes sure that the hook ran at all.
  EXPECT_NE(Eval("seen.length"), "0");
  EXPECT_EQ(Eval("seen.every(f => f === made) && made instanceof RT"), "true");
  env->Eval("made.text = 'abc'; made.setChange(); made.ensureSizeCorrect();");
  EXPECT_EQ(Eval("seen[seen.length - 1] === made"), "true");
  // The hook is a static member and would outlive this test's field.
  env->Eval("RT.RichTextResize = null;");
}

// A host failure reaches the script with the host stack, without the folders of native files.
TEST_F(SurfaceTest, HostFailureTextsCarryNoNativePaths) {
  {
    // The inner block closes these scopes once the function is installed; Thrown then runs without
    // them.
    v8::Isolate::Scope is(env->isolate());
    v8::HandleScope hs(env->isolate());
    auto ctx = env->context();
    v8::Context::Scope cs(ctx);
    // A native function that throws a C++ exception. The wrapper made by MakeHostFunction has to
    // turn it into a script exception, since it must not pass through V8's frames.
    auto fn = jsb::MakeHostFunction(env.get(), [](const v8::FunctionCallbackInfo<v8::Value>&) {
      throw std::runtime_error("the disk is full");
    });
    jsb::Ignore(ctx->Global()->Set(ctx, jsb::Str(env->isolate(), "failing"), fn));
  }
  const std::string text = Thrown("failing()");
  // rfind with position 0 is a test for the beginning of the text. It is an ASSERT because the
  // next line relies on finding ",stack:", whose length is the 7 added there.
  ASSERT_EQ(text.rfind("host exception: the disk is full,stack:", 0), 0u) << text;
  const std::string stack = text.substr(text.find(",stack:") + 7);
  EXPECT_NE(stack.find("  at "), std::string::npos) << text;
  // A slash would betray a folder, and "[0x" an address in memory; neither may reach the script.
  EXPECT_EQ(stack.find('/'), std::string::npos) << text;
  EXPECT_EQ(stack.find("[0x"), std::string::npos) << text;
  // A fixed stack with known frames: "/opt/build/zarvo-host(+0x8887d) [0x55d1c0de]" keeps its file
  // name and offset and loses folder and address, while a frame that names only a function stays
  // as it is.
  EXPECT_EQ(jsb::detail::ScriptFacingStack("  at /opt/build/zarvo-host(+0x8887d) [0x55d1c0de]\n"
                                           "  at /usr/lib/x86_64-linux-gnu/libnode.so.108(+0x12) [0x7f00]\n"
                                           "  at Zarvo::LoadManager::Load(std::string const&)\n"),
            "  at zarvo-host(+0x8887d)\n  at libnode.so.108(+0x12)\n  at Zarvo::LoadManager::Load(std::string const&)\n");
}

// Two different functions for one url are two handlers even when their keys collide; the same
// function twice is one.
TEST_F(SurfaceTest, LoadHandlersAreTheFunctionsThemselves) {
  // Every function now gets the key 7, so all handlers collide and only a comparison of the
  // functions themselves can tell them apart.
  Zarvo::ScriptHandlerKey = [](v8::Local<v8::Function>) -> uintptr_t { return 7; };
  WriteFile(data() / "txt/c.txt", "shared");
  env->Eval("var got = [], LM = host.Zarvo.LoadManager.Inst;"
            "var first = (u, d) => got.push('first ' + d), second = (u, d) => got.push('second ' + d);"
            "LM.LoadTxt('txt/c.txt', first); LM.LoadTxt('txt/c.txt', second); LM.LoadTxt('txt/c.txt', first);");
  ASSERT_TRUE(StepUntil([&] { return Eval("got.length") == "2"; }));
  // Two more frames give a third call the chance to appear, should the repeated first handler have
  // been stored twice.
  Step(2);
  // The handlers are called in the order in which they were added.
  EXPECT_EQ(Eval("got.join('|')"), "first shared|second shared");
}

}  // namespace
}  // namespace zarvo::test

namespace zarvo::test {
namespace {

// A hook that never returns is stopped after the environment's call time; the frame's error
// reaches the engine log and the next frame runs scripts again.
TEST_F(SurfaceTest, AnEndlessHookIsStoppedAndTheGameGoesOn) {
  env->set_callTimeLimit(std::chrono::milliseconds(200));
  // calls is raised before the loop is entered, so the stopped call is counted too, and only the
  // first call hangs.
  env->Eval("var calls = 0; host.Zarvo.Timer.Inst.updateAction = ms => { calls++; if (calls === 1) while (true) {} };");
  Step(1);
  EXPECT_TRUE(Logged(eng::LogType::Exception, "script terminated: a call into script ran longer than 200 ms"));
  Step(1);
  EXPECT_EQ(Eval("calls"), "2");
  // A chunk and a timer are calls of their own too.
  try {
    env->Eval("for (;;) {}");
    ADD_FAILURE() << "an endless chunk came back";
  } catch (const jsb::ScriptError& e) {
    EXPECT_STREQ(e.what(), "script terminated: a call into script ran longer than 200 ms");
  }
  // Both timers are due in the same Tick. The first is stopped at its limit, and the second still
  // runs, because each timer has a time limit of its own.
  env->Eval("var later = 0; setTimeout(() => { for (;;) {} }, 0); setTimeout(() => later++, 0);");
  env->Tick();
  EXPECT_EQ(Eval("later"), "1");
  EXPECT_TRUE(Logged(eng::LogType::Exception, "timer: script terminated"));
  Step(1);
  // The count goes from 2 to 3 only: env->Tick() alone runs the timers but not updateAction, which
  // needs a whole frame.
  EXPECT_EQ(Eval("calls"), "3");
}

// A call under a shorter limit than the call before it is stopped at its own limit, not at the
// earlier call's (the watchdog was waiting for that one's deadline).
TEST_F(SurfaceTest, AShorterLimitThanTheLastCallsIsKept) {
  env->set_callTimeLimit(std::chrono::seconds(30));
  // Any short call will do; its purpose is to leave the watchdog waiting for a deadline 30 s away.
  EXPECT_EQ(Eval("1 + 1"), "2");
  env->set_callTimeLimit(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(env->Eval("for (;;) {}"), jsb::ScriptError);
  // Far below the 5 s of the set-up's calls and the 30 s of the last one.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "stopped at an earlier limit";
}

// The host calls back into script from inside a script call: the nested call shares the
// outer call's time, and stopping it unwinds both.
TEST_F(SurfaceTest, AnEndlessScriptInsideANestedCallStopsTheOuterCallToo) {
  env->set_callTimeLimit(std::chrono::milliseconds(200));
  WriteFile(data() / "txt/d.txt", "x");
  // The load's own handler runs before OnLoadFinish, so after reaches 1 although the hook then
  // never returns.
  env->Eval("var after = 0; host.Zarvo.LoadManager.Inst.OnLoadFinish = () => { for (;;) {} };"
            "host.Zarvo.LoadManager.Inst.LoadTxt('txt/d.txt', () => after++);");
  ASSERT_TRUE(StepUntil([&] { return Logged(eng::LogType::Exception, "script terminated"); }, 600));
  EXPECT_EQ(Eval("after"), "1");
  // The termination does not stick to the environment: a plain evaluation works right after it.
  EXPECT_EQ(Eval("1 + 1"), "2");
}

}  // namespace
}  // namespace zarvo::test

namespace zarvo::test {
namespace {

// A native component that counts its frames, so that the test can see whether an object set
// inactive from script still gets them.
struct FrameCounter : eng::Component {
  int frames = 0;
  void OnFrame() override { ++frames; }
};

TEST_F(SurfaceTest, SceneObjectsTheirTransformsAndComponents) {
  // A vector property takes a plain object with x, y and z as well as a host Vector3.
  env->Eval("var E = host.eng, go = new E.SceneObject('hero'), arm = new E.SceneObject('arm');"
            "go.transform.position = {x: 1, y: 2, z: 3}; go.transform.scale = new E.Vector3(2, 2, 2);"
            "arm.transform.parent = go.transform;");
  EXPECT_EQ(Eval("[go.name, go.transform.position.y, go.transform.scale.x, go.transform.rotation.z].join()"), "hero,2,2,0");
  // join writes null and undefined as nothing, so the last comma of the expected text stands for
  // GetChild(1), which is past the only child and raises nothing.
  EXPECT_EQ(Eval("[go.transform.childCount, go.transform.children[0] === arm.transform, arm.transform.parent === go.transform,"
                 " arm.transform.sceneObject === arm, go.transform.GetChild(1)].join()"),
            "1,true,true,true,");
  EXPECT_EQ(Eval("E.SceneObject.Find('arm') === arm"), "true");

  // Components by type: the most derived bound class, or a base.
  EXPECT_EQ(Eval("var t = host.Zarvo.Timer.Inst, holder = t.sceneObject;"
                 "[holder.GetComponent(host.Zarvo.Timer) === t, holder.GetComponents(E.Component).indexOf(t) >= 0,"
                 " t.GetComponent(host.Zarvo.Timer) === t, t.transform === holder.transform, t.name === holder.name,"
                 " go.GetComponent(host.Zarvo.Timer), go.GetComponents(E.Component).length].join()"),
            "true,true,true,true,true,,0");
  EXPECT_EQ(Thrown("go.GetComponent(5)"), "a host type (its constructor, such as host.eng.Component) was expected");

  // An inactive object's components (and its children's) get no frames.
  auto* counter = eng::FindObject("arm")->AddComponent<FrameCounter>();
  Step(2);
  EXPECT_EQ(counter->frames, 2);
  env->Eval("go.SetActive(false);");
  // activeOwn is the object's own switch and activeInTree also takes in its parents: arm was never
  // switched off, but is inactive through go.
  EXPECT_EQ(Eval("[go.activeOwn, arm.activeOwn, arm.activeInTree].join()"), "false,true,false");
  Step(2);
  EXPECT_EQ(counter->frames, 2);
  env->Eval("go.SetActive(true);");
  Step(1);
  // The same component goes on from 2 to 3; switching off paused it and did not replace it.
  EXPECT_EQ(counter->frames, 3);

  // Destroyed with its children at the end of the frame; touching them then raises.
  env->Eval("var pos = arm.transform; E.SceneObject.Destroy(go);");
  Step(1);
  EXPECT_EQ(Thrown("go.name"), "eng.SceneObject: the object was destroyed or disposed");
  EXPECT_EQ(Thrown("arm.SetActive(true)"), "eng.SceneObject: the object was destroyed or disposed");
  EXPECT_EQ(Thrown("pos.position"), "eng.Transform: the object was destroyed or disposed");
}

TEST_F(SurfaceTest, EngineObjectsAndArchives) {
  const auto png = BlocksPng(2, 2, {0x00FF00});
  std::shared_ptr<eng::Texture> tex = eng::Texture::Decode(png);
  ASSERT_TRUE(tex);
  tex->set_name("grass");
  SetGlobal("tex", tex);
  // The native id is written into the script and compared there, so the joined text holds "true"
  // and not a number that changes from run to run.
  EXPECT_EQ(Eval("[tex instanceof host.eng.Object, tex.name, tex.objectId === " + std::to_string(tex->objectId()) +
                 ", tex.width].join()"),
            "true,grass,true,2");
  // Destroy marks the texture, but the shared pointer held here keeps the native object, so its
  // name and its destroyed flag can still be read. The script can read destroyed as well.
  env->Eval("tex.name = 'moss'; tex.Destroy();");
  EXPECT_EQ(tex->name(), "moss");
  EXPECT_TRUE(tex->destroyed());
  EXPECT_EQ(Eval("tex.destroyed"), "true");

  auto bytes = eng::Archive::Write({{"a.txt", eng::ArchiveAssetKind::Text, {'a'}},
                                    {"b.png", eng::ArchiveAssetKind::Texture, png}});
  // The archive's name is the last part of the given path, and its assets are listed as they were
  // written.
  std::shared_ptr<eng::Archive> bundle = eng::Archive::LoadFromMemory(bytes, 0, "res/ui/main.qvx");
  ASSERT_TRUE(bundle);
  SetGlobal("ab", bundle);
  EXPECT_EQ(Eval("[ab.name, ab.assets.join('+')].join()"), "main.qvx,a.txt+b.png");
  env->Eval("ab.Unload(true);");
  EXPECT_TRUE(bundle->unloaded());
  EXPECT_EQ(Thrown("ab.assets"), "eng.Archive: the object was destroyed or disposed");
}

// The base library's kinds as the bridge converts them: arrays, delegates (functions), host
// types (constructors) and lists of 2D vectors.
TEST_F(SurfaceTest, ArraysDelegatesTypesAndVectorListsConvert) {
  // Local handles are used through the whole test, so the scopes stay open to its end.
  v8::Isolate::Scope is(env->isolate());
  v8::HandleScope hs(env->isolate());
  auto ctx = env->context();
  v8::Context::Scope cs(ctx);
  // ToLocalChecked ends the process if the code does not compile or throws, so this helper is only
  // for snippets known to work.
  auto eval = [&](const char* code) {
    return v8::Script::Compile(ctx, jsb::Str(env->isolate(), code)).ToLocalChecked()->Run(ctx).ToLocalChecked();
  };
  // One list mixes a plain object with a host vector; both become the same native type.
  auto points = jsb::Conv<std::vector<eng::Vector2>>::From(env.get(), eval("[{x: 1, y: 2}, new host.eng.Vector2(3, 4)]"));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].y, 4.0f);
  // On the way back each element becomes a real Vector2, including the one that began as a plain
  // object.
  jsb::Ignore(ctx->Global()->Set(ctx, jsb::Str(env->isolate(), "back"), jsb::Conv<std::vector<eng::Vector2>>::To(env.get(), points)));
  EXPECT_EQ(jsb::ToStd(env->isolate(), eval("back.map(p => p.x + ':' + p.y).join() + (back[0] instanceof host.eng.Vector2)")),
            "1:2,3:4true");
  EXPECT_EQ(jsb::Conv<std::vector<eng::Vector2>>::Dts(), "host.eng.Vector2[]");

  // This callback signature is made known to the environment before a script function is converted
  // to it.
  env->UseCallbackShape<int(int, int)>();
  auto sum = jsb::Conv<std::function<int(int, int)>>::From(env.get(), eval("(a, b) => a + b"));
  EXPECT_EQ(sum(2, 3), 5);

  jsb::HostType type = jsb::Conv<jsb::HostType>::From(env.get(), eval("host.eng.Component"));
  ASSERT_TRUE(type.type);
  EXPECT_EQ(type.type->fullName, "eng.Component");
  // Converting the type back gives the identical constructor, not a new wrapper, so scripts can
  // compare types with ===.
  EXPECT_TRUE(jsb::Conv<jsb::HostType>::To(env.get(), type)->StrictEquals(eval("host.eng.Component")));
  // A host type is a function as well, so being callable is not enough: an ordinary function is
  // refused.
  EXPECT_FALSE(jsb::Conv<jsb::HostType>::Accepts(env.get(), eval("(function () {})")));
}

}  // namespace
}  // namespace zarvo::test
