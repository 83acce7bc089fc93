// The registry of the bridge's tests: the fixed name the environment looks for.
#include "platform/jsbridge/bind.h"
#include "platform/jsbridge/env.h"
#include "test_types.h"

using namespace bridge_test;

// Binds the test types to script names: the registration function hands the registry a C++ type, a
// name and a lambda that fills in the type's constructors, methods and fields. The lambdas capture
// nothing, so they do not depend on the function's locals. ForgetCounter, itself bound as a static
// method, finds the environment through the isolate current on the thread and has it forget the
// object at that address. It does not delete the counter.
void Api::ForgetCounter(Counter& c) {
  jsb::Env* env = jsb::Env::From(v8::Isolate::GetCurrent());
  env->ForgetObject(jsb::TypeOf<Counter>(env), &c);
}

extern "C" void AutoStaticCodeRegister_Register(jsb::Env* env) {
  auto& types = env->types();
  types.Add(typeid(Counter), "Test.Counter", [](jsb::TypeInfo& info) {
    jsb::Class<Counter> t(info);
    t.Constructor<>();
    t.Constructor<int>();
    t.Method("Add", &Counter::Add);
    t.Method("Get", &Counter::Get);
    t.Field("value", &Counter::value);
    t.Field("label", &Counter::label);
    t.StaticReadOnly("live", [] { return Counter::live; });
  });
  types.Add(typeid(Shape), "Test.Shape", [](jsb::TypeInfo& info) {
    jsb::Class<Shape> t(info);
    t.Constructor<>();
    t.Method("Kind", &Shape::Kind);
    // Sets the flag and frees nothing; DisposedWhen below reads the same flag, so the two must
    // stay in step.
    t.Method("Dispose", [](Shape& s) { s.disposed = true; });
    t.DisposedWhen([](Shape& s) { return s.disposed; });
  });
  types.Add(typeid(Square), "Test.Square", [](jsb::TypeInfo& info) {
    jsb::Class<Square> t(info);
    t.Base<Shape>();
    t.Constructor<>();
    t.Field("side", &Square::side);
  });
  types.Add(typeid(Probe), "Test.Probe", [](jsb::TypeInfo& info) {
    jsb::Class<Probe> t(info);
    t.Field("hits", &Probe::hits);
  });
  types.Add(typeid(Api), "Test.Api", [](jsb::TypeInfo& info) {
    jsb::Class<Api> t(info);
    t.RejectedConstructor();
    // The defaults stand for the last parameters: end, type and isCert here, but just type and
    // isCert for Get, whose callers must pass end.
    t.StaticMethod("Post", &Api::Post, jsb::Defaults(std::function<void(int)>(), 0, true));
    t.StaticMethod("Get", &Api::Get, jsb::Defaults(0, true));
    t.StaticMethod("Throwing", &Api::Throwing);
    // Six functions share one script name and differ in parameter type. Each result starts with
    // its own word, which shows the overload that was picked.
    t.StaticMethod("Kinds", &Api::Kinds);
    t.StaticMethod("Kinds", &Api::KindsN);
    t.StaticMethod("Kinds", &Api::KindsB);
    t.StaticMethod("Kinds", &Api::KindsBuf);
    t.StaticMethod("Kinds", &Api::KindsFn);
    t.StaticMethod("Kinds", &Api::KindsObj);
    t.StaticMethod("NeedsShape", &Api::NeedsShape);
    t.StaticMethod("Keep", &Api::Keep);
    t.StaticMethod("AsShape", &Api::AsShape);
    t.StaticMethod("Buffer", &Api::Buffer);
    t.StaticMethod("SumBuffer", &Api::SumBuffer);
    t.StaticMethod("GetProbe", &Api::GetProbe);
    t.StaticMethod("CallHook", &Api::CallHook);
    t.StaticMethod("ForgetCounter", &Api::ForgetCounter);
    t.StaticField("hook", &Api::hook);
  });
  types.Add(typeid(Numbers), "Test.Numbers", [](jsb::TypeInfo& info) {
    jsb::Class<Numbers> t(info);
    t.Constructor<>();
    t.Method("Int", &Numbers::Int);
    t.Method("Unsigned", &Numbers::Unsigned);
    t.Method("Wide", &Numbers::Wide);
    t.Method("Real", &Numbers::Real);
    t.Method("Single", &Numbers::Single);
    t.Method("Flag", &Numbers::Flag);
    t.Method("Fail", &Numbers::Fail);
  });
  types.Add(typeid(jsb::Env), "Test.Generic<Test.Counter>", [](jsb::TypeInfo& info) {
    jsb::Class<jsb::Env> t(info);
    t.RejectedConstructor();
  });
}
