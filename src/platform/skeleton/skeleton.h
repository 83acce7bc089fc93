// The skeletal animation layer: skeleton data with its atlases, and the materials each atlas
// draws its pages with. Built from an archive's skeleton assets.
//
// A skeleton asset (kind "skeleton") is JSON: {"atlases": ["hero.atlas", ...], ...}. Each name
// is a text asset of the same archive holding an atlas description: page blocks separated by
// blank lines, each starting with the name of its page image, a texture of the archive. One
// material per page, with the page's texture and the shader "Sprites/Default". The rest of the
// JSON (bones, slots, animations) is kept as the skeleton's json text.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/archive.h"
#include "platform/engine/asset.h"
#include "platform/engine/material.h"

namespace skel {

class Atlas : public eng::Asset {
 public:
  const std::vector<std::string>& pages() const { return _pages; }
  const std::vector<std::shared_ptr<eng::Material>>& materials() const { return _materials; }
  const std::string& description() const { return _description; }

 protected:
  void OnDestroyed() override;

 private:
  friend class SkeletonData;
  std::string _description;
  std::vector<std::string> _pages;
  std::vector<std::shared_ptr<eng::Material>> _materials;
};

class SkeletonData : public eng::Asset {
 public:
  // Skeleton data of every skeleton asset of the archive, in archive order. Assets that do not
  // read (bad JSON, a missing atlas or page) are left out with a log error. The archive tracks
  // what is made here, so unloading it with its objects destroys them.
  static std::vector<std::shared_ptr<SkeletonData>> LoadAll(eng::Archive& archive);
  // One skeleton from its JSON and the archive holding its atlases; none (with `error`) when
  // it does not read.
  static std::shared_ptr<SkeletonData> Read(const std::string& name, const std::string& json, eng::Archive& archive,
                                            std::string* error);

  const std::string& json() const { return _json; }
  const std::vector<std::shared_ptr<Atlas>>& atlases() const { return _atlases; }

  // Shaders of the runtime, registered on first use.
  static void RegisterShaders();

 protected:
  void OnDestroyed() override;

 private:
  std::string _json;
  std::vector<std::shared_ptr<Atlas>> _atlases;
};

}  // namespace skel
