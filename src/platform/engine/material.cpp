/*
 * Keeps the list of shaders that can be found by name, seeded with three built-in ones. Lookup is
 * linear, and Register looks first, so a name appears once.
 */
#include "platform/engine/material.h"

#include "platform/engine/engine.h"

namespace eng {

namespace {

std::vector<std::shared_ptr<Shader>>& Registry() {
  static std::vector<std::shared_ptr<Shader>> shaders;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    shaders.clear();
    for (const char* name : {"sprite", "ui", "unlit"})
      shaders.push_back(std::make_shared<Shader>(name));
    // Reset only clears the flag; the next call rebuilds the list, dropping registered shaders.
    // Holders of a shared_ptr keep theirs.
    Engine::AddResetHook([] { hooked = false; });
  }
  return shaders;
}

}  // namespace

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
  for (auto& s : Registry())
    if (s->name() == name) return s;
  return nullptr;
}

std::shared_ptr<Shader> Shader::Register(const std::string& name) {
  if (auto found = Find(name)) return found;
  auto shader = std::make_shared<Shader>(name);
  Registry().push_back(shader);
  return shader;
}

std::vector<std::string> Shader::Names() {
  std::vector<std::string> out;
  for (auto& s : Registry()) out.push_back(s->name());
  return out;
}

}  // namespace eng
