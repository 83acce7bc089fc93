#include "platform/jsbridge/env.h"

#include <libplatform/libplatform.h>

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/jsbridge/bind.h"
#include "platform/jsbridge/convert.h"
#include "platform/jsbridge/dts.h"

// The static binding registry, found by its fixed name. A program without bindings (the
// bridge's own tests) has none, and its environments know no host types.
extern "C" void AutoStaticCodeRegister_Register(jsb::Env* env) __attribute__((weak));

namespace jsb {

extern const char* const kInitScript;  // init_script.cpp

namespace {

// Marks script objects that carry a Wrapper (internal field kTagField).
alignas(8) const int64_t kWrapperTag = 0x7a617276;

std::unique_ptr<v8::Platform> g_platform;


void MemberCallback(const v8::FunctionCallbackInfo<v8::Value>& info);
void CtorCallback(const v8::FunctionCallbackInfo<v8::Value>& info);

// Runs `body`, turning any C++ exception into a script exception: ScriptException with its
// exact text, anything else with the host-exception marker and the host stack.
template <class F>
void Guarded(const v8::FunctionCallbackInfo<v8::Value>& info, F&& body) {
  try {
    body();
  } catch (const ScriptException& e) {
    Env::From(info.GetIsolate())->Throw(e.what());
  } catch (const std::exception& e) {
    detail::RaiseHostException(info, e.what());
  } catch (...) {
    detail::RaiseHostException(info, "unknown host exception");
  }
}

}  // namespace

void detail::RaiseCaught(const v8::FunctionCallbackInfo<v8::Value>& info) {
  try {
    throw;
  } catch (const ScriptException& e) {
    Env::From(info.GetIsolate())->Throw(e.what());
  } catch (const std::exception& e) {
    detail::RaiseHostException(info, e.what());
  } catch (...) {
    detail::RaiseHostException(info, "unknown host exception");
  }
}

namespace {

// A member that chooses among its signatures (overloads, optional arguments).
void MemberCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  const auto& m = *static_cast<const Member*>(detail::FieldOf(info.Data().As<v8::Object>(), 0));
  try {
    detail::InvokeMember(info, m);
  } catch (...) {
    detail::RaiseCaught(info);
  }
}
void CtorCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* type = static_cast<const TypeInfo*>(info.Data().As<v8::External>()->Value());
  Guarded(info, [&] {
    if (info.IsConstructCall()) {
      info.This()->SetAlignedPointerInInternalField(kTagField, const_cast<int64_t*>(&kWrapperTag));
      info.This()->SetAlignedPointerInInternalField(kWrapperField, nullptr);
    }
    if (!info.IsConstructCall() || type->rejectedConstructor || type->constructor.signatures.empty())
      throw ScriptException("invalid arguments to " + type->fullName + " constructor");
    detail::InvokeMember(info, type->constructor);
  });
}

struct HostFunction {
  std::function<void(const v8::FunctionCallbackInfo<v8::Value>&)> fn;
  v8::Global<v8::Function> handle;
};

void HostFunctionCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto* hf = static_cast<HostFunction*>(info.Data().As<v8::External>()->Value());
  Guarded(info, [&] { hf->fn(info); });
}

}  // namespace

// Stops a script that runs too long: TerminateExecution from its own thread once the
// outermost call into script has run past its time. A call's start and end take the lock but
// as a rule wake nobody: the thread sleeps until the deadline of the call it saw start, then
// looks at the call running then (a later call of the same limit has a later deadline). A
// thread that found no call running, or sleeps past the deadline of a call with a shorter
// limit, is woken by that call's start.
class Watchdog {
 public:
  explicit Watchdog(v8::Isolate* isolate) : _isolate(isolate), _thread([this] { Run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(_m);
      _stop = true;
    }
    _cv.notify_all();
    _thread.join();
  }
  void Enter(std::chrono::milliseconds limit) {
    std::lock_guard lock(_m);
    _running = true;
    ++_generation;
    _deadline = std::chrono::steady_clock::now() + limit;
    _fired = false;
    // The thread needs waking only when it waits for no call or for a later time than this
    // call's deadline (a shorter limit than the last call's).
    if (_idle || _deadline < _sleepUntil) _cv.notify_one();
  }
  // True when the call was stopped; the isolate may run scripts again afterwards.
  bool Leave() {
    bool fired;
    {
      std::lock_guard lock(_m);
      _running = false;
      ++_generation;
      fired = _fired;
      _fired = false;
    }
    if (fired) _isolate->CancelTerminateExecution();
    return fired;
  }
  bool fired() {
    std::lock_guard lock(_m);
    return _fired;
  }

 private:
  void Run() {
    std::unique_lock lock(_m);
    while (!_stop) {
      if (!_running) {
        _idle = true;
        _cv.wait(lock, [&] { return _stop || _running; });
        _idle = false;
        continue;
      }
      const uint64_t generation = _generation;
      _sleepUntil = _deadline;
      const bool woken = _cv.wait_until(lock, _sleepUntil, [&] { return _stop || _generation != generation; });
      _sleepUntil = std::chrono::steady_clock::time_point::max();
      if (woken || !_running || _generation != generation) continue;  // that call ended: look at the next
      // The same call is still running past its time.
      _fired = true;
      _running = false;
      _isolate->TerminateExecution();
    }
  }

  v8::Isolate* _isolate;
  std::mutex _m;
  std::condition_variable _cv;
  bool _stop = false;
  bool _running = false;
  bool _idle = false;  // the thread waits for a call to start
  bool _fired = false;
  uint64_t _generation = 0;
  std::chrono::steady_clock::time_point _deadline;
  std::chrono::steady_clock::time_point _sleepUntil = std::chrono::steady_clock::time_point::max();
  std::thread _thread;
};

// The bridge's per-environment state that the header does not need to show. Every wrapper and
// host function is owned here while its script object may live, and freed with it (after the
// collector gave it up: its owner's destructor may run any host code) or with the environment.
struct EnvState {
  std::unordered_map<Wrapper*, std::unique_ptr<Wrapper>> wrappers;
  std::vector<std::unique_ptr<Wrapper>> deadWrappers;
  std::unordered_map<HostFunction*, std::unique_ptr<HostFunction>> hostFunctions;
  std::vector<std::unique_ptr<HostFunction>> deadFunctions;
  std::set<const TypeInfo*> linked;  // constructor functions whose static prototype is set
  v8::Global<v8::ObjectTemplate> callDataTemplate;  // Env::CallData
  struct Buffer {
    std::weak_ptr<ByteBuffer> buffer;
    v8::Global<v8::ArrayBuffer> ab;
  };
  std::unordered_map<const void*, Buffer> buffers;  // by data pointer
  std::chrono::milliseconds callTimeLimit = Env::kDefaultCallTimeLimit;
  int callDepth = 0;
  bool terminated = false;  // the current outermost call was stopped
  std::unique_ptr<Watchdog> watchdog;

  // Frees what the collector gave up.
  void Sweep() {
    deadWrappers.clear();
    deadFunctions.clear();
  }
  // Frees everything (inside the isolate, before it goes).
  void Clear() {
    for (auto& [w, owned] : wrappers) owned->Forget();
    wrappers.clear();
    hostFunctions.clear();
    Sweep();
    buffers.clear();
    callDataTemplate.Reset();
  }
};

namespace {
EnvState& ExtraOf(Env* env) { return env->state(); }
}  // namespace

Env::CallScope::CallScope(Env* env) : _env(env) {
  EnvState& s = env->state();
  if (s.callDepth++ == 0) {
    s.terminated = false;
    if (s.watchdog) s.watchdog->Enter(s.callTimeLimit);
  }
}

Env::CallScope::~CallScope() {
  EnvState& s = _env->state();
  if (--s.callDepth == 0 && s.watchdog && s.watchdog->Leave()) s.terminated = true;
}

void Env::set_callTimeLimit(std::chrono::milliseconds limit) { _state->callTimeLimit = limit; }
std::chrono::milliseconds Env::callTimeLimit() const { return _state->callTimeLimit; }

void InitializeV8() {
  static std::once_flag once;
  std::call_once(once, [] {
    v8::V8::InitializeICU();
    // Two background workers (concurrent marking, sweeping, compile jobs) instead of one per
    // core: each worker thread costs a stack and, once it allocates, a malloc arena of its own,
    // and a game's scripts keep no more than two busy.
    constexpr int kPlatformWorkers = 2;
    g_platform = v8::platform::NewDefaultPlatform(kPlatformWorkers);
    v8::V8::InitializePlatform(g_platform.get());
    v8::V8::Initialize();
  });
}

v8::Local<v8::Object> Env::CallData(const void* call) {
  auto& tpl = _state->callDataTemplate;
  if (tpl.IsEmpty()) {
    auto t = v8::ObjectTemplate::New(_isolate);
    t->SetInternalFieldCount(1);
    tpl.Reset(_isolate, t);
  }
  auto obj = tpl.Get(_isolate)->NewInstance(context()).ToLocalChecked();
  obj->SetAlignedPointerInInternalField(0, const_cast<void*>(call));
  return obj;
}

Env::Env(std::shared_ptr<ModuleLoader> loader) : _loader(std::move(loader)), _state(std::make_unique<EnvState>()) {}

std::shared_ptr<Env> Env::Create(std::shared_ptr<ModuleLoader> loader, int debugPort) {
  InitializeV8();
  std::shared_ptr<Env> env(new Env(std::move(loader)));
  env->Setup(debugPort);
  return env;
}

Env::~Env() { Dispose(); }

void Env::Setup(int debugPort) {
  if (debugPort != kNoDebugger)
    eng::Log::Warning("script environment: no debugger in this build; port " +
                      std::to_string(debugPort) + " is not opened");
  _allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = _allocator;
  // The young generation stays at its starting size (semi-spaces of 1 MiB): V8 would grow it
  // to 16 MiB semi-spaces under steady allocation (a chat feed, per-frame hooks), memory that a
  // game's short-lived objects do not need; scavenges stay short either way. (The young
  // generation is the two semi-spaces and the young large object space, 1 MiB each.)
  constexpr size_t kYoungGenerationBytes = 3u << 20;
  params.constraints.set_initial_young_generation_size_in_bytes(kYoungGenerationBytes);
  params.constraints.set_max_young_generation_size_in_bytes(kYoungGenerationBytes);
  _isolate = v8::Isolate::New(params);
  _isolate->SetData(0, this);
  _isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  _isolate->SetPromiseRejectCallback([](v8::PromiseRejectMessage msg) {
    if (msg.GetEvent() != v8::kPromiseRejectWithNoHandler) return;
    v8::Isolate* iso = msg.GetPromise()->GetIsolate();
    eng::Log::Write(eng::LogType::Exception,
                    "unhandled promise rejection: " + ToStd(iso, msg.GetValue()));
  });
  _state->watchdog = std::make_unique<Watchdog>(_isolate);

  v8::Isolate::Scope isolateScope(_isolate);
  v8::HandleScope scope(_isolate);
  auto ctx = v8::Context::New(_isolate);
  _context.Reset(_isolate, ctx);
  v8::Context::Scope contextScope(ctx);

  _shapes.insert(std::type_index(typeid(void())));
  _types.onBuilt = [this](const TypeInfo& t) {
    for (auto& s : t.callbackShapes) _shapes.insert(s);
  };
  if (AutoStaticCodeRegister_Register) AutoStaticCodeRegister_Register(this);
  BuildHostModule();
  RunStartupScripts();
}

void Env::BuildHostModule() {
  auto ctx = context();
  auto host = v8::Object::New(_isolate);
  _hostModule.Reset(_isolate, host);
  _typeNames = _types.Names();
  for (const std::string& full : _typeNames) {
    auto parts = SplitName(full);
    v8::Local<v8::Object> ns = host;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      auto key = Str(_isolate, parts[i]);
      v8::Local<v8::Value> next;
      if (!ns->Get(ctx, key).ToLocal(&next) || !next->IsObject()) {
        next = v8::Object::New(_isolate);
        Ignore(ns->Set(ctx, key, next));
      }
      ns = next.As<v8::Object>();
    }
    Ignore(ns->SetLazyDataProperty(ctx, Str(_isolate, parts.back()), &Env::LazyType,
                                  v8::External::New(_isolate, const_cast<std::string*>(&full))));
  }
}

void Env::LazyType(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
  Env* env = From(info.GetIsolate());
  auto* name = static_cast<std::string*>(info.Data().As<v8::External>()->Value());
  try {
    const TypeInfo* type = env->_types.FindByName(*name);
    if (!type) return;
    auto ctx = env->context();
    // The constructor function; its prototype chain follows the bases so that static members
    // of a base (MonoSingleton<Timer>.Inst) are reachable from the subtype too.
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = type; t; t = t->base) chain.push_back(t);
    v8::Local<v8::Function> fn = env->TemplateFor(type)->GetFunction(ctx).ToLocalChecked();
    auto& linked = ExtraOf(env).linked;
    for (const TypeInfo* t : chain) {
      if (!t->base || linked.count(t)) continue;
      auto f = env->TemplateFor(t)->GetFunction(ctx).ToLocalChecked();
      auto b = env->TemplateFor(t->base)->GetFunction(ctx).ToLocalChecked();
      Ignore(f->SetPrototype(ctx, b));
      linked.insert(t);
    }
    info.GetReturnValue().Set(fn);
  } catch (const std::exception& e) {
    env->Throw(std::string("host exception: ") + e.what() + ",stack:" +
               detail::ScriptFacingStack(eng::CurrentStack()));
  }
}

v8::Local<v8::FunctionTemplate> Env::TemplateFor(const TypeInfo* type) {
  auto it = _templates.find(type);
  if (it != _templates.end()) return it->second.Get(_isolate);
  auto tpl = v8::FunctionTemplate::New(_isolate, CtorCallback,
                                       v8::External::New(_isolate, const_cast<TypeInfo*>(type)));
  tpl->SetClassName(Str(_isolate, SplitName(type->fullName).back()));
  tpl->InstanceTemplate()->SetInternalFieldCount(2);
  if (type->base) tpl->Inherit(TemplateFor(type->base));
  // Instance members carry V8's signature: V8 lets only objects of this template (or of a
  // subtype's) reach them as the receiver, so the callbacks read its wrapper field directly.
  auto signature = v8::Signature::New(_isolate, tpl);
  // Members that check nothing are called straight from V8 (their typed call as the data);
  // the others choose among their signatures first.
  for (const Member& m : type->methods) {
    const bool direct = !m.Checked();
    auto data = CallData(direct ? m.signatures[0].call.get() : &m);
    v8::FunctionCallback cb = direct ? m.signatures[0].direct : MemberCallback;
    if (m.isStatic) {
      tpl->Set(Str(_isolate, m.name), v8::FunctionTemplate::New(_isolate, cb, data));
    } else {
      tpl->PrototypeTemplate()->Set(Str(_isolate, m.name), v8::FunctionTemplate::New(_isolate, cb, data, signature));
    }
  }
  for (const Property& p : type->properties) {
    auto sig = p.isStatic ? v8::Local<v8::Signature>() : signature;
    v8::Local<v8::FunctionTemplate> getter, setter;
    if (p.getter) getter = v8::FunctionTemplate::New(_isolate, p.getter, CallData(p.getterCall.get()), sig);
    if (p.setter) setter = v8::FunctionTemplate::New(_isolate, p.setter, CallData(p.setterCall.get()), sig);
    if (p.isStatic) tpl->SetAccessorProperty(Str(_isolate, p.name), getter, setter);
    else tpl->PrototypeTemplate()->SetAccessorProperty(Str(_isolate, p.name), getter, setter);
  }
  _templates[type].Reset(_isolate, tpl);
  return tpl;
}

const TypeInfo* Env::TypeOfConstructor(v8::Local<v8::Function> fn) {
  auto ctx = context();
  for (auto& [type, tpl] : _templates) {
    v8::Local<v8::Function> made;
    if (tpl.Get(_isolate)->GetFunction(ctx).ToLocal(&made) && made->StrictEquals(fn)) return type;
  }
  return nullptr;
}

namespace {
std::pair<const TypeInfo*, void*> KeyOf(const TypeInfo* type, void* ptr) {
  const TypeInfo* root = type->Root();
  return {root, type->CastTo(ptr, root)};
}
}  // namespace

v8::Local<v8::Value> Env::Wrap(const TypeInfo* type, void* ptr, std::shared_ptr<void> owner,
                               std::weak_ptr<void> lifetime, bool tracked) {
  auto key = KeyOf(type, ptr);
  auto it = _wrappers.find(key);
  if (it != _wrappers.end()) {
    Wrapper* w = it->second;
    if (w->ptr && !(w->tracked && w->lifetime.expired())) {
      if (!w->owner && owner) w->owner = std::move(owner);
      return w->handle.Get(_isolate);
    }
    _wrappers.erase(it);  // a gone object's address was reused
  }
  auto obj = TemplateFor(type)->InstanceTemplate()->NewInstance(context()).ToLocalChecked();
  AttachWrapper(obj, type, ptr, std::move(owner), std::move(lifetime), tracked);
  return obj;
}

void Env::AttachWrapper(v8::Local<v8::Object> obj, const TypeInfo* type, void* ptr,
                        std::shared_ptr<void> owner, std::weak_ptr<void> lifetime, bool tracked) {
  auto owned = std::make_unique<Wrapper>();
  Wrapper* w = owned.get();
  _state->wrappers[w] = std::move(owned);
  w->type = type;
  w->ptr = ptr;
  w->owner = std::move(owner);
  w->lifetime = std::move(lifetime);
  w->tracked = tracked;
  w->env = this;
  w->Settle();
  obj->SetAlignedPointerInInternalField(kTagField, const_cast<int64_t*>(&kWrapperTag));
  obj->SetAlignedPointerInInternalField(kWrapperField, w);
  w->handle.Reset(_isolate, obj);
  w->handle.SetWeak(w, &Env::WeakWrapper, v8::WeakCallbackType::kParameter);
  _wrappers[KeyOf(type, ptr)] = w;
}

void detail::AttachNew(const v8::FunctionCallbackInfo<v8::Value>& info, const TypeInfo* type,
                       void* ptr, std::shared_ptr<void> owner, std::weak_ptr<void> lifetime,
                       bool tracked) {
  Env* env = Env::From(info.GetIsolate());
  // A constructor that handed its object to a script already (a hook fired while it ran) made
  // its wrapper then: `new` gives that same script object, now owning the new object.
  auto it = env->_wrappers.find(KeyOf(type, ptr));
  if (it != env->_wrappers.end() && it->second->ptr && !(it->second->tracked && it->second->lifetime.expired())) {
    Wrapper* w = it->second;
    if (!w->owner) w->owner = std::move(owner);
    auto obj = w->handle.Get(env->_isolate);
    if (w->type != type && type->IsA(w->type)) {
      // Made while a base's constructor ran: seen as the type that was constructed.
      w->type = type;
      w->ptr = ptr;
      w->Settle();
      auto ctx = env->context();
      auto fn = env->TemplateFor(type)->GetFunction(ctx).ToLocalChecked();
      v8::Local<v8::Value> proto;
      if (fn->Get(ctx, Str(env->_isolate, "prototype")).ToLocal(&proto)) Ignore(obj->SetPrototype(ctx, proto));
    }
    info.GetReturnValue().Set(obj);
    return;
  }
  env->AttachWrapper(info.This(), type, ptr, std::move(owner), std::move(lifetime), tracked);
}

void Env::WeakWrapper(const v8::WeakCallbackInfo<Wrapper>& info) {
  Wrapper* w = info.GetParameter();
  w->handle.Reset();
  Env* env = w->env;
  for (auto it = env->_wrappers.begin(); it != env->_wrappers.end(); ++it) {
    if (it->second == w) {
      env->_wrappers.erase(it);
      break;
    }
  }
  // Released later, outside the collector: the owner's destructor may run any host code.
  auto& state = ExtraOf(env);
  auto owned = state.wrappers.find(w);
  if (owned != state.wrappers.end()) {
    state.deadWrappers.push_back(std::move(owned->second));
    state.wrappers.erase(owned);
  }
}

void Env::ForgetObject(const TypeInfo* type, void* ptr) {
  auto it = _wrappers.find(KeyOf(type, ptr));
  if (it == _wrappers.end()) return;
  it->second->Forget();
  it->second->owner.reset();
  _wrappers.erase(it);
}

Wrapper* UnwrapObject(Env*, v8::Local<v8::Value> v) {
  // Only plain and embedder objects keep their internal fields right after the object's header
  // (the kinds V8 itself reads fields of inline); the bridge's objects are embedder objects.
  using I = v8::internal::Internals;
  if (detail::IsSmall(v)) return nullptr;
  const int kind = I::GetInstanceType(detail::RawOf(v));
  if (kind != I::kJSObjectType && kind != I::kJSSpecialApiObjectType &&
      (kind < I::kFirstJSApiObjectType || kind > I::kLastJSApiObjectType))
    return nullptr;
  auto obj = v.As<v8::Object>();
  if (obj->InternalFieldCount() != 2) return nullptr;
  if (detail::FieldOf(obj, kTagField) != &kWrapperTag) return nullptr;
  return static_cast<Wrapper*>(detail::FieldOf(obj, kWrapperField));
}

v8::Local<v8::Value> Env::ArrayBufferFor(const ByteBufferPtr& buffer) {
  if (buffer->empty()) return v8::ArrayBuffer::New(_isolate, 0);
  auto& buffers = ExtraOf(this).buffers;
  const void* key = buffer->data();
  auto it = buffers.find(key);
  if (it != buffers.end()) {
    if (it->second.buffer.lock() == buffer && !it->second.ab.IsEmpty())
      return it->second.ab.Get(_isolate);
    buffers.erase(it);
  }
  // The backing store keeps the host storage alive for as long as V8 uses it.
  auto* keep = new std::shared_ptr<ByteBuffer::Storage>(buffer->storage());
  auto store = v8::ArrayBuffer::NewBackingStore(
      buffer->data(), buffer->size(),
      [](void*, size_t, void* data) { delete static_cast<std::shared_ptr<ByteBuffer::Storage>*>(data); },
      keep);
  auto ab = v8::ArrayBuffer::New(_isolate, std::move(store));
  auto& entry = buffers[key];
  entry.buffer = buffer;
  entry.ab.Reset(_isolate, ab);
  entry.ab.SetWeak();
  buffer->AddScriptView(_token, [this, key, weak = std::weak_ptr<ByteBuffer>(buffer)] {
    auto& bufs = ExtraOf(this).buffers;
    auto found = bufs.find(key);
    if (found == bufs.end() || found->second.ab.IsEmpty()) return;
    if (found->second.buffer.lock() != weak.lock()) return;
    v8::Isolate::Scope is(_isolate);
    v8::HandleScope hs(_isolate);
    found->second.ab.Get(_isolate)->Detach();
    bufs.erase(found);
  });
  return ab;
}

ByteBufferPtr Env::ByteBufferOf(v8::Local<v8::ArrayBuffer> ab) {
  auto store = ab->GetBackingStore();
  auto& buffers = ExtraOf(this).buffers;
  auto it = buffers.find(store->Data());
  if (it != buffers.end() && !it->second.ab.IsEmpty() && it->second.ab.Get(_isolate) == ab)
    if (auto b = it->second.buffer.lock()) return b;
  // A buffer the script made itself: the host gets its own copy.
  return ByteBuffer::Copy(store->Data(), ab->ByteLength());
}

v8::Local<v8::Function> MakeHostFunction(
    Env* env, std::function<void(const v8::FunctionCallbackInfo<v8::Value>&)> fn) {
  auto owned = std::make_unique<HostFunction>(HostFunction{std::move(fn), {}});
  HostFunction* hf = owned.get();
  auto f = v8::Function::New(env->context(), HostFunctionCallback,
                             v8::External::New(env->isolate(), hf))
               .ToLocalChecked();
  hf->handle.Reset(env->isolate(), f);
  hf->handle.SetWeak(
      hf,
      [](const v8::WeakCallbackInfo<HostFunction>& info) {
        HostFunction* h = info.GetParameter();
        h->handle.Reset();
        Env* e = Env::From(info.GetIsolate());
        auto& x = ExtraOf(e);
        auto found = x.hostFunctions.find(h);
        if (found == x.hostFunctions.end()) return;
        x.deadFunctions.push_back(std::move(found->second));
        x.hostFunctions.erase(found);
      },
      v8::WeakCallbackType::kParameter);
  ExtraOf(env).hostFunctions[hf] = std::move(owned);
  return f;
}

void Env::Throw(const std::string& text) {
  _isolate->ThrowException(v8::Exception::Error(Str(_isolate, text)));
}

std::string detail::ScriptFacingStack(const std::string& stack) {
  // "  at /abs/build/zarvo-host(+0x8887d) [0x55d1...]" -> "  at zarvo-host(+0x8887d)": the
  // host's frames without the folders of the program and its libraries, nor load addresses.
  std::istringstream lines(stack);
  std::string line, out;
  while (std::getline(lines, line)) {
    const size_t at = line.find("at ");
    const size_t from = at == std::string::npos ? 0 : at + 3;
    const size_t open = line.find('(', from);
    const size_t slash = line.rfind('/', open == std::string::npos ? std::string::npos : open);
    if (slash != std::string::npos && slash >= from) line.erase(from, slash + 1 - from);
    const size_t addr = line.find(" [0x");
    if (addr != std::string::npos && line.find(']', addr) != std::string::npos) line.erase(addr, line.find(']', addr) + 1 - addr);
    out += line + "\n";
  }
  return out;
}

void detail::RaiseHostException(const v8::FunctionCallbackInfo<v8::Value>& info, const char* what) {
  Env::From(info.GetIsolate())
      ->Throw(std::string("host exception: ") + what + ",stack:" +
              ScriptFacingStack(eng::CurrentStack(2)));
}

void detail::InvokeMember(const v8::FunctionCallbackInfo<v8::Value>& info, const Member& m) {
  if (!m.Checked()) {
    m.signatures[0].invoke(m.signatures[0].call.get(), info);
    return;
  }
  int given = info.Length();
  for (const Signature& s : m.signatures) {
    if (given < s.minArgs || given > s.maxArgs) continue;
    if (!s.accepts(info, given)) continue;
    s.invoke(s.call.get(), info);
    return;
  }
  throw ScriptException("invalid arguments to " + m.name);
}

ScriptError Env::ToError(v8::TryCatch& tc) {
  auto ctx = context();
  if (tc.HasTerminated() || _state->terminated || (_state->watchdog && _state->watchdog->fired())) {
    // Stopped by the watchdog (or the embedder): no script value to read.
    return ScriptError("script terminated: a call into script ran longer than " +
                           std::to_string(_state->callTimeLimit.count()) + " ms",
                       "");
  }
  std::string message = tc.HasCaught() ? ToStd(_isolate, tc.Exception()) : "script terminated";
  std::string stack;
  v8::Local<v8::Value> st;
  if (tc.HasCaught() && tc.StackTrace(ctx).ToLocal(&st) && st->IsString()) stack = ToStd(_isolate, st);
  auto msg = tc.Message();
  if (!msg.IsEmpty()) {
    std::string where = ToStd(_isolate, msg->GetScriptResourceName()) + ":" +
                        std::to_string(msg->GetLineNumber(ctx).FromMaybe(0));
    if (stack.empty()) stack = "    at " + where;
    else if (stack.find(where) == std::string::npos) stack += "\n    at " + where;
  }
  return ScriptError(message, stack);
}

void Env::LogException(v8::TryCatch& tc, std::string_view where) {
  ScriptError e = ToError(tc);
  eng::Log::Exception(std::string(where) + ": " + e.what(), e.stack);
}

void Env::Eval(std::string_view chunk, std::string_view chunkName) {
  (void)EvalToString(chunk, chunkName);
}

std::string Env::EvalToString(std::string_view chunk, std::string_view chunkName) {
  if (!_isolate) throw ScriptError("the script environment is disposed", "");
  v8::Isolate::Scope isolateScope(_isolate);
  v8::HandleScope scope(_isolate);
  auto ctx = context();
  v8::Context::Scope contextScope(ctx);
  v8::TryCatch tc(_isolate);
  v8::ScriptOrigin origin(_isolate, Str(_isolate, chunkName));
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> result;
  bool ok;
  {
    CallScope call(this);
    ok = v8::Script::Compile(ctx, Str(_isolate, chunk), &origin).ToLocal(&script) &&
         script->Run(ctx).ToLocal(&result);
  }
  if (!ok) throw ToError(tc);
  return ToStd(_isolate, result);
}

void Env::Tick() {
  if (!_isolate) return;
  v8::Isolate::Scope isolateScope(_isolate);
  v8::HandleScope scope(_isolate);
  v8::Context::Scope contextScope(context());
  {
    CallScope call(this);
    _isolate->PerformMicrotaskCheckpoint();
  }
  RunTimers();
  // What the collector gave up since the last step (moved out first: an owner's destructor
  // may make or drop script values).
  auto wrappers = std::move(_state->deadWrappers);
  auto fns = std::move(_state->deadFunctions);
  _state->deadWrappers.clear();
  _state->deadFunctions.clear();
}

void Env::RunTimers() {
  double now = static_cast<double>(eng::Time::time()) * 1000.0;
  std::vector<std::pair<double, int32_t>> due;
  for (auto& [id, t] : _timers)
    if (t.due <= now) due.push_back({t.due, id});
  std::sort(due.begin(), due.end());
  auto ctx = context();
  for (auto& [when, id] : due) {
    auto it = _timers.find(id);
    if (it == _timers.end()) continue;  // cleared by an earlier callback
    v8::HandleScope scope(_isolate);
    auto fn = it->second.fn.Get(_isolate);
    if (it->second.interval >= 0) it->second.due = now + std::max(it->second.interval, 1.0);
    else _timers.erase(it);
    v8::TryCatch tc(_isolate);
    bool failed;
    {
      CallScope call(this);
      failed = fn->Call(ctx, v8::Undefined(_isolate), 0, nullptr).IsEmpty();
      if (!failed) _isolate->PerformMicrotaskCheckpoint();
    }
    if (failed) LogException(tc, "timer");
  }
}

void Env::CollectGarbage() {
  if (!_isolate) return;
  v8::Isolate::Scope isolateScope(_isolate);
  _isolate->LowMemoryNotification();
  Tick();
}

void Env::Dispose() {
  if (!_isolate) return;
  _token.reset();
  {
    v8::Isolate::Scope isolateScope(_isolate);
    auto holders = _holders;
    for (ScriptValueHolder* h : holders) h->Release();
    _holders.clear();
    _wrappers.clear();
    _state->Clear();
    _timers.clear();
    _templates.clear();
    _hostModule.Reset();
    _context.Reset();
  }
  _state->watchdog.reset();
  _isolate->Dispose();
  _isolate = nullptr;
  delete _allocator;
  _allocator = nullptr;
}

// --- the start-up script's natives ---

void Env::NativeLog(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Env* env = From(info.GetIsolate());
  int type = info[0]->Int32Value(env->context()).FromMaybe(3);
  if (type < 0 || type > 4) type = 3;
  eng::Log::Write(static_cast<eng::LogType>(type), ToStd(env->_isolate, info[1]));
}

void Env::NativeSetTimer(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Env* env = From(info.GetIsolate());
  if (!info[0]->IsFunction()) {
    env->Throw("a timer needs a function");
    return;
  }
  double ms = info[1]->NumberValue(env->context()).FromMaybe(0);
  if (!(ms >= 0)) ms = 0;
  bool repeat = info[2]->BooleanValue(env->_isolate);
  int32_t id = env->_nextTimer++;
  if (env->_nextTimer <= 0) env->_nextTimer = 1;
  Timer& t = env->_timers[id];
  t.fn.Reset(env->_isolate, info[0].As<v8::Function>());
  t.due = static_cast<double>(eng::Time::time()) * 1000.0 + ms;
  t.interval = repeat ? ms : -1;
  info.GetReturnValue().Set(id);
}

void Env::NativeClearTimer(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Env* env = From(info.GetIsolate());
  env->_timers.erase(info[0]->Int32Value(env->context()).FromMaybe(0));
}

// read(path) -> [path read, text] for the first candidate the loader has, or undefined.
void Env::NativeRead(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Env* env = From(info.GetIsolate());
  Guarded(info, [&] {
    std::string path = ToStd(env->_isolate, info[0]);
    for (const std::string& candidate : {path, path + ".js", path + "/index.js"}) {
      if (!env->_loader->FileExists(candidate)) continue;
      std::string debugPath;
      std::string text = env->_loader->ReadFile(candidate, debugPath);
      if (text.empty()) return;
      auto arr = v8::Array::New(env->_isolate, 2);
      Ignore(arr->Set(env->context(), 0, Str(env->_isolate, candidate)));
      Ignore(arr->Set(env->context(), 1, Str(env->_isolate, text)));
      info.GetReturnValue().Set(arr);
      return;
    }
  });
}

// compile(text, name) -> function(exports, require, module, __filename, __dirname)
void Env::NativeCompile(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Env* env = From(info.GetIsolate());
  v8::Isolate* iso = env->_isolate;
  v8::ScriptOrigin origin(iso, info[1]);
  v8::ScriptCompiler::Source source(info[0]->ToString(env->context()).ToLocalChecked(), origin);
  v8::Local<v8::String> params[] = {Str(iso, "exports"), Str(iso, "require"), Str(iso, "module"),
                                    Str(iso, "__filename"), Str(iso, "__dirname")};
  v8::Local<v8::Function> fn;
  if (v8::ScriptCompiler::CompileFunction(env->context(), &source, 5, params).ToLocal(&fn))
    info.GetReturnValue().Set(fn);
}

void Env::NativeMicrotask(const v8::FunctionCallbackInfo<v8::Value>& info) {
  Env* env = From(info.GetIsolate());
  if (info[0]->IsFunction()) env->_isolate->EnqueueMicrotask(info[0].As<v8::Function>());
}

void Env::RunStartupScripts() {
  auto ctx = context();
  v8::TryCatch tc(_isolate);
  std::string debugPath;
  std::string text = _loader->FileExists("jsb/init.js") ? _loader->ReadFile("jsb/init.js", debugPath) : "";
  if (text.empty()) text = kInitScript;
  v8::ScriptOrigin origin(_isolate, Str(_isolate, "jsb/init.js"));
  v8::Local<v8::Script> script;
  v8::Local<v8::Value> fn;
  CallScope call(this);
  if (!v8::Script::Compile(ctx, Str(_isolate, text), &origin).ToLocal(&script) ||
      !script->Run(ctx).ToLocal(&fn))
    throw ToError(tc);
  if (!fn->IsFunction()) throw ScriptError("jsb/init.js must evaluate to a function", "");
  auto natives = v8::Object::New(_isolate);
  auto add = [&](const char* name, v8::FunctionCallback cb) {
    Ignore(natives->Set(ctx, Str(_isolate, name), v8::Function::New(ctx, cb).ToLocalChecked()));
  };
  add("log", NativeLog);
  add("setTimer", NativeSetTimer);
  add("clearTimer", NativeClearTimer);
  add("read", NativeRead);
  add("compile", NativeCompile);
  add("microtask", NativeMicrotask);
  Ignore(natives->Set(ctx, Str(_isolate, "host"), hostModule()));
  v8::Local<v8::Value> argv[] = {natives};
  if (fn.As<v8::Function>()->Call(ctx, v8::Undefined(_isolate), 1, argv).IsEmpty()) throw ToError(tc);
}

// --- script functions held by the host ---

ScriptValueHolder::ScriptValueHolder(Env* env, v8::Local<v8::Value> value)
    : _env(env), _token(env->token()), _value(env->isolate(), value) {
  env->RegisterHolder(this);
}

ScriptValueHolder::~ScriptValueHolder() {
  if (alive()) {
    v8::Isolate::Scope is(_env->isolate());
    _value.Reset();
    _env->UnregisterHolder(this);
  }
}

void ScriptValueHolder::Release() {
  _value.Reset();
  _env = nullptr;
}

std::string DtsTypeName(const std::string& fullName) {
  auto parts = SplitName(fullName);
  std::string ns = "host";
  for (size_t i = 0; i + 1 < parts.size(); ++i) ns += "." + parts[i];
  // A generic base lives under its run-time key: the instance type of that member.
  if (!IsIdentifier(parts.back())) return "(typeof " + ns + ")[\"" + parts.back() + "\"][\"prototype\"]";
  return ns + "." + parts.back();
}

std::vector<std::string> SplitName(const std::string& full) {
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  for (char c : full) {
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (c == '.' && depth == 0) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

}  // namespace jsb
