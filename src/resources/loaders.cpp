#include "resources/loaders.h"

#include "platform/engine/archive.h"
#include "platform/engine/log.h"
#include "platform/engine/web_request.h"
#include "resources/asset_holders.h"
#include "resources/file_utils.h"

namespace Zarvo {

void ImageLoader::LoadComplete() {
  if (_loadAb) {
    auto holder = std::make_shared<ImageAsset>(archive());
    if (!holder->Tex()) return LoadFailFinal("the archive holds no texture");
    _asset->data = holder;
  } else {
    std::string why;
    auto texture = eng::Texture2D::Decode(responseBytes(), &why);
    if (!texture) {
      // The cached copy is what failed: the next request fetches it again.
      FileUtils::DeleteFile(_localPath);
      return LoadFailFinal("the image does not decode (" + why + ")");
    }
    _asset->data = std::make_shared<ImageAsset>(std::move(texture));
  }
  BaseLoader::LoadComplete();
}

void SkLoader::LoadComplete() {
  auto holder = std::make_shared<SkAsset>(archive());
  if (!holder->data) return LoadFailFinal("the archive holds no skeleton data");
  _asset->data = holder;
  BaseLoader::LoadComplete();
}

void AtlasLoader::LoadComplete() {
  auto ab = archive();
  if (!ab || ab->LoadAllTextAssets().empty() || ab->LoadAllTextures().empty())
    return LoadFailFinal("the archive lacks an atlas description or its texture");
  _asset->data = std::make_shared<AtlasAsset>(ab);
  BaseLoader::LoadComplete();
}

void BufferLoader::LoadComplete() {
  if (_loadAb) {
    auto ab = archive();
    auto texts = ab ? ab->LoadAllTextAssets() : std::vector<std::shared_ptr<eng::TextAsset>>{};
    if (texts.empty()) return LoadFailFinal("the archive holds no text asset");
    auto holder = std::make_shared<BufferAsset>(texts.front()->bytes());
    ab->Unload(true);
    _asset->data = holder;
  } else {
    _asset->data = std::make_shared<BufferAsset>(responseBytes());
  }
  BaseLoader::LoadComplete();
}

void TxtLoader::LoadComplete() {
  if (_loadAb) {
    auto ab = archive();
    auto texts = ab ? ab->LoadAllTextAssets() : std::vector<std::shared_ptr<eng::TextAsset>>{};
    if (texts.empty()) return LoadFailFinal("the archive holds no text asset");
    std::string text = texts.front()->text();
    ab->Unload(true);
    _asset->data = std::move(text);
  } else {
    _asset->data = responseText();
  }
  BaseLoader::LoadComplete();
}

void FuiLoader::LoadComplete() { LoadFailFinal("UI packages are not available in this build"); }

void RegisterFuiLoader(std::map<AssetType, LoadManager::LoaderFactory>&) {}

void ReleaseUiPackage(gui::UIPackage*) {}

}  // namespace Zarvo
