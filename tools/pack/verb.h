// zarvo-pack's verbs. Each verb lives in its own pack_<verb>.cpp and registers itself with what
// it takes and what it does:
//
//   struct { std::string src, out; } a;
//   void Define(pack::Options& o) {
//     o.Positional("SRC_DIR", &a.src, "the folder to pack");
//     o.Text("-o,--out", &a.out, "the archive to write", true);
//   }
//   int Run() { ... }
//   ZARVO_PACK_VERB(archive, "pack a folder into an archive", Define, Run);
//
// main.cpp turns the definitions into the command line (--help for every verb, --opt=value,
// a short message and exit code 2 for a bad one). Run returns the exit code (0 ok, 1 failure,
// 2 usage) and prints its own errors to stderr, starting with "zarvo-pack <verb>: ".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pack {

// What a verb takes.
class Options {
 public:
  struct Item {
    enum class Kind { Positional, Text, Flag, Number } kind;
    std::string names, help;
    std::string* text = nullptr;
    bool* flag = nullptr;
    int* number = nullptr;
    int min = 0, max = 0;
    bool required = false;
  };
  // A word without a flag, in order ("SRC").
  Options& Positional(std::string name, std::string* into, std::string help, bool required = true) {
    _items.push_back({Item::Kind::Positional, std::move(name), std::move(help), into, nullptr, nullptr, 0, 0, required});
    return *this;
  }
  // A flag with a text ("-o,--out FILE" or "--key=FILE").
  Options& Text(std::string names, std::string* into, std::string help, bool required = false) {
    _items.push_back({Item::Kind::Text, std::move(names), std::move(help), into, nullptr, nullptr, 0, 0, required});
    return *this;
  }
  Options& Flag(std::string names, bool* into, std::string help) {
    _items.push_back({Item::Kind::Flag, std::move(names), std::move(help), nullptr, into, nullptr, 0, 0, false});
    return *this;
  }
  // A whole number from `min` to `max`.
  Options& Number(std::string names, int* into, std::string help, int min, int max) {
    _items.push_back({Item::Kind::Number, std::move(names), std::move(help), nullptr, nullptr, into, min, max, false});
    return *this;
  }
  const std::vector<Item>& items() const { return _items; }

 private:
  std::vector<Item> _items;
};

struct Verb {
  std::string name, summary;
  std::function<void(Options&)> define;
  std::function<int()> run;
};

std::vector<Verb>& Verbs();

struct VerbRegistrar {
  VerbRegistrar(std::string name, std::string summary, std::function<void(Options&)> define,
                std::function<int()> run) {
    Verbs().push_back({std::move(name), std::move(summary), std::move(define), std::move(run)});
  }
};

}  // namespace pack

#define ZARVO_PACK_VERB(name, summary, define, run) \
  static ::pack::VerbRegistrar zarvo_pack_verb_##name(#name, summary, define, run)
