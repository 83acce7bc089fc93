// The typed loaders: each turns the finished transfer (the archive in the record's data, or the
// response of a plain file) into its kind's payload, then calls the base LoadComplete.
//
// Content that cannot become a payload — a plain file for Fui, Sk or Atlas, an archive without
// the asset its kind needs, image bytes that do not decode — ends the load as a failure that is
// not retried (the record becomes Fail): retrying would fetch the same content again, without
// end for a url the manifest lists. Main thread only.
#pragma once

#include <map>

#include "resources/base_loader.h"
#include "resources/load_manager.h"

namespace Zarvo {

class FuiLoader : public BaseLoader {
 public:
  static constexpr const char* FullName = "Zarvo.FuiLoader";
  void LoadComplete() override;
};

class ImageLoader : public BaseLoader {
 public:
  static constexpr const char* FullName = "Zarvo.ImageLoader";
  void LoadComplete() override;
};

class SkLoader : public BaseLoader {
 public:
  static constexpr const char* FullName = "Zarvo.SkLoader";
  void LoadComplete() override;
};

class BufferLoader : public BaseLoader {
 public:
  static constexpr const char* FullName = "Zarvo.BufferLoader";
  void LoadComplete() override;
};

class AtlasLoader : public BaseLoader {
 public:
  static constexpr const char* FullName = "Zarvo.AtlasLoader";
  void LoadComplete() override;
};

class TxtLoader : public BaseLoader {
 public:
  static constexpr const char* FullName = "Zarvo.TxtLoader";
  void LoadComplete() override;
};

// The UI package loader's class, and the release of a UI package's loaded assets (the package
// stays added to the toolkit).
void RegisterFuiLoader(std::map<AssetType, LoadManager::LoaderFactory>& classes);
void ReleaseUiPackage(gui::Package* package);

}  // namespace Zarvo
