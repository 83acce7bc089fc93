// Shaders and materials. A shader is known by its name; the shaders available to the app are
// the engine's own and those its libraries register (the skeleton runtime registers its own).
// A material draws with one shader and one main texture. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/asset.h"
#include "platform/engine/texture.h"

namespace eng {

class Shader : public Asset {
 public:
  explicit Shader(std::string name) { set_name(std::move(name)); }

  // The shader of that name among those available, or none.
  static std::shared_ptr<Shader> Find(const std::string& name);
  // Makes a shader of that name available (idempotent) and returns it.
  static std::shared_ptr<Shader> Register(const std::string& name);
  // The names available, in registration order (the engine's own first).
  static std::vector<std::string> Names();
};

class Material : public Asset {
 public:
  Material(std::shared_ptr<Shader> shader, std::shared_ptr<Texture> texture)
      : _shader(std::move(shader)), _texture(std::move(texture)) {}

  const std::shared_ptr<Shader>& shader() const { return _shader; }
  void set_shader(std::shared_ptr<Shader> shader) { _shader = std::move(shader); }
  const std::shared_ptr<Texture>& texture() const { return _texture; }
  void set_texture(std::shared_ptr<Texture> texture) { _texture = std::move(texture); }

 protected:
  void OnDestroyed() override {
    _shader.reset();
    _texture.reset();
  }

 private:
  std::shared_ptr<Shader> _shader;
  std::shared_ptr<Texture> _texture;
};

}  // namespace eng
