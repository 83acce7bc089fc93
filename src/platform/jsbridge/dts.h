// TypeScript declarations of everything an environment has registered, for game developers'
// completion and type checks.
#pragma once

#include <string>

namespace jsb {
class Env;

// Builds every announced type's record (as a script touching it would) and writes them as one
// declaration file: `declare namespace host { namespace Zarvo { class LoadManager ... } }` plus
// the globals the start-up scripts install.
std::string EmitDeclarations(Env& env);

// Whether `name` can stand as a TypeScript identifier (else it is declared as a quoted key).
bool IsIdentifier(const std::string& name);
}  // namespace jsb
