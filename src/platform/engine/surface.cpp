/*
 * Keeps the list of Shading objects that can be found by name, separate from any other registry.
 * It starts with three built-in names, and later ones follow in registration order.
 */
#include "platform/engine/surface.h"

#include "platform/engine/engine.h"

namespace eng {

namespace {

std::vector<std::shared_ptr<Shading>>& Registry() {
  static std::vector<std::shared_ptr<Shading>> shaders;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    // Empties what a reset left behind, so the built-in names are not added twice.
    shaders.clear();
    for (const char* name : {"sprite", "ui", "unlit"})
      shaders.push_back(std::make_shared<Shading>(name));
    Engine::AddResetHook([] { hooked = false; });
  }
  return shaders;
}

}  // namespace

std::shared_ptr<Shading> Shading::Find(const std::string& name) {
  for (auto& s : Registry())
    if (s->name() == name) return s;
  return nullptr;
}

std::shared_ptr<Shading> Shading::Register(const std::string& name) {
  // A repeated name returns the existing object, so its holders share one instance.
  if (auto found = Find(name)) return found;
  auto shader = std::make_shared<Shading>(name);
  Registry().push_back(shader);
  return shader;
}

std::vector<std::string> Shading::Names() {
  std::vector<std::string> out;
  for (auto& s : Registry()) out.push_back(s->name());
  return out;
}

}  // namespace eng
