#include "platform/jsbridge/dts.h"

#include <map>
#include <sstream>

#include "platform/jsbridge/convert.h"
#include "platform/jsbridge/env.h"

namespace jsb {
namespace {

// A namespace tree of class texts.
struct Ns {
  std::map<std::string, Ns> children;
  std::vector<std::string> classes;
};


std::string Ident(const std::string& name) {
  // "Singleton<Zarvo.SocketManager>" -> "Singleton$Zarvo_SocketManager$", as DtsTypeName.
  std::string full = DtsTypeName(name);
  return full.substr(5);
}

void Write(std::ostringstream& out, const Ns& ns, const std::string& indent) {
  for (const auto& c : ns.classes) {
    std::istringstream lines(c);
    std::string l;
    while (std::getline(lines, l)) out << indent << l << "\n";
  }
  for (const auto& [name, child] : ns.children) {
    out << indent << "namespace " << name << " {\n";
    Write(out, child, indent + "  ");
    out << indent << "}\n";
  }
}

}  // namespace

std::string EmitDeclarations(Env& env) {
  Ns root;
  for (const std::string& full : env.types().Names()) {
    const TypeInfo* t = env.types().FindByName(full);
    if (!t) continue;
    auto parts = SplitName(full);
    Ns* ns = &root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) ns = &ns->children[parts[i]];
    std::ostringstream c;
    c << "class " << Ident(parts.back());
    if (t->base) c << " extends " << DtsTypeName(t->base->fullName);
    c << " {\n";
    if (t->rejectedConstructor || t->constructor.signatures.empty()) {
      c << "  protected constructor();\n";
    } else {
      for (const auto& s : t->constructor.signatures) {
        std::string d = s.dts.substr(0, s.dts.rfind("):") + 1);
        c << "  constructor" << d << ";\n";
      }
    }
    for (const auto& p : t->properties) c << "  " << p.dts << ";\n";
    for (const auto& m : t->methods)
      for (const auto& s : m.signatures)
        c << "  " << (m.isStatic ? "static " : "") << m.name << s.dts << ";\n";
    c << "}\n";
    ns->classes.push_back(c.str());
  }
  std::ostringstream out;
  out << "// Declarations of the host types the game's scripts reach through `host`.\n";
  out << "declare namespace host {\n";
  Write(out, root, "  ");
  out << "}\n";
  // `host` is a global (the bootstrap binds it) and a module: require('host') and
  // `import host = require('host')` are typed too.
  out << "declare module 'host' {\n  export = host;\n}\n";
  out << "declare function require(path: 'host'): typeof host;\n";
  out << "declare function require(path: string): any;\n";
  // Interfaces and vars merge with other declarations of the same names (a DOM library).
  out << "interface Console {\n  log(...a: any[]): void;\n  info(...a: any[]): void;\n"
         "  warn(...a: any[]): void;\n  error(...a: any[]): void;\n  debug(...a: any[]): void;\n}\n";
  out << "declare var console: Console;\n";
  out << "declare function setTimeout(fn: (...a: any[]) => void, ms?: number, ...a: any[]): number;\n";
  out << "declare function setInterval(fn: (...a: any[]) => void, ms?: number, ...a: any[]): number;\n";
  out << "declare function clearTimeout(id?: number): void;\n";
  out << "declare function clearInterval(id?: number): void;\n";
  out << "declare function queueMicrotask(fn: () => void): void;\n";
  return out.str();
}

}  // namespace jsb
