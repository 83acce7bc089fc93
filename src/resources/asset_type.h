// The kinds of resources and the states of their records.
#pragma once

#include <cstdint>

namespace Zarvo {

// The kind of a resource; it selects the loader class and the payload.
enum class AssetType : int32_t { Fui = 0, Js = 1, Image = 2, Sk = 3, Buffer = 4, Atlas = 5, Txt = 6 };

// True for the seven kinds above.
constexpr bool IsAssetType(AssetType type) {
  return int32_t(type) >= int32_t(AssetType::Fui) && int32_t(type) <= int32_t(AssetType::Txt);
}
const char* AssetTypeName(AssetType type);

enum class AssetState : int32_t { None = 0, Wait = 1, Loading = 2, Success = 3, Fail = 4 };

}  // namespace Zarvo
