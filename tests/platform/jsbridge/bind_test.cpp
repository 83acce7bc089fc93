// The binding layer seen from scripts: accepted kinds, overloads and defaults, constructors,
// converted host exceptions, wrapper identity and collection, disposed and destroyed objects,
// byte buffers, callbacks.
#include "platform/jsbridge/bind.h"

#include <gtest/gtest.h>

#include "platform/jsbridge/dts.h"
#include "support/engine_fixture.h"
#include "test_types.h"

using namespace bridge_test;

// Every test gets a new environment on top of a running engine. The fields on Api are static and
// outlive a test, so TearDown has to clear what tests leave in them.
class BindTest : public zarvo::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    env = jsb::Env::Create(std::make_shared<MapLoader>());
    // Both names are declared with var at global scope, so code in later Eval calls can use T
    // directly.
    env->Eval("var host = require('host'); var T = host.Test;");
  }
  void TearDown() override {
    // The environment goes first, while the engine it was created on is still up, and the host's
    // references follow. This is the reverse of SetUp.
    env->Dispose();
    Api::kept.reset();
    Api::buffer.reset();
    Api::hook = nullptr;
    EngineTest::TearDown();
  }
  std::string Eval(const std::string& code) { return env->EvalToString(code); }
  // The message of what `code` throws, or "no exception".
  std::string Thrown(const std::string& code) {
    // The arrow function lets a plain statement yield a value. Only e.message comes back, without
    // the "Error: " prefix that ScriptError::what() carries. Variables that `code` declares stay
    // local to the call, so a test that needs them later uses Eval.
    return Eval("(() => { try { " + code + "; return 'no exception'; } catch (e) { return e.message; } })()");
  }
  std::shared_ptr<jsb::Env> env;
};

// One call per kind, each naming the overload that ran and what it received. Both null and
// undefined land in the text overload as empty text, and a Square is taken by the shape overload
// but still reports its own kind.
TEST_F(BindTest, AcceptedKindsChooseTheOverload) {
  struct Case {
    const char* arg;
    const char* result;
  };
  const Case cases[] = {
      {"'s'", "text:s"},          {"null", "text:"},           {"undefined", "text:"},
      {"3", "number:3"},          {"true", "flag:true"},       {"new ArrayBuffer(4)", "buffer:4"},
      {"() => 0", "fn"},          {"new T.Square()", "shape:square"},
      {"new T.Shape()", "shape:shape"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Eval(std::string("T.Api.Kinds(") + c.arg + ")"), c.result) << c.arg;
  // Neither text nor number nor flag nor buffer nor function nor shape.
  EXPECT_EQ(Thrown("T.Api.Kinds({})"), "invalid arguments to Kinds");
  // A Counter is a host object but not a Shape, so no overload takes it. With several overloads
  // the message names the method, unlike the single signature of NeedsShape, which names the
  // types.
  EXPECT_EQ(Thrown("T.Api.Kinds(new T.Counter())"), "invalid arguments to Kinds");
  EXPECT_EQ(Thrown("T.Api.Kinds(1, 2)"), "invalid arguments to Kinds");
}

TEST_F(BindTest, ArgumentCountOutsideEverySignatureIsRejected) {
  // Post has two required arguments and Get takes at most four. Too few, too many and a wrong kind
  // all end in the same message.
  EXPECT_EQ(Thrown("T.Api.Post('u')"), "invalid arguments to Post");
  EXPECT_EQ(Thrown("T.Api.Get('u', null, 0, true, 'extra')"), "invalid arguments to Get");
  EXPECT_EQ(Thrown("T.Api.Get('u', 5)"), "invalid arguments to Get");  // 5 is not a callback
}

TEST_F(BindTest, OptionalTrailingArgumentsTakeTheirDefaults) {
  env->Eval("T.Api.Post('u', 'd')");
  // With three arguments left out, the callback is empty, the number is 0 and the flag is true,
  // which Api::last spells as "cert".
  EXPECT_EQ(Api::last, "Post u d none 0 cert");
  env->Eval("T.Api.Post('u', 'd', () => {}, 2)");
  EXPECT_EQ(Api::last, "Post u d fn 2 cert");
  // An explicit null stands for no callback, which lets a script reach the arguments after it.
  env->Eval("T.Api.Get('u', null, 1, false)");
  EXPECT_EQ(Api::last, "Get u none 1 nocert");
}

TEST_F(BindTest, ConstructorsChooseBySignatureAndNameTheType) {
  EXPECT_EQ(Eval("new T.Counter().Get()"), "0");
  EXPECT_EQ(Eval("new T.Counter(7).Get()"), "7");
  EXPECT_EQ(Thrown("new T.Counter('x')"), "invalid arguments to Test.Counter constructor");
  // Api, the generic type and Probe can be reached by name but offer no constructor for an empty
  // argument list. The attempt raises an ordinary script error with the full type name.
  EXPECT_EQ(Thrown("new T.Api()"), "invalid arguments to Test.Api constructor");
  // The key contains angle brackets, so it has to be read with an index expression instead of a
  // dot.
  EXPECT_EQ(Thrown("new T['Generic<Test.Counter>']()"),
            "invalid arguments to Test.Generic<Test.Counter> constructor");
  EXPECT_EQ(Thrown("new T.Probe()"), "invalid arguments to Test.Probe constructor");
}

TEST_F(BindTest, HostExceptionReachesScriptWithMarkerAndHostStack) {
  std::string msg = Thrown("T.Api.Throwing(3)");
  // rfind with position 0 can match only at the start, so this is a prefix test that does not
  // search the rest of the text.
  EXPECT_EQ(msg.rfind("host exception: boom 3,stack:", 0), 0u) << msg;
  // Some stack text must follow the marker. Its content depends on the build, so only its presence
  // is checked.
  EXPECT_GT(msg.size(), std::string("host exception: boom 3,stack:").size());
  EXPECT_EQ(Eval("T.Api.Throwing(0)"), "0");  // the host goes on
}

TEST_F(BindTest, FieldsAndStaticPropertiesReadAndWrite) {
  // The field write replaces the constructor's 1 with 5 and Add brings it to 7, so the script's
  // write and the host method act on the same field.
  EXPECT_EQ(Eval("var c = new T.Counter(1); c.value = 5; c.Add(2); c.label = 'L'; [c.value, c.label].join()"), "7,L");
  // The global c keeps one Counter alive. Others may still await collection, so only a lower bound
  // holds.
  EXPECT_EQ(Eval("T.Counter.live >= 1"), "true");
  EXPECT_EQ(Eval("var sq = new T.Square(); sq.side = 9; [sq.side, sq.Kind(), sq instanceof T.Shape].join()"),
            "9,square,true");
}

// Scripts compare host objects with ===, which works only if the bridge finds the existing wrapper
// again instead of making a second one.
TEST_F(BindTest, SameHostObjectGivesSameWrapper) {
  EXPECT_EQ(Eval("T.Api.Keep() === T.Api.Keep()"), "true");
  // Seen through its base type it is still the same object, of its own type.
  EXPECT_EQ(Eval("T.Api.AsShape() === T.Api.Keep() && T.Api.AsShape() instanceof T.Square"), "true");
}

TEST_F(BindTest, WrapperKeepsObjectAliveUntilCollected) {
  // The counter is static and may already be above zero, so the test compares with this starting
  // value.
  int before = Counter::live;
  env->Eval("var held = new T.Counter(3);");
  // The ten counters are made inside a function and never stored, so nothing refers to them when
  // the collection runs.
  env->Eval("(() => { for (let i = 0; i < 10; ++i) new T.Counter(i); })()");
  env->CollectGarbage();
  EXPECT_EQ(Counter::live, before + 1);  // only the one a script still holds
  EXPECT_EQ(Eval("held.Get()"), "3");
  // The global variable was the last reference to the wrapper, so the next collection may free the
  // Counter too.
  env->Eval("held = null;");
  env->CollectGarbage();
  EXPECT_EQ(Counter::live, before);
}

TEST_F(BindTest, SharedObjectReleasedByScriptsLivesOnInHost) {
  auto sq = Api::Keep();
  // The write goes through the wrapper into the host's object. Clearing k then leaves the wrapper
  // unreachable, although the object itself lives on.
  env->Eval("var k = T.Api.Keep(); k.side = 11; k = null;");
  env->CollectGarbage();
  EXPECT_EQ(env->wrapperCount(), 0u);
  EXPECT_EQ(sq->side, 11);
  EXPECT_EQ(sq.use_count(), 2);  // the test and Api::kept; the wrapper let go
}

TEST_F(BindTest, DisposedObjectRaisesInsteadOfCrashing) {
  // The wrapper s stays a valid script value after Dispose; it is the next call through it that
  // raises.
  env->Eval("var s = new T.Shape(); s.Dispose();");
  EXPECT_EQ(Thrown("s.Kind()"), "Test.Shape: the object was destroyed or disposed");
}

TEST_F(BindTest, DestroyedComponentRaisesInsteadOfCrashing) {
  auto* go = eng::SceneObject::Create("probe");
  Api::probe = go->AddComponent<Probe>();
  env->Eval("var p = T.Api.GetProbe(); p.hits = 4;");
  EXPECT_EQ(Api::probe->hits, 4);
  // The component goes together with its scene object at once, while the script still holds its
  // wrapper in p.
  eng::SceneObject::DestroyNow(go);
  EXPECT_EQ(Thrown("p.hits = 5"), "Test.Probe: the object was destroyed or disposed");
  // TearDown does not reset this field, so the test does. GetProbe then hands the script null
  // instead of a wrapper.
  Api::probe = nullptr;
  EXPECT_EQ(Eval("T.Api.GetProbe()"), "null");
}

TEST_F(BindTest, NullForARequiredHostObjectRaises) {
  EXPECT_EQ(Thrown("T.Api.NeedsShape(null)"), "a host object is required, not null");
  EXPECT_EQ(Thrown("T.Api.NeedsShape(undefined)"), "a host object is required, not null");
  EXPECT_EQ(Eval("T.Api.NeedsShape(new T.Square())"), "6");
  EXPECT_EQ(Eval("T.Api.Kinds(null === null ? new T.Shape() : 0)"), "shape:shape");
}

// There are two messages: a host object of the wrong type is named along with the expected type,
// while a value that is no host object gets only the expected type.
TEST_F(BindTest, WrongObjectForHostParameterRaises) {
  EXPECT_EQ(Thrown("T.Api.NeedsShape(new T.Counter())"), "Test.Counter is not a Test.Shape");
  EXPECT_EQ(Thrown("T.Api.NeedsShape({})"), "Test.Shape was expected");
  // Values of every other kind, some with internal fields of their own (buffers and views).
  for (const char* v : {"5", "1.5", "'s'", "true", "new ArrayBuffer(8)", "new Uint8Array(2)",
                        "new DataView(new ArrayBuffer(4))", "[1, 2]", "() => 0", "new Map()", "Symbol()"})
    EXPECT_EQ(Thrown(std::string("T.Api.NeedsShape(") + v + ")"), "Test.Shape was expected") << v;
  // Here the receiver is wrong, not an argument. V8 itself refuses to call the method on an object
  // that was not made from Counter's template, hence its own wording.
  EXPECT_EQ(Thrown("T.Counter.prototype.Get.call({})"), "Illegal invocation");
}

TEST_F(BindTest, ByteBufferIsSharedWithoutCopyAndDetachable) {
  Api::buffer = jsb::ByteBuffer::FromString("\x01\x02\x03");
  // ab and v are globals because the later steps look at the same buffer and view again.
  EXPECT_EQ(Eval("var ab = T.Api.Buffer(); var v = new Uint8Array(ab); v[0] = 10; ab.byteLength"), "3");
  EXPECT_EQ(Api::buffer->data()[0], 10);  // the script wrote into the host's bytes
  EXPECT_EQ(Eval("T.Api.Buffer() === ab"), "true");
  // The bytes are now 10, 2 and 3, since the script replaced the first one.
  EXPECT_EQ(Eval("T.Api.SumBuffer(ab)"), "15");  // the same bytes come back
  // Detaching on the host side also empties what scripts already hold: both the ArrayBuffer and
  // the view over it drop to length 0.
  Api::buffer->Detach();
  EXPECT_EQ(Eval("[ab.byteLength, v.length].join()"), "0,0");
}

TEST_F(BindTest, ScriptMadeArrayBufferReachesHostAsCopy) {
  // This buffer begins in script, unlike the host's own buffer in the test before. The host still
  // reads its bytes: 4 + 5 + 6 = 15.
  EXPECT_EQ(Eval("var mine = new Uint8Array([4, 5, 6]); T.Api.SumBuffer(mine.buffer)"), "15");
}

TEST_F(BindTest, ScriptFunctionBecomesHostCallbackAndBack) {
  env->Eval("T.Api.hook = n => n + 1;");
  // An ASSERT stops the test here, because calling an empty std::function would throw.
  ASSERT_TRUE(Api::hook);
  EXPECT_EQ(Api::hook(41), 42);
  EXPECT_EQ(Eval("T.Api.CallHook(1)"), "2");
  // Reading the hook, writing it back and reading it again must give the same function, so a round
  // trip adds no layer of wrapping.
  EXPECT_EQ(Eval("var f = T.Api.hook; T.Api.hook = f; T.Api.hook === f"), "true");
  env->Eval("T.Api.hook = null;");
  EXPECT_FALSE(Api::hook);
}

// The script exception crosses the std::function call as a C++ ScriptError. Its what() includes
// the error's name, so the text is "Error: hook 3".
TEST_F(BindTest, ScriptErrorInCallbackReachesHostCaller) {
  env->Eval("T.Api.hook = n => { throw new Error('hook ' + n); };");
  try {
    Api::hook(3);
    FAIL() << "no error";
  } catch (const jsb::ScriptError& e) {
    EXPECT_STREQ(e.what(), "Error: hook 3");
  }
}

TEST_F(BindTest, CallbackDoesNothingOnceEnvironmentIsDisposed) {
  env->Eval("T.Api.hook = n => n * 10;");
  // This copy is called after the environment is gone. It must not enter the script and returns
  // int's zero, where a live call would give 50.
  auto hook = Api::hook;
  env->Dispose();
  EXPECT_EQ(hook(5), 0);
}

TEST_F(BindTest, HostCallbackHandedToScriptCanBeCalled) {
  // This is the opposite direction: a C++ lambda read as a property arrives in script as a
  // callable function.
  Api::hook = [](int n) { return n * 3; };
  EXPECT_EQ(Eval("T.Api.hook(5)"), "15");
}

TEST_F(BindTest, UnregisteredCallbackShapeIsRefused) {
  v8::Isolate* iso = env->isolate();
  // The test handles V8 values itself, so it must enter the isolate, open a handle scope for the
  // local `fn` and enter the context, in this order. The scopes close in reverse when the test
  // ends.
  v8::Isolate::Scope is(iso);
  v8::HandleScope hs(iso);
  v8::Context::Scope cs(env->context());
  env->Eval("var flagFn = b => { globalThis.gotFlag = b; };");
  auto fn = env->context()->Global()->Get(env->context(), jsb::Str(iso, "flagFn")).ToLocalChecked();
  using FlagFn = std::function<void(bool)>;
  try {
    // The conversion is called directly, without a bound member. A void(bool) shape has not been
    // registered, so it raises and spells the missing shape the way a script declaration would.
    jsb::Conv<FlagFn>::From(env.get(), fn);
    FAIL() << "made a callback of an unregistered shape";
  } catch (const jsb::ScriptException& e) {
    EXPECT_STREQ(e.what(), "no callback shape ((a0: boolean) => void) is registered");
  }
  // Once the shape is registered, the same function value converts and can be called from C++.
  env->UseCallbackShape<void(bool)>();
  FlagFn made = jsb::Conv<FlagFn>::From(env.get(), fn);
  made(true);
  EXPECT_EQ(Eval("gotFlag"), "true");
  // The bound members' own callback types are known once their type is built.
  EXPECT_FALSE(env->HasCallbackShape(typeid(int(int))));
  // Types are built on first use. SetUp only reads host.Test, so merely naming T.Api builds that
  // type and registers the shapes its members use.
  env->Eval("T.Api");
  EXPECT_TRUE(env->HasCallbackShape(typeid(int(int))));
}

// Each call runs once and then in a loop long enough for V8 to optimize it: the bridge's
// callbacks must answer the same for both.
TEST_F(BindTest, NumbersConvertTheSameColdAndHot) {
  struct Case {
    const char* call;
    const char* result;
  };
  // Int follows script's ToInt32: fractions are cut toward zero, NaN and Infinity become 0, and
  // larger values wrap modulo 2^32, so 2 ** 32 + 3 gives 3 and 2 ** 31 turns negative. Single
  // rounds 0.1 to the nearest float, and the rounding shows once it is widened back.
  const Case cases[] = {
      {"Int(5)", "5"},
      {"Int(-7)", "-7"},
      {"Int(2.9)", "2"},
      {"Int(-2.9)", "-2"},
      {"Int(NaN)", "0"},
      {"Int(Infinity)", "0"},
      {"Int('12')", "12"},
      {"Int(2 ** 31)", "-2147483648"},
      {"Int(2 ** 32 + 3)", "3"},
      {"Int(-0)", "0"},
      {"Unsigned(-1)", "4294967295"},
      {"Unsigned(2 ** 31)", "2147483648"},
      {"Wide(2 ** 40)", "1099511627776"},
      {"Wide(-(2 ** 40))", "-1099511627776"},
      {"Real(-0)", "-0"},
      {"Real(0.5)", "0.5"},
      {"Real(-3)", "-3"},
      {"Real(2 ** 31)", "2147483648"},
      {"Real(1e300)", "1e+300"},
      {"Real(NaN)", "NaN"},
      {"Single(0.1)", "0.10000000149011612"},
      {"Flag(true)", "true"},
      {"Flag(0)", "false"},
  };
  // String(-0) is "0", so show needs Object.is to tell the two zeros apart.
  env->Eval("var show = r => Object.is(r, -0) ? '-0' : String(r); var nums = new T.Numbers();");
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(std::string("show(nums.") + c.call + ")"), c.result) << c.call;
    // The loop keeps only the last result, which comes from the call after 49999 earlier ones.
    EXPECT_EQ(Eval(std::string("(() => { let r; for (let i = 0; i < 50000; ++i) r = nums.") + c.call +
                   "; return show(r); })()"),
              c.result)
        << c.call << " (hot)";
  }
}

TEST_F(BindTest, HostExceptionInAHotCallRaisesEachTimeAndTheNextCallWorks) {
  // Fail gets -1 once per thousand rounds, at i = 999, 1999 and so on, so 50 calls throw. The
  // other 49950 each add 1, and a throwing call leaves sum unchanged.
  EXPECT_EQ(Eval("var n = new T.Numbers(), caught = 0, sum = 0;"
                 "for (let i = 0; i < 50000; ++i) {"
                 "  try { sum += n.Fail(i % 1000 === 999 ? -1 : 1); } catch (e) {"
                 "    if (e.message.startsWith('host exception: negative -1,stack:')) ++caught; } }"
                 "[caught, sum].join()"),
            "50,49950");
}

// In both loops the object goes at i = 30000, before that round's call, so exactly 30000 rounds
// finish. The optimized call must notice the change as well. For the Square the message names its
// own type, though Kind comes from Shape.
TEST_F(BindTest, ObjectGoneInTheMiddleOfAHotLoopRaises) {
  // A plain object the host lets go of, through a method and a property.
  EXPECT_EQ(Eval("var c = new T.Counter(), done = 0;"
                 "try { for (let i = 0; i < 50000; ++i) { if (i === 30000) T.Api.ForgetCounter(c); c.Add(1); ++done; } }"
                 "catch (e) { done += ':' + e.message; } done"),
            "30000:Test.Counter: the object was destroyed or disposed");
  // The property getter checks for the missing object just as the method does.
  EXPECT_EQ(Thrown("c.value"), "Test.Counter: the object was destroyed or disposed");
  // An object its own type calls disposed, reached through a member of its base.
  EXPECT_EQ(Eval("var sq = new T.Square(), kinds = 0;"
                 "try { for (let i = 0; i < 50000; ++i) { if (i === 30000) sq.Dispose(); sq.Kind(); sq.side; ++kinds; } }"
                 "catch (e) { kinds += ':' + e.message; } kinds"),
            "30000:Test.Square: the object was destroyed or disposed");
  // A receiver of another type never reaches the host, cold or hot.
  EXPECT_EQ(Eval("var wrong = 0; for (let i = 0; i < 50000; ++i) {"
                 "  try { T.Counter.prototype.Add.call(i % 2 ? new T.Shape() : {}, 1); } catch (e) {"
                 "    if (e.message === 'Illegal invocation') ++wrong; } } wrong"),
            "50000");
}

TEST_F(BindTest, DeclarationsListTypesAndMembers) {
  // The checks below look for fragments, so the order of the declarations and anything else in the
  // text may change freely.
  std::string d = jsb::EmitDeclarations(*env);
  EXPECT_NE(d.find("declare namespace host {"), std::string::npos);
  EXPECT_NE(d.find("class Square extends host.Test.Shape {"), std::string::npos) << d;
  // Parameters the binding left unnamed are named after their types.
  EXPECT_NE(d.find("static Post(text: string, text2: string, callback?: ((value: number) => void) | null, value?: number, flag?: boolean): void;"),
            std::string::npos) << d;
  // A generic base under its run-time key, a member of its namespace's class.
  EXPECT_NE(d.find("static readonly \"Generic<Test.Counter>\": {"), std::string::npos) << d;
  // The generic type must not show up under a name with a dollar sign in place of its run-time
  // key.
  EXPECT_EQ(d.find("Generic$"), std::string::npos) << d;
  EXPECT_NE(d.find("value: number;"), std::string::npos) << d;
  EXPECT_NE(d.find("static readonly live: number;"), std::string::npos) << d;
}
