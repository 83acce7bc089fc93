// jsb::Env: one script environment (a V8 isolate and context) and what the host asks of it:
// creation with a module loader, chunk evaluation, the per-frame service step, disposal,
// callback shapes, type registration, value conversion and script exceptions.
//
// Main thread only: an environment and every value from it are touched on the thread that made
// it. Several environments may live in one process (tests); each has its own isolate.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <v8.h>

#include "platform/jsbridge/byte_buffer.h"
#include "platform/jsbridge/types.h"

namespace jsb {

// Where the environment reads scripts from: its own start-up scripts and every module that a
// script requires. `FileExists` is asked for candidate paths in order; the first that exists is
// read. An empty read means "no such script".
class ModuleLoader {
 public:
  virtual ~ModuleLoader() = default;
  virtual bool FileExists(const std::string& filepath) = 0;
  virtual std::string ReadFile(const std::string& filepath, std::string& debugpath) = 0;
};

// A script threw or did not parse. `what()` is the message ("Error: boom"); `stack` the script's
// stack trace (may be empty for a syntax error, which carries "chunk:line" in the message).
class ScriptError : public std::runtime_error {
 public:
  ScriptError(const std::string& message, std::string stack)
      : std::runtime_error(message), stack(std::move(stack)) {}
  std::string stack;
};

struct Wrapper;
struct EnvState;
class ScriptValueHolder;
class Env;
namespace detail {
void AttachNew(const v8::FunctionCallbackInfo<v8::Value>& info, const TypeInfo* type, void* ptr,
               std::shared_ptr<void> owner, std::weak_ptr<void> lifetime, bool tracked);
}
class ScriptFunctionHolder;

// Prepares V8 once per process (flags, platform). Called by Env::Create; safe to call again.
void InitializeV8();

class Env : public std::enable_shared_from_this<Env> {
 public:
  // The port of a debugger that the environment would listen on; -1 for none.
  static constexpr int kNoDebugger = -1;

  // Makes an environment. While it is made it runs the static binding registry (found by its
  // fixed name, `AutoStaticCodeRegister_Register`) and then the start-up scripts, read through
  // `loader` ("jsb/init.js"; the built-in copy when the loader has none). Throws ScriptError
  // when a start-up script fails.
  static std::shared_ptr<Env> Create(std::shared_ptr<ModuleLoader> loader,
                                     int debugPort = kNoDebugger);
  ~Env();
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // Evaluates `chunk` in the global scope under the name `chunkName`. Throws ScriptError.
  void Eval(std::string_view chunk, std::string_view chunkName = "chunk");
  // Evaluates and returns the completion value as text (String(value)). Throws ScriptError.
  std::string EvalToString(std::string_view chunk, std::string_view chunkName = "chunk");

  // The per-frame service step: promise jobs, then due timers (game time), each followed by
  // its promise jobs. Errors of the callbacks it runs go to the engine log as exceptions.
  void Tick();

  // Frees every script value the host holds, the wrappers and the isolate. Host callbacks made
  // from script functions do nothing once the environment is gone. Idempotent.
  void Dispose();
  bool disposed() const { return _isolate == nullptr; }

  // Callback shapes: the kinds of host callbacks (std::function<Sig>) the environment may make
  // from script functions. The bound members' own callback types are known to it; others must
  // be registered here first.
  template <class Sig>
  void UseCallbackShape() { _shapes.insert(std::type_index(typeid(Sig))); }
  bool HasCallbackShape(std::type_index sig) const { return _shapes.count(sig) > 0; }
  void AddCallbackShape(std::type_index sig) { _shapes.insert(sig); }

  // The longest one call from the host into script may run: the outermost call, whose nested
  // calls share its time. A script still running then is stopped from a watchdog thread; the
  // call fails with a ScriptError ("script terminated: ...") and the environment goes on.
  static constexpr std::chrono::milliseconds kDefaultCallTimeLimit{5000};
  void set_callTimeLimit(std::chrono::milliseconds limit);
  std::chrono::milliseconds callTimeLimit() const;

  // Marks a call from the host into script while it lives; the watchdog times the outermost
  // one. Main thread, around every Call, Run and microtask checkpoint.
  class CallScope {
   public:
    explicit CallScope(Env* env);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    Env* _env;
  };

  TypeRegister& types() { return _types; }
  // The bridge's own per-environment state (env.cpp).
  EnvState& state() { return *_state; }
  ModuleLoader& loader() { return *_loader; }

  // Pending timers (setTimeout / setInterval not yet cleared).
  size_t timerCount() const { return _timers.size(); }
  // Host objects that currently have a live script wrapper.
  size_t wrapperCount() const { return _wrappers.size(); }
  // A full garbage collection (tests and the memory-pressure path).
  void CollectGarbage();

  // --- for the conversion layer (main thread, inside a HandleScope of this isolate) ---
  v8::Isolate* isolate() const { return _isolate; }
  v8::Local<v8::Context> context() const { return _context.Get(_isolate); }
  static Env* From(v8::Isolate* isolate) { return static_cast<Env*>(isolate->GetData(0)); }
  // The data object of a member's V8 callback: an object whose internal field 0 is `call` (read
  // back with detail::FieldOf, without a call into V8).
  v8::Local<v8::Object> CallData(const void* call);

  // The script wrapper of a host object: the same script object for the same host object while
  // one lives. `owner` (may be null) is kept alive by the wrapper; `lifetime` (when `tracked`)
  // tells whether an engine-owned object still exists.
  v8::Local<v8::Value> Wrap(const TypeInfo* type, void* ptr, std::shared_ptr<void> owner,
                            std::weak_ptr<void> lifetime, bool tracked);
  // Makes `obj` (an instance of the type's template) the wrapper of `ptr`.
  void AttachWrapper(v8::Local<v8::Object> obj, const TypeInfo* type, void* ptr,
                     std::shared_ptr<void> owner, std::weak_ptr<void> lifetime, bool tracked);
  // Marks the wrapper of `ptr` (if any) disposed: touching it raises a script exception.
  void ForgetObject(const TypeInfo* type, void* ptr);
  v8::Local<v8::FunctionTemplate> TemplateFor(const TypeInfo* type);
  // The type whose constructor function `fn` is, or null.
  const TypeInfo* TypeOfConstructor(v8::Local<v8::Function> fn);
  // The ArrayBuffer over `buffer` (the same one while it lives), no copy.
  v8::Local<v8::Value> ArrayBufferFor(const ByteBufferPtr& buffer);
  // The host byte buffer an ArrayBuffer stands for; a script-made ArrayBuffer is copied once
  // into a new host buffer.
  ByteBufferPtr ByteBufferOf(v8::Local<v8::ArrayBuffer> ab);
  // The namespace module, "host".
  v8::Local<v8::Object> hostModule() const { return _hostModule.Get(_isolate); }
  // A weak token that dies with this environment.
  std::weak_ptr<void> token() const { return _token; }

  // Raises `text` as a script Error in this isolate.
  void Throw(const std::string& text);
  // Turns the exception caught by `tc` into a ScriptError.
  ScriptError ToError(v8::TryCatch& tc);
  // Writes the exception caught by `tc` to the engine log (for callbacks nobody waits on).
  void LogException(v8::TryCatch& tc, std::string_view where);

  void RegisterHolder(ScriptValueHolder* h) { _holders.insert(h); }
  void UnregisterHolder(ScriptValueHolder* h) { _holders.erase(h); }

 private:
  friend void detail::AttachNew(const v8::FunctionCallbackInfo<v8::Value>&, const TypeInfo*, void*,
                                std::shared_ptr<void>, std::weak_ptr<void>, bool);
  Env(std::shared_ptr<ModuleLoader> loader);
  void Setup(int debugPort);
  void BuildHostModule();
  void RunStartupScripts();
  static void WeakWrapper(const v8::WeakCallbackInfo<Wrapper>& info);
  static void NativeSetTimer(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void NativeClearTimer(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void NativeLog(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void NativeRead(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void NativeCompile(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void NativeMicrotask(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void LazyType(v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
  void RunTimers();

  struct Timer {
    v8::Global<v8::Function> fn;
    double due = 0;        // game-time milliseconds
    double interval = -1;  // < 0: once
  };

  std::shared_ptr<ModuleLoader> _loader;
  v8::ArrayBuffer::Allocator* _allocator = nullptr;
  v8::Isolate* _isolate = nullptr;
  v8::Global<v8::Context> _context;
  v8::Global<v8::Object> _hostModule;
  std::shared_ptr<int> _token = std::make_shared<int>(0);
  TypeRegister _types;
  std::set<std::type_index> _shapes;
  std::unordered_map<const TypeInfo*, v8::Global<v8::FunctionTemplate>> _templates;
  // The live wrapper of each host object (by its root type and pointer); the wrappers
  // themselves are owned by `_state`.
  std::map<std::pair<const TypeInfo*, void*>, Wrapper*> _wrappers;
  std::set<ScriptValueHolder*> _holders;
  std::unique_ptr<EnvState> _state;  // what the header does not need to show
  std::map<int32_t, Timer> _timers;
  int32_t _nextTimer = 1;
  std::vector<std::string> _typeNames;  // kept alive for the lazy namespace getters
};

// A script value held by the host (the free data of a UI object). Reads give undefined once
// its environment is disposed. Main thread only.
class ScriptValueHolder {
 public:
  ScriptValueHolder(Env* env, v8::Local<v8::Value> value);
  virtual ~ScriptValueHolder();
  ScriptValueHolder(const ScriptValueHolder&) = delete;
  ScriptValueHolder& operator=(const ScriptValueHolder&) = delete;
  Env* env() const { return _env; }
  v8::Local<v8::Value> Value() const { return _value.Get(_env->isolate()); }
  bool alive() const { return _env != nullptr && !_token.expired(); }
  // Called by Env::Dispose.
  void Release();

 private:
  Env* _env;
  std::weak_ptr<void> _token;
  v8::Global<v8::Value> _value;
};

// A script function held by the host (a hook, a handler). Calls do nothing once its
// environment is disposed. Main thread only.
class ScriptFunctionHolder : public ScriptValueHolder {
 public:
  ScriptFunctionHolder(Env* env, v8::Local<v8::Function> fn) : ScriptValueHolder(env, fn) {}
  v8::Local<v8::Function> Get() const { return Value().As<v8::Function>(); }
};

}  // namespace jsb
