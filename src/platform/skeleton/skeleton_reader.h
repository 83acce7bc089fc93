// Reads the bones, slots and animations of a skeleton asset's JSON into its skeleton data (the
// atlases and regions are read first). Internal to the skeleton library.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace skel {

class Rig;

struct ModelReader {
  // False with `why` (naming the member at fault) when the JSON does not describe a skeleton
  // this runtime can pose: a bone whose parent is not an earlier bone, a slot on a missing
  // bone, a region that no atlas has, a key out of time order, a value that is not a finite
  // number, ...
  static bool Read(const nlohmann::json& doc, Rig& data, std::string* why);
};

}  // namespace skel
