#include "binding/binding.h"

namespace Zarvo {

std::vector<AutoStaticCodeRegister::Entry>& AutoStaticCodeRegister::Entries() {
  static std::vector<Entry> entries;
  return entries;
}

void AutoStaticCodeRegister::Register(jsb::Env& env) {
  for (const Entry& e : Entries()) env.types().Add(e.type, e.fullName, e.builder);
}

}  // namespace Zarvo

// The fixed name the bridge calls while it makes an environment.
extern "C" void AutoStaticCodeRegister_Register(jsb::Env* env) {
  Zarvo::AutoStaticCodeRegister::Register(*env);
}
