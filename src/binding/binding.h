// The host's static bindings: what scripts reach as `host.Zarvo.…`.
//
// How to bind a type
// ------------------
// 1. Add one file per host type (or tight group) to this folder, named after its area:
//    src/binding/<area>_<type>.cpp, e.g. net_socket_manager.cpp. Every .cpp here joins the
//    build by itself; no list to edit.
// 2. In it:
//
//      #include "binding/binding.h"
//      #include "net/socket_manager.h"
//
//      namespace Zarvo {
//      ZARVO_SINGLETON_BASE(SocketManager);          // host.Zarvo["Singleton<Zarvo.SocketManager>"]
//      ZARVO_BINDING(SocketManager) {                // full name from SocketManager::FullName
//        t.Base<Singleton<SocketManager>>();
//        t.Constructor<>();
//        t.Method("Connect", &SocketManager::Connect);
//        t.Method("SendToServer", &SocketManager::SendToServer);    // jsb::ByteBufferPtr param
//        t.ReadOnly("connected", &SocketManager::connected);
//        t.Field("onReceive", &SocketManager::onReceive);           // a hook: std::function
//      }
//      }  // namespace Zarvo
//
//    A class without a `FullName` constant: ZARVO_BINDING_NAMED(gui::Object, "gui.Object").
//    The DSL (constructors, overloads, defaults, fields, properties, statics) is described at
//    the top of platform/jsbridge/bind.h. Overloaded C++ members need a cast or a lambda:
//      t.Method("Load", [](LoadManager& m, const std::string& url, int type) { ... });
//    Optional trailing arguments: t.Method("LoadImage", &LoadManager::LoadImage,
//                                          jsb::Defaults(Handler(), -1));
// 3. Host objects as parameters: take `T&` unless the member copes with null; scripts may pass
//    null or undefined for any host object, and `T&` turns that into a script exception.
//    Objects scripts may hold are std::shared_ptr (kept alive while held); components are passed
//    as `T*` (the bridge checks `lifetime()` on every touch). A disposed holder can say so with
//    t.DisposedWhen([](T& o) { return o.disposed(); }), and touching it then raises.
// 4. Test it from a script: tests/binding/<area>_test.cpp with the `BindingTest` fixture
//    (tests/binding/binding_fixture.h), which makes a real environment with every binding.
#pragma once

#include <string>
#include <typeindex>
#include <vector>

#include "base/mono_singleton.h"
#include "base/singleton.h"
#include "platform/jsbridge/bind.h"
#include "platform/jsbridge/env.h"

namespace Zarvo {

// The registry: hands every bound type to a new environment's type register. Called by the
// bridge (by its fixed name) while the environment is made, before any script runs.
class AutoStaticCodeRegister {
 public:
  struct Entry {
    std::type_index type;
    std::string fullName;
    jsb::TypeBuilder builder;
  };
  static void Register(jsb::Env& env);
  // Every binding in the program, in the order their files registered themselves.
  static std::vector<Entry>& Entries();
};

// A binding file's self-registration (a namespace-scope constant).
struct BindingRegistration {
  BindingRegistration(std::type_index type, std::string fullName, jsb::TypeBuilder builder) {
    AutoStaticCodeRegister::Entries().push_back({type, std::move(fullName), std::move(builder)});
  }
};

// `Inst` of a plain or scene-component singleton, as a static read-only property (a reference:
// declared never null).
template <class T, class Self>
void BindInst(jsb::Class<Self>& t) {
  t.StaticReadOnly("Inst", []() -> T& { return T::Inst(); });
}

}  // namespace Zarvo

#define ZARVO_BINDING_CAT2(a, b) a##b
#define ZARVO_BINDING_CAT(a, b) ZARVO_BINDING_CAT2(a, b)

// ZARVO_BINDING_NAMED(Type, "Ns.Name") { t.Method(...); ... }  — `t` is a jsb::Class<Type>.
#define ZARVO_BINDING_NAMED(Type, Name)                                                       \
  static void ZARVO_BINDING_CAT(zarvo_bind_, __LINE__)(::jsb::Class<Type> & t);               \
  static const ::Zarvo::BindingRegistration ZARVO_BINDING_CAT(zarvo_bind_reg_, __LINE__){     \
      std::type_index(typeid(Type)), Name, [](::jsb::TypeInfo& info) {                        \
        ::jsb::Class<Type> t(info);                                                           \
        ZARVO_BINDING_CAT(zarvo_bind_, __LINE__)(t);                                          \
      }};                                                                                     \
  static void ZARVO_BINDING_CAT(zarvo_bind_, __LINE__)([[maybe_unused]] ::jsb::Class<Type> & t)

#define ZARVO_BINDING(Type) ZARVO_BINDING_NAMED(Type, Type::FullName)

// The generic base Singleton<T> (scripts may not construct it) with its static `Inst`:
// "Zarvo.Singleton<Zarvo.SocketManager>".
#define ZARVO_SINGLETON_BASE(Type)                                                         \
  ZARVO_BINDING_NAMED(::Zarvo::Singleton<Type>,                                             \
                      std::string("Zarvo.Singleton<") + Type::FullName + ">") {             \
    t.RejectedConstructor();                                                                \
    t.StaticReadOnly("Inst", []() -> Type& { return Type::Inst(); });                       \
  }

// The generic base MonoSingleton<T>: rejected constructor, static `Inst`, `DestroyInstance`,
// `Init`: "Zarvo.MonoSingleton<Zarvo.Timer>".
#define ZARVO_MONO_SINGLETON_BASE(Type)                                                    \
  ZARVO_BINDING_NAMED(::Zarvo::MonoSingleton<Type>,                                         \
                      std::string("Zarvo.MonoSingleton<") + Type::FullName + ">") {         \
    t.Base<::eng::Component>();                                                             \
    t.RejectedConstructor();                                                                \
    t.StaticReadOnly("Inst", []() -> Type& { return Type::Inst(); });                       \
    t.StaticMethod("DestroyInstance", [] { ::Zarvo::MonoSingleton<Type>::DestroyInstance(); }); \
    t.Method("Init", [](::Zarvo::MonoSingleton<Type>& self) { self.Init(); });              \
  }
