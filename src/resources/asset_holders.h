// The holders of loaded resources: they own the engine objects behind an image, an atlas, a
// skeleton or a byte buffer and release them in Dispose (LoadManager::ClearAsset calls it when
// the resource is released; scripts may call it too). Dispose is safe twice; after it the
// holder's fields are empty. An engine object destroyed elsewhere (with its archive) counts as
// not set. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/archive.h"
#include "platform/engine/texture.h"

namespace gui {
class Texture;
}
namespace jsb {
class ByteBuffer;
}
namespace skel {
class Rig;
}

namespace Zarvo {

class ImageAsset {
 public:
  static constexpr const char* FullName = "Zarvo.ImageAsset";

  ImageAsset() = default;
  // Holds a texture decoded from an image file.
  explicit ImageAsset(std::shared_ptr<eng::Texture> tex);
  // Holds the archive and the first of its textures.
  explicit ImageAsset(std::shared_ptr<eng::Archive> archive);

  std::shared_ptr<eng::Archive> ab;
  // A toolkit texture a UI component cut out of this image; owned (disposed) by the holder.
  std::shared_ptr<gui::Texture> spriteTex;

  // The engine texture, or none (also once destroyed).
  std::shared_ptr<eng::Texture> Tex() const;
  // The toolkit's wrapper of Tex(), made on the first call; none without a texture.
  std::shared_ptr<gui::Texture> NTex();

  void Dispose();
  // After Dispose (scripts touching the holder then raise).
  bool disposed() const { return _disposed; }

 private:
  std::shared_ptr<eng::Texture> _tex;
  std::shared_ptr<gui::Texture> _nTex;
  bool _disposed = false;
};

class AtlasAsset {
 public:
  static constexpr const char* FullName = "Zarvo.AtlasAsset";

  AtlasAsset() = default;
  // The archive, the text of its first text asset and its first texture.
  explicit AtlasAsset(std::shared_ptr<eng::Archive> archive);

  std::shared_ptr<eng::Archive> ab;
  std::string data;  // the atlas description
  std::shared_ptr<eng::Texture> tex;

  void Dispose();
  // After Dispose (scripts touching the holder then raise).
  bool disposed() const { return _disposed; }

 private:
  bool _disposed = false;
};

class SkAsset {
 public:
  static constexpr const char* FullName = "Zarvo.SkAsset";
  // The name of the program's skeleton shader, a setting of the build.
  static const char* const SkeletonShaderName;

  SkAsset() = default;
  // The archive and its first skeleton data; every material of every atlas of that data gets
  // the skeleton shader.
  explicit SkAsset(std::shared_ptr<eng::Archive> archive);

  std::shared_ptr<eng::Archive> ab;
  std::shared_ptr<skel::Rig> data;

  void Dispose();
  // After Dispose (scripts touching the holder then raise).
  bool disposed() const { return _disposed; }

 private:
  bool _disposed = false;
};

class BufferAsset {
 public:
  static constexpr const char* FullName = "Zarvo.BufferAsset";

  BufferAsset() = default;
  explicit BufferAsset(std::vector<uint8_t> bytes);

  // Empty once disposed (`hasBytes` tells an empty buffer from a disposed one).
  std::vector<uint8_t> bytes;
  bool hasBytes = false;

  // The script-side buffer over the bytes, made on the first call; the same one until Dispose,
  // which detaches it. None once disposed.
  std::shared_ptr<jsb::ByteBuffer> arrayBuffer();

  void Dispose();
  // After Dispose (scripts touching the holder then raise).
  bool disposed() const { return _disposed; }

 private:
  std::shared_ptr<jsb::ByteBuffer> _arrayBuffer;
  bool _disposed = false;
};

}  // namespace Zarvo
