/*
 * Takes the first usable object out of a loaded archive, or wraps what it is given, and later
 * tears it down in a fixed order. A constructor that finds nothing leaves its fields empty instead
 * of failing. An image goes through two layers, the engine texture and a toolkit wrapper made on
 * demand over its pixels. Dispose marks the holder first, then unloads the archive, then destroys
 * the objects taken from it.
 */
#include "resources/asset_holders.h"

#include "platform/engine/log.h"
#include "platform/engine/material.h"
#include "platform/jsbridge/byte_buffer.h"
#include "platform/skeleton/skeleton.h"
#include "platform/toolkit/texture.h"

#ifndef ZARVO_SKELETON_SHADER
#define ZARVO_SKELETON_SHADER "skeleton-straight-alpha"
#endif

namespace Zarvo {

const char* const SkAsset::SkeletonShaderName = ZARVO_SKELETON_SHADER;

namespace {
// Takes the field by reference to empty it, so a second call does nothing. Other owners of the
// same texture are left with a disposed one.
void DisposeToolkitTexture(std::shared_ptr<gui::Texture>& texture) {
  if (texture) texture->Dispose();
  texture.reset();
}
}  // namespace

// ---- ImageAsset ------------------------------------------------------------------------------

ImageAsset::ImageAsset(std::shared_ptr<eng::Texture> tex) : _tex(std::move(tex)) {}

ImageAsset::ImageAsset(std::shared_ptr<eng::Archive> archive) : ab(std::move(archive)) {
  if (ab) {
    auto textures = ab->LoadAllTextures();
    if (!textures.empty()) _tex = textures.front();
  }
}

std::shared_ptr<eng::Texture> ImageAsset::Tex() const { return eng::IsSet(_tex) ? _tex : nullptr; }

std::shared_ptr<gui::Texture> ImageAsset::NTex() {
  // Tex() is asked before the cached wrapper, so a destroyed engine texture gives none even when
  // _nTex exists.
  auto tex = Tex();
  if (!tex) return nullptr;
  if (!_nTex) {
    // The engine texture's decoded pixels move into the toolkit's bitmap, which is what draws
    // them (the engine texture keeps its size for the scripts); another holder of the same
    // engine texture shares that bitmap. Never drawn into, so the renderer may keep the only
    // copy.
    std::shared_ptr<gui::Bitmap> bitmap;
    // Empty pixels may already have moved into a bitmap handed to TakePixels. The cast is
    // unchecked, so that holder must be a gui::Bitmap; if it is null, a new bitmap is made.
    if (tex->pixels().empty()) bitmap = std::static_pointer_cast<gui::Bitmap>(tex->pixelsHolder());
    if (!bitmap) {
      bitmap = std::make_shared<gui::Bitmap>();
      bitmap->width = tex->width();
      bitmap->height = tex->height();
      bitmap->pixels = tex->TakePixels(bitmap);
      bitmap->releasable = true;
    }
    _nTex = std::make_shared<gui::Texture>(std::move(bitmap));
  }
  return _nTex;
}

void ImageAsset::Dispose() {
  _disposed = true;
  if (ab) {
    ab->Unload(true);
    ab.reset();
  }
  // Needed for a texture decoded from an image file, which has no archive to unload it.
  eng::DestroyNow(_tex);
  DisposeToolkitTexture(_nTex);
  DisposeToolkitTexture(spriteTex);
}

// ---- AtlasAsset ------------------------------------------------------------------------------

AtlasAsset::AtlasAsset(std::shared_ptr<eng::Archive> archive) : ab(std::move(archive)) {
  if (!ab) return;
  auto texts = ab->LoadAllTextFiles();
  if (!texts.empty()) data = texts.front()->text();
  auto textures = ab->LoadAllTextures();
  if (!textures.empty()) tex = textures.front();
}

void AtlasAsset::Dispose() {
  _disposed = true;
  if (ab) {
    ab->Unload(true);
    ab.reset();
  }
  data.clear();
  eng::DestroyNow(tex);
}

// ---- SkAsset ---------------------------------------------------------------------------------

SkAsset::SkAsset(std::shared_ptr<eng::Archive> archive) : ab(std::move(archive)) {
  if (!ab) return;
  auto all = skel::Rig::LoadAll(*ab);
  if (all.empty()) return;
  data = all.front();
  auto shader = eng::Shader::Find(SkeletonShaderName);
  // On this path data stays set and its materials keep the shaders they had.
  if (!shader) {
    eng::Log::Error(std::string("skeleton shader ") + SkeletonShaderName + " is not available");
    return;
  }
  for (auto& atlas : data->atlases())
    for (auto& material : atlas->materials()) material->set_shader(shader);
}

void SkAsset::Dispose() {
  _disposed = true;
  if (ab) {
    ab->Unload(true);
    ab.reset();
  }
  eng::DestroyNow(data);
}

// ---- BufferAsset -----------------------------------------------------------------------------

BufferAsset::BufferAsset(std::vector<uint8_t> b) : bytes(std::move(b)), hasBytes(true) {}

std::shared_ptr<jsb::ByteBuffer> BufferAsset::arrayBuffer() {
  if (!hasBytes) return nullptr;
  // A copy: what a script writes into its buffer does not change `bytes`.
  if (!_arrayBuffer) _arrayBuffer = jsb::ByteBuffer::Copy(bytes.data(), bytes.size());
  return _arrayBuffer;
}

void BufferAsset::Dispose() {
  _disposed = true;
  // The swap frees the memory at once; clear() would keep the capacity.
  std::vector<uint8_t>().swap(bytes);
  hasBytes = false;
  // A script may still hold this buffer, so it is detached before the holder lets go of it.
  if (_arrayBuffer) {
    _arrayBuffer->Detach();
    _arrayBuffer.reset();
  }
}

}  // namespace Zarvo
