// The typed binding DSL: how a host type's constructors, methods and properties are described
// to a script environment. See src/binding/binding.h for how a host type is bound.
//
//   jsb::Class<T> t(record);
//   t.Base<B>();                                     // scripts see T as a B too
//   t.Constructor<>();                               // plain: new host.Zarvo.T()
//   t.Constructor<std::shared_ptr<ByteBuffer>>();    // another signature (overload)
//   t.Constructor([](int n) { return std::make_shared<T>(n); });
//   t.Constructor([] { return &T::Inst(); });       // `new` gives an existing object
//   t.RejectedConstructor();                         // generic singleton bases
//   t.Method("Load", &T::Load, jsb::Defaults(nullptr, -1));  // trailing optional arguments
//   t.Method("Load", &T::LoadOther);                 // same name again: another overload
//   t.Method("Size", [](T& self) { return self.n; });// a lambda whose first parameter is self
//   t.StaticMethod("Get", &T::Get);
//   t.Field("speed", &T::speed);                     // get/set (read-only when const)
//   t.StaticField("MaxCount", &T::MaxCount);         // get/set, read-only when const
//   t.ReadOnly("IsSuccess", &T::IsSuccess);          // a getter
//   t.Property("maxProgress", &T::maxProgress, &T::set_maxProgress);
//   t.StaticReadOnly("Inst", []() -> T& { return T::Inst(); });  // declared never null
//   t.Method("Connect", &T::Connect).Params({"host", "port"});  // names in the declarations
//   t.Field("onClose", &T::onClose).Args({"code"});  // the callback's parameters; "item!": never null
//   t.ReadOnly("view", &T::view).NotNull();          // a result the host always has
//   t.Value("Success", HttpState::Success);          // an enumeration (bind the enum type itself)
//
// Calls: arguments are converted by position (convert.h). A member with one signature and no
// optional arguments checks nothing; otherwise the signatures with the given argument count
// are tried in declaration order and the first whose arguments are all of accepted kinds runs;
// none matching raises "invalid arguments to <name>" ("<full type name> constructor" for
// constructors). A host exception inside any call reaches the script as one exception:
// "host exception: <message>,stack:<host stack>".
//
// Host-object parameters: declare `T*` or `std::shared_ptr<T>` only when the member copes with
// null (scripts may pass null or undefined); declare `T&` and the call raises a script exception
// for null instead of reaching the member.
#pragma once

#include <cctype>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/jsbridge/convert.h"
#include "platform/jsbridge/env.h"
#include "platform/jsbridge/types.h"

namespace jsb {

template <class... D>
struct DefaultValues {
  std::tuple<D...> values;
};
// The defaults of the last sizeof...(D) parameters, in parameter order.
template <class... D>
DefaultValues<std::decay_t<D>...> Defaults(D&&... d) {
  return {std::tuple<std::decay_t<D>...>(std::forward<D>(d)...)};
}

// The result of a constructor signature: the new object to attach to `this`.
struct AttachResult {
  const TypeInfo* type;
  void* ptr;
  std::shared_ptr<void> owner;
};

namespace detail {

void RaiseHostException(const v8::FunctionCallbackInfo<v8::Value>& info, const char* what);
// Inside a catch block of a member callback: raises the caught exception in the script as the
// bridge's callbacks do (a ScriptException with its text, anything else as a host exception).
void RaiseCaught(const v8::FunctionCallbackInfo<v8::Value>& info);
// The wrapper of an instance member's receiver: V8's signature check has made sure it is an
// object of a bound type's template, so its wrapper field is read directly.
inline Wrapper* ReceiverOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  return static_cast<Wrapper*>(FieldOf(info.This(), kWrapperField));
}
// A host stack (or message) as scripts may see it: frames without native folder paths.
std::string ScriptFacingStack(const std::string& stack);
void InvokeMember(const v8::FunctionCallbackInfo<v8::Value>& info, const Member& m);
void AttachNew(const v8::FunctionCallbackInfo<v8::Value>& info, const TypeInfo* type, void* ptr,
               std::shared_ptr<void> owner, std::weak_ptr<void> lifetime, bool tracked);

// How a parameter of declared type A is held while a call is prepared.
template <class A, class = void>
struct ParamOf {
  using Store = std::decay_t<A>;
  static decltype(auto) Pass(Store& s) {
    if constexpr (std::is_rvalue_reference_v<A>) return std::move(s);
    else return (s);
  }
};
template <class A>
struct ParamOf<A, std::enable_if_t<std::is_lvalue_reference_v<A> &&
                                   IsHostClass<std::remove_cvref_t<A>> &&
                                   !HasValueConv<std::remove_cvref_t<A>>>> {
  using X = std::remove_reference_t<A>;
  using Store = X*;
  static X& Pass(Store& s) {
    if (!s) throw ScriptException("a host object is required, not null");
    return *s;
  }
};

template <class T>
struct ShapeOf {
  static void Note(TypeInfo&) {}
};
template <class S>
struct ShapeOf<std::function<S>> {
  static void Note(TypeInfo& info) { info.callbackShapes.push_back(std::type_index(typeid(S))); }
};

// `dts` ("(a0: string, a1?: number): void") with its own parameters a0, a1, ... renamed to
// `names`, in order; the parameters of callback types inside stay as they are.
inline std::string NameParams(const std::string& dts, std::initializer_list<const char*> names) {
  std::vector<std::string> list(names.begin(), names.end());
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < dts.size(); ++i) {
    const char c = dts[i];
    const bool start = depth == 1 && (dts[i - 1] == '(' || (i >= 2 && dts.compare(i - 2, 2, ", ") == 0));
    if (start && c == 'a') {
      size_t j = i + 1;
      while (j < dts.size() && std::isdigit(static_cast<unsigned char>(dts[j]))) ++j;
      if (j > i + 1 && j < dts.size() && (dts[j] == ':' || dts[j] == '?')) {
        const size_t k = std::stoul(dts.substr(i + 1, j - i - 1));
        if (k < list.size()) {
          out += list[k];
          i = j - 1;
          continue;
        }
      }
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    out += c;
  }
  return out;
}

// `dts` with the parameters of the callback types inside it (a0, a1, ... below the top level)
// renamed to `names`, in order of appearance: "(url: string, end?: ((a0: X) => void) | null)".
inline std::string NameCallbackParams(const std::string& dts, std::initializer_list<const char*> names) {
  std::vector<std::string> list(names.begin(), names.end());
  size_t next = 0;
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < dts.size(); ++i) {
    const char c = dts[i];
    const bool start = depth >= 2 && i > 0 && (dts[i - 1] == '(' || (i >= 2 && dts.compare(i - 2, 2, ", ") == 0));
    if (start && c == 'a' && next < list.size()) {
      size_t j = i + 1;
      while (j < dts.size() && std::isdigit(static_cast<unsigned char>(dts[j]))) ++j;
      if (j > i + 1 && j < dts.size() && (dts[j] == ':' || dts[j] == '?')) {
        std::string name = list[next++];
        // "item!": the host never passes null there.
        const bool notNull = !name.empty() && name.back() == '!';
        if (notNull) name.pop_back();
        out += name;
        if (notNull) {
          size_t k = j;
          int d = 0;
          for (; k < dts.size(); ++k) {
            if (dts[k] == '(') ++d;
            else if (dts[k] == ')') { if (d == 0) break; --d; }
            else if (dts[k] == ',' && d == 0) break;
          }
          std::string param = dts.substr(j, k - j);
          const std::string null = " | null";
          if (param.size() > null.size() && param.compare(param.size() - null.size(), null.size(), null) == 0)
            param.resize(param.size() - null.size());
          out += param;
          i = k - 1;
          continue;
        }
        i = j - 1;
        continue;
      }
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    out += c;
  }
  return out;
}

// A number into a call's return value as Conv's Number::New would make it, with the common
// small integers set in place (no call into V8).
template <class N>
void SetNumber(v8::ReturnValue<v8::Value> rv, N n) {
  if constexpr (std::is_integral_v<N> && std::is_signed_v<N> && sizeof(N) <= sizeof(int32_t)) {
    rv.Set(static_cast<int32_t>(n));
  } else if constexpr (std::is_integral_v<N> && std::is_unsigned_v<N> && sizeof(N) <= sizeof(uint32_t)) {
    rv.Set(static_cast<uint32_t>(n));
  } else {
    const double d = static_cast<double>(n);
    // An integral value in int32 range, not -0 (which a small integer cannot hold).
    if (d >= -2147483648.0 && d <= 2147483647.0 && d == static_cast<double>(static_cast<int32_t>(d)) &&
        !(d == 0 && std::signbit(d)))
      rv.Set(static_cast<int32_t>(d));
    else
      rv.Set(d);
  }
}

template <class R>
v8::Local<v8::Value> ResultTo(Env* env, R&& r) {
  using Raw = std::remove_reference_t<R>;
  if constexpr (std::is_lvalue_reference_v<R> && IsHostClass<std::remove_cv_t<Raw>> &&
                !HasValueConv<std::remove_cv_t<Raw>>)
    return Conv<std::remove_cv_t<Raw>*>::To(env, const_cast<std::remove_cv_t<Raw>*>(&r));
  else
    return Conv<std::remove_cvref_t<R>>::To(env, r);
}

template <class R>
std::string ResultDts() {
  if constexpr (std::is_void_v<R> || std::is_same_v<R, AttachResult>) return "void";
  else if constexpr (std::is_lvalue_reference_v<R> && IsHostClass<std::remove_cvref_t<R>> &&
                     !HasValueConv<std::remove_cvref_t<R>>)
    return DtsHostNameNotNull<std::remove_cvref_t<R>>();  // a reference is never null
  else return Conv<std::remove_cvref_t<R>>::Dts();
}

template <class S, size_t I, size_t N, class Defs>
S ArgAt(Env* env, const v8::FunctionCallbackInfo<v8::Value>& info, const Defs& defs) {
  constexpr size_t ND = std::tuple_size_v<Defs>;
  constexpr size_t first = N - ND;
  if constexpr (I >= first) {
    if (static_cast<int>(I) >= info.Length()) return S(std::get<I - first>(defs));
  }
  return Conv<S>::From(env, info[static_cast<int>(I)]);
}

// The typed call of one signature: the bound function `f` (called as f(self, args...) for
// instance members, f(args...) otherwise) and the defaults of its trailing parameters. V8 calls
// `Direct` with the call as its data; a member choosing among signatures calls `Invoke`.
template <class Self, class R, class F, class Defs, class... A>
struct TypedCall {
  static constexpr size_t N = sizeof...(A);
  const TypeInfo* selfType;
  F f;
  Defs defs;

  void operator()(const v8::FunctionCallbackInfo<v8::Value>& info) const {
    Env* env = Env::From(info.GetIsolate());
    [&]<size_t... I>(std::index_sequence<I...>) {
      std::tuple<typename ParamOf<A>::Store...> args{
          ArgAt<typename ParamOf<A>::Store, I, N>(env, info, defs)...};
      auto call = [&]() -> decltype(auto) {
        if constexpr (std::is_void_v<Self>) {
          return f(ParamOf<A>::Pass(std::get<I>(args))...);
        } else {
          Wrapper* w = ReceiverOf(info);
          if (!w) [[unlikely]] throw ScriptException("the receiver is not a host object");
          Self* self = static_cast<Self*>(w->Self(selfType));
          return f(*self, ParamOf<A>::Pass(std::get<I>(args))...);
        }
      };
      if constexpr (std::is_void_v<R>) {
        call();
      } else if constexpr (std::is_same_v<R, AttachResult>) {
        AttachResult r = call();
        AttachNew(info, r.type, r.ptr, std::move(r.owner), {}, false);
      } else if constexpr (std::is_same_v<std::remove_cvref_t<R>, bool>) {
        info.GetReturnValue().Set(static_cast<bool>(call()));
      } else if constexpr (std::is_arithmetic_v<std::remove_cvref_t<R>>) {
        SetNumber(info.GetReturnValue(), call());
      } else {
        info.GetReturnValue().Set(ResultTo<R>(env, call()));
      }
    }(std::index_sequence_for<A...>{});
  }
  static void Invoke(const void* call, const v8::FunctionCallbackInfo<v8::Value>& info) {
    (*static_cast<const TypedCall*>(call))(info);
  }
  // A C++ exception never crosses into V8: it becomes the script's exception here.
  static void Direct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    const auto& call = *static_cast<const TypedCall*>(FieldOf(info.Data().As<v8::Object>(), 0));
    try {
      call(info);
    } catch (...) {
      RaiseCaught(info);
    }
  }
  static bool Accepts(const v8::FunctionCallbackInfo<v8::Value>& info, int given) {
    Env* env = Env::From(info.GetIsolate());
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return ((static_cast<int>(I) >= given ||
               Conv<typename ParamOf<A>::Store>::Accepts(env, info[static_cast<int>(I)])) && ...);
    }(std::index_sequence_for<A...>{});
  }
};

// Builds one signature from `f`, called as f(self, args...) when `Self` is not void (instance
// members) or f(args...) otherwise.
template <class Self, class R, class... A, class F, class... D>
Signature MakeSignature(const TypeInfo* selfType, F f, std::tuple<D...> defs) {
  constexpr size_t N = sizeof...(A);
  static_assert(sizeof...(D) <= N, "more defaults than parameters");
  using Call = TypedCall<Self, R, F, std::tuple<D...>, A...>;
  Signature sig;
  sig.maxArgs = static_cast<int>(N);
  sig.minArgs = static_cast<int>(N - sizeof...(D));
  sig.accepts = &Call::Accepts;
  sig.invoke = &Call::Invoke;
  sig.direct = &Call::Direct;
  sig.call = std::make_shared<const Call>(Call{selfType, std::move(f), std::move(defs)});
  std::string dts = "(";
  int i = 0;
  ((dts += std::string(i ? ", " : "") + "a" + std::to_string(i) +
           (i >= static_cast<int>(N - sizeof...(D)) ? "?: " : ": ") +
           Conv<typename ParamOf<A>::Store>::Dts(),
    ++i),
   ...);
  sig.dts = dts + "): " + ResultDts<R>();
  return sig;
}

// Function traits: the result and parameters of member function pointers, function pointers
// and lambdas.
template <class F>
struct Fn : Fn<decltype(&F::operator())> {};
template <class R, class... A>
struct Fn<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};
template <class R, class... A>
struct Fn<R(A...)> : Fn<R (*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...)> : Fn<R (*)(A...)> {
  using Class = C;
  static constexpr bool isMember = true;
};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) const> : Fn<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) noexcept> : Fn<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Fn<R (C::*)(A...) const noexcept> : Fn<R (C::*)(A...)> {};
template <class R, class... A>
struct Fn<R (*)(A...) noexcept> : Fn<R (*)(A...)> {};

template <class F>
constexpr bool IsMemberFn = std::is_member_function_pointer_v<F>;

template <class Tuple>
struct Tail;
template <class H, class... T>
struct Tail<std::tuple<H, T...>> {
  using Head = H;
  using Rest = std::tuple<T...>;
};

}  // namespace detail

template <class T>
class Class {
 public:
  explicit Class(TypeInfo& info) : _info(info) {
    if constexpr (requires(T* p) { p->weak_from_this(); })
      _info.shareOf = [](void* p) -> std::shared_ptr<void> {
        auto shared = static_cast<T*>(p)->weak_from_this().lock();
        if (!shared) return nullptr;
        return std::shared_ptr<void>(shared, p);
      };
  }
  TypeInfo& info() { return _info; }

  template <class B>
  Class& Base() {
    static_assert(std::is_base_of_v<B, T>);
    _info.baseCppType = std::type_index(typeid(B));
    _info.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
    if constexpr (std::is_polymorphic_v<B>)
      _info.fromBase = [](void* p) -> void* { return dynamic_cast<T*>(static_cast<B*>(p)); };
    return *this;
  }
  // An enumeration's value, a static read-only number: host.Zarvo.HttpState.Success. Bind the
  // enumeration type itself (ZARVO_BINDING_NAMED(HttpState, "Zarvo.HttpState")) and members of
  // that type are declared with its name.
  template <class E>
  Class& Value(const std::string& name, E value) {
    static_assert(std::is_enum_v<E> || std::is_integral_v<E>);
    const auto n = static_cast<int64_t>(value);
    _info.enumValues.push_back({name, n});
    AddProperty<true>(name, [n] { return static_cast<double>(n); }, nullptr);
    return *this;
  }
  Class& ByValue() {
    _info.byValue = true;
    return *this;
  }
  template <class P>
  Class& DisposedWhen(P pred) {
    _info.isDisposed = [pred](void* p) { return pred(*static_cast<T*>(p)); };
    return *this;
  }

  // new T(args...) owned by a shared_ptr.
  template <class... A>
  Class& Constructor() {
    return Constructor([](A... a) { return std::make_shared<T>(std::forward<A>(a)...); });
  }
  // A factory returning std::shared_ptr<T> (or a subtype) from the script's arguments.
  template <class F, class... D>
  Class& Constructor(F factory, DefaultValues<D...> defs = {}) {
    _info.constructor.name = _info.fullName + " constructor";
    using Tr = detail::Fn<F>;
    AddCtor(factory, defs, static_cast<typename Tr::Params*>(nullptr));
    MemberAdded(&_info.constructor);
    return *this;
  }
  Class& RejectedConstructor() {
    _info.constructor.name = _info.fullName + " constructor";
    _info.rejectedConstructor = true;
    return *this;
  }

  template <class F, class... D>
  Class& Method(const std::string& name, F f, DefaultValues<D...> defs = {}) {
    using Tr = detail::Fn<F>;
    Member& m = _info.MethodNamed(name, false);
    if constexpr (detail::IsMemberFn<F>) {
      AddMemberFn<typename Tr::Result>(m, f, defs, static_cast<typename Tr::Params*>(nullptr));
    } else {
      using Split = detail::Tail<typename Tr::Params>;
      AddSelfFn<typename Tr::Result>(m, f, defs, static_cast<typename Split::Rest*>(nullptr));
    }
    MemberAdded(&m);
    return *this;
  }
  template <class F, class... D>
  Class& StaticMethod(const std::string& name, F f, DefaultValues<D...> defs = {}) {
    using Tr = detail::Fn<F>;
    Member& m = _info.MethodNamed(name, true);
    AddStaticFn<typename Tr::Result>(m, f, defs, static_cast<typename Tr::Params*>(nullptr));
    MemberAdded(&m);
    return *this;
  }

  // Names the parameters of the signature just added (method, static method or constructor)
  // in the declarations: t.Method("Connect", &T::Connect).Params({"host", "port"}).
  Class& Params(std::initializer_list<const char*> names) {
    if (_last && !_last->signatures.empty())
      _last->signatures.back().dts = detail::NameParams(_last->signatures.back().dts, names);
    return *this;
  }

  // Names the parameters of the callback types in the member or property just added:
  // t.Field("onClose", &T::onClose).Args({"code"}).
  Class& Args(std::initializer_list<const char*> names) {
    if (_lastProperty) {
      _lastProperty->dts = detail::NameCallbackParams(_lastProperty->dts, names);
    } else if (_last && !_last->signatures.empty()) {
      _last->signatures.back().dts = detail::NameCallbackParams(_last->signatures.back().dts, names);
    }
    return *this;
  }

  // The declaration of the signature just added, written out ("<T>(type: { prototype: T }): T | null")
  // where the C++ types cannot say it (a result typed by an argument).
  Class& Declared(std::string dts) {
    if (_last && !_last->signatures.empty()) _last->signatures.back().dts = std::move(dts);
    return *this;
  }

  // Declares the result of the member or property just added never null (the host never
  // hands out none there).
  Class& NotNull() {
    const std::string null = " | null";
    auto strip = [&](std::string& dts) {
      if (dts.size() > null.size() && dts.compare(dts.size() - null.size(), null.size(), null) == 0)
        dts.resize(dts.size() - null.size());
    };
    if (_lastProperty) strip(_lastProperty->dts);
    else if (_last && !_last->signatures.empty()) strip(_last->signatures.back().dts);
    return *this;
  }

  template <class V, class C>
  Class& Field(const std::string& name, V C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    auto get = [member](T& self) -> const V& { return self.*member; };
    if constexpr (std::is_const_v<V>) {
      return ReadOnly(name, get);
    } else {
      return Property(name, get, [member](T& self, V v) { self.*member = std::move(v); });
    }
  }
  template <class V>
  Class& StaticField(const std::string& name, V* var) {
    auto get = [var]() -> const V& { return *var; };
    if constexpr (std::is_const_v<V>) {
      return StaticReadOnly(name, get);
    } else {
      return StaticProperty(name, get, [var](V v) { *var = std::move(v); });
    }
  }

  template <class G>
  Class& ReadOnly(const std::string& name, G getter) {
    AddProperty<false>(name, getter, nullptr);
    return *this;
  }
  template <class G, class S>
  Class& Property(const std::string& name, G getter, S setter) {
    AddProperty<false>(name, getter, setter);
    return *this;
  }
  template <class G>
  Class& StaticReadOnly(const std::string& name, G getter) {
    AddProperty<true>(name, getter, nullptr);
    return *this;
  }
  template <class G, class S>
  Class& StaticProperty(const std::string& name, G getter, S setter) {
    AddProperty<true>(name, getter, setter);
    return *this;
  }

 private:
  template <class... A>
  void NoteShapes() {
    (detail::ShapeOf<std::decay_t<A>>::Note(_info), ...);
  }

  template <class F, class... D, class... A>
  void AddCtor(F factory, DefaultValues<D...> defs, std::tuple<A...>*) {
    NoteShapes<A...>();
    const TypeInfo* type = &_info;
    using Made = std::invoke_result_t<F, A...>;
    if constexpr (std::is_pointer_v<Made>) {
      // An existing object (a scene singleton): `new` gives its wrapper.
      auto make = [factory](A... a) -> T* { return factory(std::forward<A>(a)...); };
      _info.constructor.signatures.push_back(
          detail::MakeSignature<void, T*, A...>(type, make, defs.values));
    } else {
      auto make = [type, factory](A... a) -> AttachResult {
        auto sp = factory(std::forward<A>(a)...);
        using P = typename decltype(sp)::element_type;
        static_assert(std::is_base_of_v<T, P>);
        return AttachResult{type, static_cast<T*>(sp.get()), std::shared_ptr<void>(sp)};
      };
      _info.constructor.signatures.push_back(
          detail::MakeSignature<void, AttachResult, A...>(type, make, defs.values));
    }
  }

  template <class R, class F, class... D, class... A>
  void AddMemberFn(Member& m, F f, DefaultValues<D...> defs, std::tuple<A...>*) {
    NoteShapes<A...>();
    auto call = [f](T& self, A... a) -> R { return (self.*f)(std::forward<A>(a)...); };
    m.signatures.push_back(detail::MakeSignature<T, R, A...>(&_info, call, defs.values));
  }
  template <class R, class F, class... D, class... A>
  void AddSelfFn(Member& m, F f, DefaultValues<D...> defs, std::tuple<A...>*) {
    NoteShapes<A...>();
    auto call = [f](T& self, A... a) -> R { return f(self, std::forward<A>(a)...); };
    m.signatures.push_back(detail::MakeSignature<T, R, A...>(&_info, call, defs.values));
  }
  template <class R, class F, class... D, class... A>
  void AddStaticFn(Member& m, F f, DefaultValues<D...> defs, std::tuple<A...>*) {
    NoteShapes<A...>();
    auto call = [f](A... a) -> R { return f(std::forward<A>(a)...); };
    m.signatures.push_back(detail::MakeSignature<void, R, A...>(&_info, call, defs.values));
  }

  template <bool isStatic, class G, class S>
  void AddProperty(const std::string& name, G getter, S setter) {
    jsb::Property p;
    p.name = name;
    p.isStatic = isStatic;
    std::string type = "any";
    {
      Member tmp;
      if constexpr (isStatic)
        AddStaticFn<typename detail::Fn<G>::Result>(tmp, getter, DefaultValues<>{},
                                                    static_cast<std::tuple<>*>(nullptr));
      else if constexpr (detail::IsMemberFn<G>)
        AddMemberFn<typename detail::Fn<G>::Result>(tmp, getter, DefaultValues<>{},
                                                    static_cast<std::tuple<>*>(nullptr));
      else
        AddSelfFn<typename detail::Fn<G>::Result>(tmp, getter, DefaultValues<>{},
                                                  static_cast<std::tuple<>*>(nullptr));
      p.getter = tmp.signatures[0].direct;
      p.getterCall = tmp.signatures[0].call;
      type = detail::ResultDts<typename detail::Fn<G>::Result>();
    }
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      using Tr = detail::Fn<S>;
      Member tmp;
      if constexpr (isStatic) {
        AddStaticFn<void>(tmp, setter, DefaultValues<>{}, static_cast<typename Tr::Params*>(nullptr));
      } else if constexpr (detail::IsMemberFn<S>) {
        AddMemberFn<void>(tmp, setter, DefaultValues<>{}, static_cast<typename Tr::Params*>(nullptr));
      } else {
        using Split = detail::Tail<typename Tr::Params>;
        AddSelfFn<void>(tmp, setter, DefaultValues<>{}, static_cast<typename Split::Rest*>(nullptr));
      }
      p.setter = tmp.signatures[0].direct;
      p.setterCall = tmp.signatures[0].call;
    }
    p.dts = (isStatic ? "static " : "") + std::string(std::is_same_v<S, std::nullptr_t> ? "readonly " : "") +
            name + ": " + type;
    _info.properties.push_back(std::move(p));
    _last = nullptr;
    _lastProperty = &_info.properties.back();
  }

  void MemberAdded(Member* m) {
    _last = m;
    _lastProperty = nullptr;
  }

  TypeInfo& _info;
  Member* _last = nullptr;
  jsb::Property* _lastProperty = nullptr;
};

}  // namespace jsb
