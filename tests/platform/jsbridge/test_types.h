// Host types bound only in the bridge's tests, and a module loader over a map of texts.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/scene_object.h"
#include "platform/jsbridge/byte_buffer.h"
#include "platform/jsbridge/env.h"

namespace bridge_test {

// Gives tests something to bind and observe: a loader that serves modules from a map, small
// classes for lifetime, inheritance and number conversion, and Api, whose functions report how
// their arguments arrived. Results come back as return values or land in static members. Those
// statics (live, last, kept, buffer, probe, hook) belong to the process, so what one test leaves
// there is still set for the next test in the same run.
class MapLoader : public jsb::ModuleLoader {
 public:
  std::map<std::string, std::string> files;
  // Paths given to FileExists, in call order, with misses and repeats; ReadFile adds nothing.
  std::vector<std::string> asked;
  bool FileExists(const std::string& path) override {
    asked.push_back(path);
    return files.count(path) > 0;
  }
  std::string ReadFile(const std::string& path, std::string& debugpath) override {
    debugpath.clear();
    auto it = files.find(path);
    // A missing file reads as empty text, just as an empty one does; FileExists tells them apart.
    return it == files.end() ? "" : it->second;
  }
};

struct Counter {
  // Raised by the two constructors below and lowered by the destructor, so a test can see that a
  // host object was freed.
  static inline int live = 0;
  Counter() { ++live; }
  explicit Counter(int start) : value(start) { ++live; }
  ~Counter() { --live; }
  int value = 0;
  std::string label;
  void Add(int n) { value += n; }
  int Get() const { return value; }
};

class Shape {
 public:
  virtual ~Shape() = default;
  virtual std::string Kind() const { return "shape"; }
  bool disposed = false;
};
class Square : public Shape {
 public:
  std::string Kind() const override { return "square"; }
  int side = 2;
};

class Probe : public eng::Component {
 public:
  int hits = 0;
};

// Numbers across the bridge: each member gives back what it was given, as its own type.
struct Numbers {
  int32_t Int(int32_t n) { return n; }
  uint32_t Unsigned(uint32_t n) { return n; }
  int64_t Wide(int64_t n) { return n; }
  double Real(double d) { return d; }
  float Single(float f) { return f; }
  bool Flag(bool b) { return b; }
  int Fail(int n) {
    if (n < 0) throw std::runtime_error("negative " + std::to_string(n));
    return n;
  }
};

// Calls whose overloads and defaults the tests check.
struct Api {
  static inline std::string last;
  static void Post(const std::string& url, const std::string& data, std::function<void(int)> end,
                   int type, bool isCert) {
    // The callback is tested for presence and not called: "u", "d", no callback, 0 and true give
    // "Post u d none 0 cert".
    last = "Post " + url + " " + data + " " + (end ? "fn" : "none") + " " + std::to_string(type) +
           " " + (isCert ? "cert" : "nocert");
  }
  static void Get(const std::string& url, std::function<void(int)> end, int type, bool isCert) {
    last = "Get " + url + " " + (end ? "fn" : "none") + " " + std::to_string(type) + " " +
           (isCert ? "cert" : "nocert");
  }
  static int Throwing(int n) {
    if (n > 0) throw std::runtime_error("boom " + std::to_string(n));
    return n;
  }
  static std::string Kinds(const std::string& s) { return "text:" + s; }
  // The cast drops the fraction, so 2.9 gives "number:2"; d must fit in an int.
  static std::string KindsN(double d) { return "number:" + std::to_string(static_cast<int>(d)); }
  static std::string KindsB(bool b) { return b ? "flag:true" : "flag:false"; }
  static std::string KindsBuf(jsb::ByteBufferPtr b) { return "buffer:" + std::to_string(b ? b->size() : 0); }
  static std::string KindsFn(std::function<void()> f) { return f ? "fn" : "fn:null"; }
  static std::string KindsObj(Shape* s) { return s ? "shape:" + s->Kind() : "shape:null"; }
  static int NeedsShape(Shape& s) { return static_cast<int>(s.Kind().size()); }
  static inline std::shared_ptr<Square> kept;
  static std::shared_ptr<Square> Keep() {
    // Made on the first call and then shared: later calls return the same object, and so does
    // AsShape, typed as its base.
    if (!kept) kept = std::make_shared<Square>();
    return kept;
  }
  static std::shared_ptr<Shape> AsShape() { return Keep(); }
  static inline jsb::ByteBufferPtr buffer;
  static jsb::ByteBufferPtr Buffer() { return buffer; }
  static int SumBuffer(jsb::ByteBufferPtr b) {
    int sum = 0;
    for (auto c : b->bytes()) sum += c;
    return sum;
  }
  // Not owned: whoever sets it must keep the component alive while scripts can reach it.
  static inline Probe* probe = nullptr;
  static Probe* GetProbe() { return probe; }
  // The host lets go of a counter that a script holds: touching it raises from then on.
  static void ForgetCounter(Counter& c);
  static inline std::function<int(int)> hook;
  // Without a hook the result is -1, which a hook may also return itself.
  static int CallHook(int n) { return hook ? hook(n) : -1; }
};

}  // namespace bridge_test
