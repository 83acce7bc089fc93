// The bridge's call cost: a bound method call and a property read through the binding DSL,
// against a bare V8 callback (the limit: what the DSL adds on top of V8), against the same by
// hand in the bound member's own shape (a method and an accessor on a template's prototype
// behind V8's signature, reading the object from its internal field), and against Duktape's
// native call and getter (a peer: a small embeddable engine's own bridge); and the host calling
// a script function through the bridge's call scope against the same call straight into V8.
// Each iteration runs
// a script loop of kCalls calls, long enough that the run's own cost (compiling the call, the
// watchdog's start and stop) is lost in it.
#include <duktape.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "platform/jsbridge/bind.h"
#include "platform/jsbridge/env.h"

namespace {

constexpr int kCalls = 100000;
constexpr int kHostCalls = 10000;

struct Counter {
  int value = 1;
  int total = 0;
  void Add(int n) { total += n; }
};

int g_bare = 0;
Counter g_byHand;

class NoScripts : public jsb::ModuleLoader {
 public:
  bool FileExists(const std::string&) override { return false; }
  std::string ReadFile(const std::string&, std::string& d) override {
    d.clear();
    return {};
  }
};

std::shared_ptr<jsb::Env> MakeEnv() {
  auto env = jsb::Env::Create(std::make_shared<NoScripts>());
  v8::Isolate* iso = env->isolate();
  v8::Isolate::Scope is(iso);
  v8::HandleScope hs(iso);
  auto ctx = env->context();
  v8::Context::Scope cs(ctx);
  auto global = ctx->Global();
  // The limit: a function and an accessor that go straight to C++.
  auto bare = v8::Function::New(ctx, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                g_bare += info[0]->Int32Value(info.GetIsolate()->GetCurrentContext()).FromMaybe(0);
              }).ToLocalChecked();
  jsb::Ignore(global->Set(ctx, jsb::Str(iso, "bareAdd"), bare));
  auto holder = v8::Object::New(iso);
  jsb::Ignore(holder->SetAccessor(ctx, jsb::Str(iso, "value"),
                                  [](v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
                                    info.GetReturnValue().Set(1);
                                  }));
  jsb::Ignore(global->Set(ctx, jsb::Str(iso, "bareHolder"), holder));
  // The bound member's shape by hand.
  auto tpl = v8::FunctionTemplate::New(iso);
  tpl->InstanceTemplate()->SetInternalFieldCount(1);
  auto sig = v8::Signature::New(iso, tpl);
  tpl->PrototypeTemplate()->Set(
      jsb::Str(iso, "Add"),
      v8::FunctionTemplate::New(
          iso,
          [](const v8::FunctionCallbackInfo<v8::Value>& info) {
            auto* c = static_cast<Counter*>(info.This()->GetAlignedPointerFromInternalField(0));
            c->Add(info[0]->Int32Value(info.GetIsolate()->GetCurrentContext()).FromMaybe(0));
          },
          {}, sig));
  tpl->PrototypeTemplate()->SetAccessorProperty(
      jsb::Str(iso, "value"),
      v8::FunctionTemplate::New(
          iso,
          [](const v8::FunctionCallbackInfo<v8::Value>& info) {
            auto* c = static_cast<Counter*>(info.This()->GetAlignedPointerFromInternalField(0));
            info.GetReturnValue().Set(c->value);
          },
          {}, sig));
  auto byHand = tpl->InstanceTemplate()->NewInstance(ctx).ToLocalChecked();
  byHand->SetAlignedPointerInInternalField(0, &g_byHand);
  jsb::Ignore(global->Set(ctx, jsb::Str(iso, "byHand"), byHand));
  env->Eval("var host = require('host'); var c = new host.Bench.Counter();"
            "function boundCalls(n) { for (let i = 0; i < n; ++i) c.Add(1); }"
            "function boundReads(n) { let s = 0; for (let i = 0; i < n; ++i) s += c.value; return s; }"
            "function bareCalls(n) { for (let i = 0; i < n; ++i) bareAdd(1); }"
            "function bareReads(n) { let s = 0; for (let i = 0; i < n; ++i) s += bareHolder.value; return s; }"
            "function byHandCalls(n) { for (let i = 0; i < n; ++i) byHand.Add(1); }"
            "function byHandReads(n) { let s = 0; for (let i = 0; i < n; ++i) s += byHand.value; return s; }");
  return env;
}

// The host calling a script function, as every frame, hook and handler does: through the
// bridge's call scope (the watchdog's start and stop of each outermost call) against the same
// call straight into V8.
void RunHostCalls(benchmark::State& state, bool throughTheBridge) {
  auto env = MakeEnv();
  {
  v8::Isolate* iso = env->isolate();
  v8::Isolate::Scope is(iso);
  v8::HandleScope hs(iso);
  auto ctx = env->context();
  v8::Context::Scope cs(ctx);
  env->Eval("function tick(x) { return x + 1; }");
  auto fn = ctx->Global()->Get(ctx, jsb::Str(iso, "tick")).ToLocalChecked().As<v8::Function>();
  v8::Local<v8::Value> arg = v8::Integer::New(iso, 1);
  for (auto _ : state) {
    for (int i = 0; i < kHostCalls; ++i) {
      v8::HandleScope each(iso);
      v8::TryCatch tc(iso);
      if (throughTheBridge) {
        jsb::Env::CallScope scope(env.get());
        benchmark::DoNotOptimize(fn->Call(ctx, ctx->Global(), 1, &arg));
      } else {
        benchmark::DoNotOptimize(fn->Call(ctx, ctx->Global(), 1, &arg));
      }
    }
  }
  }
  state.SetItemsProcessed(state.iterations() * kHostCalls);
  env->Dispose();
}

void BM_HostCallsScript(benchmark::State& s) { RunHostCalls(s, true); }
void BM_BareV8FunctionCall(benchmark::State& s) { RunHostCalls(s, false); }

void RunV8(benchmark::State& state, const char* loop) {
  auto env = MakeEnv();
  std::string code = std::string(loop) + "(" + std::to_string(kCalls) + ")";
  for (auto _ : state) env->Eval(code, "bench");
  state.SetItemsProcessed(state.iterations() * kCalls);
  env->Dispose();
}

void BM_BoundMethodCall(benchmark::State& s) { RunV8(s, "boundCalls"); }
void BM_BareV8Callback(benchmark::State& s) { RunV8(s, "bareCalls"); }
void BM_BoundPropertyRead(benchmark::State& s) { RunV8(s, "boundReads"); }
void BM_BareV8PropertyRead(benchmark::State& s) { RunV8(s, "bareReads"); }
void BM_BareV8TemplateMethod(benchmark::State& s) { RunV8(s, "byHandCalls"); }
void BM_BareV8TemplateGetter(benchmark::State& s) { RunV8(s, "byHandReads"); }

int g_duk = 0;

duk_ret_t DukAdd(duk_context* ctx) {
  g_duk += duk_to_int(ctx, 0);
  return 0;
}
duk_ret_t DukValue(duk_context* ctx) {
  duk_push_int(ctx, 1);
  return 1;
}

void RunDuktape(benchmark::State& state, const char* loop) {
  duk_context* ctx = duk_create_heap_default();
  duk_push_global_object(ctx);
  duk_push_c_function(ctx, DukAdd, 1);
  duk_put_prop_string(ctx, -2, "add");
  duk_push_object(ctx);
  duk_push_string(ctx, "value");
  duk_push_c_function(ctx, DukValue, 0);
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_GETTER);
  duk_put_prop_string(ctx, -2, "holder");
  duk_pop(ctx);
  duk_eval_string_noresult(ctx,
                           "function calls(n) { for (var i = 0; i < n; ++i) add(1); }"
                           "function reads(n) { var s = 0; for (var i = 0; i < n; ++i) s += holder.value; return s; }");
  std::string code = std::string(loop) + "(" + std::to_string(kCalls) + ")";
  for (auto _ : state) duk_eval_string_noresult(ctx, code.c_str());
  state.SetItemsProcessed(state.iterations() * kCalls);
  duk_destroy_heap(ctx);
}

void BM_DuktapeNativeCall(benchmark::State& s) { RunDuktape(s, "calls"); }
void BM_DuktapePropertyRead(benchmark::State& s) { RunDuktape(s, "reads"); }

// Nine repetitions each, run in a random order among the others' (see main): on a machine
// shared with other work, a burst of load then falls on ours and its peers alike instead of on
// the three runs of one of them.
constexpr int kRepeats = 9;
BENCHMARK(BM_BoundMethodCall)->Repetitions(kRepeats);
BENCHMARK(BM_BareV8Callback)->Repetitions(kRepeats);
BENCHMARK(BM_BareV8TemplateMethod)->Repetitions(kRepeats);
BENCHMARK(BM_DuktapeNativeCall)->Repetitions(kRepeats);
BENCHMARK(BM_BoundPropertyRead)->Repetitions(kRepeats);
BENCHMARK(BM_BareV8PropertyRead)->Repetitions(kRepeats);
BENCHMARK(BM_BareV8TemplateGetter)->Repetitions(kRepeats);
BENCHMARK(BM_DuktapePropertyRead)->Repetitions(kRepeats);
BENCHMARK(BM_HostCallsScript)->Repetitions(kRepeats);
BENCHMARK(BM_BareV8FunctionCall)->Repetitions(kRepeats);

}  // namespace

// The bench's own registry: one bound type.
extern "C" void AutoStaticCodeRegister_Register(jsb::Env* env) {
  env->types().Add(typeid(Counter), "Bench.Counter", [](jsb::TypeInfo& info) {
    jsb::Class<Counter> t(info);
    t.Constructor<>();
    t.Method("Add", &Counter::Add);
    t.Field("value", &Counter::value);
  });
}

int main(int argc, char** argv) {
  // Interleaved repetitions unless the command line says otherwise (its flags come after).
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  return bench::RunWithRatios(count, args.data(),
                              {{"BM_BoundMethodCall", "BM_BareV8Callback"},
                               {"BM_BoundMethodCall", "BM_BareV8TemplateMethod"},
                               {"BM_BoundMethodCall", "BM_DuktapeNativeCall"},
                               {"BM_BoundPropertyRead", "BM_BareV8PropertyRead"},
                               {"BM_BoundPropertyRead", "BM_BareV8TemplateGetter"},
                               {"BM_BoundPropertyRead", "BM_DuktapePropertyRead"},
                               {"BM_HostCallsScript", "BM_BareV8FunctionCall"}});
}
