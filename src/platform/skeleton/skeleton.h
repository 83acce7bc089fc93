// The skeletal animation layer's data: skeleton data with its atlases, the materials each atlas
// draws its pages with, and the skeleton's bones, slots, regions and animations. Built from an
// archive's skeleton assets. docs/formats.md describes the JSON and the atlas description.
//
// A skeleton asset (kind "skeleton") is JSON: {"atlases": ["hero.atlas", ...], "bones": [...],
// "slots": [...], "animations": {...}}. Each atlas name is a text asset of the same archive
// holding an atlas description: page blocks separated by blank lines, each starting with the
// name of its page image (a texture of the archive) and listing its regions
// ("region NAME X Y W H [PIVOTX PIVOTY]"). One material per page, with the page's texture and
// the shader "sprite"; the asset holder gives them the program's skeleton shader.
// Main thread only.
//
// Names in this layer are our own: taken from the host's own words for a thing ("a scene object",
// "player preferences") or plain nouns, never reproduced from another product's API. New classes
// and members follow the same rule.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/archive.h"
#include "platform/engine/asset.h"
#include "platform/engine/material.h"
#include "platform/skeleton/model.h"

namespace skel {

class Atlas : public eng::Asset {
 public:
  const std::vector<std::string>& pages() const { return _pages; }
  const std::vector<std::shared_ptr<eng::Material>>& materials() const { return _materials; }
  const std::string& description() const { return _description; }

 protected:
  void OnDestroyed() override;

 private:
  friend class Rig;
  std::string _description;
  std::vector<std::string> _pages;
  std::vector<std::shared_ptr<eng::Material>> _materials;
};

class Rig : public eng::Asset {
 public:
  static constexpr const char* FullName = "skel.Rig";

  // Skeleton data of every skeleton asset of the archive, in archive order. Assets that do not
  // read (bad JSON, a missing atlas or page, a bone or slot that does not fit) are left out
  // with a log error. The archive tracks what is made here, so unloading it with its objects
  // destroys them.
  static std::vector<std::shared_ptr<Rig>> LoadAll(eng::Archive& archive);
  // One skeleton from its JSON and the archive holding its atlases; none (with `error`) when
  // it does not read.
  static std::shared_ptr<Rig> Read(const std::string& name, const std::string& json, eng::Archive& archive,
                                            std::string* error);

  const std::string& json() const { return _json; }
  const std::vector<std::shared_ptr<Atlas>>& atlases() const { return _atlases; }

  // The setup pose, parents before children; slots in drawing order.
  const std::vector<BoneSetup>& bones() const { return _bones; }
  const std::vector<SlotSetup>& slots() const { return _slots; }
  // Every region of every atlas, in atlas and description order.
  const std::vector<AtlasArea>& regions() const { return _regions; }
  // In name order.
  const std::vector<std::shared_ptr<const Animation>>& animations() const { return _animations; }

  // Index by name, or -1.
  int FindBone(const std::string& name) const;
  int FindSlot(const std::string& name) const;
  int FindRegion(const std::string& name) const;
  // None when there is no animation of that name (or the data was destroyed).
  std::shared_ptr<const Animation> FindAnimation(const std::string& name) const;
  // The material a region is drawn with, or none once the atlases are gone.
  std::shared_ptr<eng::Material> MaterialOf(const AtlasArea& region) const;

  // Shaders of the runtime, registered on first use.
  static void RegisterShaders();

 protected:
  // Drops the atlases (and their materials) and the animations. Poses and animation states
  // made from this data keep working and draw nothing.
  void OnDestroyed() override;

 private:
  friend struct ModelReader;
  std::string _json;
  std::vector<std::shared_ptr<Atlas>> _atlases;
  std::vector<BoneSetup> _bones;
  std::vector<SlotSetup> _slots;
  std::vector<AtlasArea> _regions;
  std::vector<std::shared_ptr<const Animation>> _animations;
};

}  // namespace skel
