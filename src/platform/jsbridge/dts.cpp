#include "platform/jsbridge/dts.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "platform/jsbridge/convert.h"
#include "platform/jsbridge/env.h"

namespace jsb {
namespace {

// A namespace tree of declaration texts. `keyed` holds the static members of the namespace's
// own class (a class merged with the namespace), one per type whose name is no identifier.
struct Ns {
  std::map<std::string, Ns> children;
  std::vector<std::string> declarations;
  std::vector<std::string> keyed;
};

std::string Unstatic(const std::string& dts) {
  const std::string s = "static ";
  return dts.compare(0, s.size(), s) == 0 ? dts.substr(s.size()) : dts;
}

std::string Indent(const std::string& text, const std::string& indent) {
  std::istringstream lines(text);
  std::ostringstream out;
  std::string l;
  bool first = true;
  while (std::getline(lines, l)) {
    out << (first ? "" : "\n") << (l.empty() ? "" : indent) << l;
    first = false;
  }
  return out.str();
}

// A parameter's name from its type, for parameters the binding left unnamed ("a0").
std::string NameFromType(std::string type) {
  auto bar = type.find(" | ");
  if (bar != std::string::npos) type = type.substr(0, bar);
  if (type == "string") return "text";
  if (type == "number") return "value";
  if (type == "boolean") return "flag";
  if (type == "ArrayBuffer") return "buffer";
  if (!type.empty() && type[0] == '(') return "callback";
  auto dot = type.rfind('.');
  std::string n = dot == std::string::npos ? type : type.substr(dot + 1);
  while (!n.empty() && !std::isalnum(static_cast<unsigned char>(n.back()))) n.pop_back();
  if (n.size() > 1 && (n[0] == 'G' || n[0] == 'Z') && std::isupper(static_cast<unsigned char>(n[1]))) n = n.substr(1);
  if (n.empty() || !IsIdentifier(n)) return "value";
  n[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(n[0])));
  return n;
}

// `line` with every parameter still called a0, a1, ... named after its type.
std::string NameUnnamed(const std::string& line) {
  std::string out;
  std::vector<std::set<std::string>> used(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const bool start = i > 0 && (line[i - 1] == '(' || (i >= 2 && line.compare(i - 2, 2, ", ") == 0));
    if (start && c == 'a') {
      size_t j = i + 1;
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
      size_t colon = j < line.size() && line[j] == '?' ? j + 1 : j;
      if (j > i + 1 && colon + 1 < line.size() && line[colon] == ':' && line[colon + 1] == ' ') {
        // The type: up to the ',' or ')' that ends this parameter.
        size_t k = colon + 2;
        int depth = 0;
        for (; k < line.size(); ++k) {
          if (line[k] == '(') ++depth;
          else if (line[k] == ')') { if (depth == 0) break; --depth; }
          else if (line[k] == ',' && depth == 0) break;
        }
        std::string name = NameFromType(line.substr(colon + 2, k - colon - 2));
        std::string unique = name;
        for (int n = 2; used.back().count(unique); ++n) unique = name + std::to_string(n);
        used.back().insert(unique);
        out += unique;
        i = j - 1;
        continue;
      }
    }
    if (c == '(') used.emplace_back();
    if (c == ')' && used.size() > 1) used.pop_back();
    out += c;
  }
  return out;
}

// The member lines of `t` (instance or static ones), each ending in ";", without "static ".
std::vector<std::pair<std::string, std::string>> MemberLines(const TypeInfo& t, bool statics) {
  std::vector<std::pair<std::string, std::string>> out;  // (name, line)
  for (const auto& p : t.properties)
    if (p.isStatic == statics) out.push_back({p.name, Unstatic(p.dts) + ";"});
  for (const auto& m : t.methods)
    if (m.isStatic == statics)
      for (const auto& s : m.signatures) out.push_back({m.name, m.name + s.dts + ";"});
  return out;
}

void WriteNs(std::ostringstream& out, const Ns& ns, const std::string& indent) {
  for (const auto& d : ns.declarations) out << Indent(NameUnnamed(d), indent) << "\n";
  for (const auto& [name, child] : ns.children) {
    if (!child.keyed.empty()) {
      // The namespace object's members whose keys are no identifiers: host.Zarvo["Singleton<Zarvo.X>"].
      out << indent << "class " << name << " {\n" << indent << "  private constructor();\n";
      for (const auto& k : child.keyed) out << Indent(NameUnnamed(k), indent + "  ") << "\n";
      out << indent << "}\n";
    }
    out << indent << "namespace " << name << " {\n";
    WriteNs(out, child, indent + "  ");
    out << indent << "}\n";
  }
}

std::string EnumText(const TypeInfo& t, const std::string& name) {
  std::ostringstream c;
  c << "enum " << name << " {\n";
  for (const auto& [key, value] : t.enumValues) c << "  " << key << " = " << value << ",\n";
  c << "}";
  return c.str();
}

// A type under a key that is no identifier: the type of the namespace object's member.
std::string KeyedText(const TypeInfo& t, const std::string& key) {
  std::ostringstream c;
  c << "static readonly \"" << key << "\": {\n";
  c << "  readonly prototype: ";
  if (t.base) c << DtsTypeName(t.base->fullName) << " & ";
  c << "{\n";
  for (const auto& [name, line] : MemberLines(t, false)) c << "    " << line << "\n";
  c << "  };\n";
  for (const auto& [name, line] : MemberLines(t, true)) c << "  " << line << "\n";
  c << "};";
  return c.str();
}

std::string ClassText(const TypeInfo& t, const std::string& name) {
  std::ostringstream c;
  // The nearest base with a name that is an identifier; members of keyed bases in between are
  // declared here (they are reached through the prototype chain at run time).
  std::vector<const TypeInfo*> keyedBases;
  const TypeInfo* base = t.base;
  while (base && !IsIdentifier(SplitName(base->fullName).back())) {
    keyedBases.push_back(base);
    base = base->base;
  }
  c << "class " << name;
  if (base) c << " extends " << DtsTypeName(base->fullName);
  c << " {\n";
  if (t.rejectedConstructor || t.constructor.signatures.empty()) {
    c << "  protected constructor();\n";
  } else {
    for (const auto& s : t.constructor.signatures) {
      std::string d = s.dts.substr(0, s.dts.rfind("):") + 1);
      c << "  constructor" << d << ";\n";
    }
  }
  std::set<std::string> own[2];
  for (const auto& p : t.properties) own[p.isStatic].insert(p.name);
  for (const auto& m : t.methods) own[m.isStatic].insert(m.name);
  for (const auto& p : t.properties) c << "  " << p.dts << ";\n";
  for (const auto& m : t.methods)
    for (const auto& s : m.signatures) c << "  " << (m.isStatic ? "static " : "") << m.name << s.dts << ";\n";
  for (const TypeInfo* k : keyedBases) {
    for (int statics = 0; statics < 2; ++statics)
      for (const auto& [member, line] : MemberLines(*k, statics != 0)) {
        if (own[statics].count(member)) continue;
        c << "  " << (statics ? "static " : "") << line << "\n";
      }
    for (int statics = 0; statics < 2; ++statics) {
      for (const auto& p : k->properties) if (p.isStatic == (statics != 0)) own[statics].insert(p.name);
      for (const auto& m : k->methods) if (m.isStatic == (statics != 0)) own[statics].insert(m.name);
    }
  }
  c << "}";
  return c.str();
}

}  // namespace

bool IsIdentifier(const std::string& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool ok = std::isalpha(c) || c == '_' || c == '$' || (i > 0 && std::isdigit(c));
    if (!ok) return false;
  }
  return true;
}

std::string EmitDeclarations(Env& env) {
  Ns root;
  // Every record first: a record's texts name other types only once those are announced.
  for (const std::string& full : env.types().Names()) (void)env.types().FindByName(full);
  for (const std::string& full : env.types().Names()) {
    const TypeInfo* t = env.types().FindByName(full);
    if (!t) continue;
    auto parts = SplitName(full);
    Ns* ns = &root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) ns = &ns->children[parts[i]];
    const std::string& name = parts.back();
    if (!IsIdentifier(name)) {
      if (ns != &root) ns->keyed.push_back(KeyedText(*t, name));
    } else if (!t->enumValues.empty()) {
      ns->declarations.push_back(EnumText(*t, name));
    } else {
      ns->declarations.push_back(ClassText(*t, name));
    }
  }
  std::ostringstream out;
  out << "// Declarations of the host types the game's scripts reach through `host`.\n";
  out << "declare namespace host {\n";
  WriteNs(out, root, "  ");
  out << "}\n";
  // `host` is a global (the bootstrap binds it) and a module: require('host') and
  // `import host = require('host')` are typed too.
  out << "declare module 'host' {\n  export = host;\n}\n";
  out << "declare function require(path: 'host'): typeof host;\n";
  out << "declare function require(path: string): any;  // a module of the game: its own type\n";
  // Interfaces and vars merge with other declarations of the same names (a DOM library).
  out << "interface Console {\n  log(...data: unknown[]): void;\n  info(...data: unknown[]): void;\n"
         "  warn(...data: unknown[]): void;\n  error(...data: unknown[]): void;\n  debug(...data: unknown[]): void;\n}\n";
  out << "declare var console: Console;\n";
  out << "declare function setTimeout<A extends unknown[]>(fn: (...args: A) => void, ms?: number, ...args: A): number;\n";
  out << "declare function setInterval<A extends unknown[]>(fn: (...args: A) => void, ms?: number, ...args: A): number;\n";
  out << "declare function clearTimeout(id?: number): void;\n";
  out << "declare function clearInterval(id?: number): void;\n";
  out << "declare function queueMicrotask(fn: () => void): void;\n";
  return out.str();
}

}  // namespace jsb
