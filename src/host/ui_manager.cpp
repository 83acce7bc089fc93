#include "host/ui_manager.h"

#include <filesystem>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/skeleton/skeleton_loader.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/settings.h"
#include "platform/toolkit/transition.h"
#include "resources/asset_holders.h"
#include "resources/load_manager.h"
#include "screens/a_qvx.h"
#include "sound/sound_manager.h"
#include "ui/components/ui_classes.h"
#include "ui/richtext/rich_text_class.h"

namespace Zarvo {

void UiManager::Init() {
  if (_initialized) return;
  _initialized = true;
  // The design size fits the screen: scaled by the smaller of the two ratios.
  gui::Stage::Inst()->SetContentScale(1136, 640, gui::ScreenFit::WidthOrHeight);
  gui::Settings::depthSupportForPaintingMode = true;
  // The host's classes in place of the toolkit's, ZLoader for every loader among them.
  RegisterUiClasses();
  RegisterRichTextClass();
  a_qvxBinder::BindAll();
  // Package children of the skeleton kind ("loader3d") show skeletons. Their "res/" URLs are
  // resources (cached, hot-updated) and load through the load manager, never released once
  // loaded (clear time -1), like LoadSk's default; other URLs are the loader's own.
  skel::SkeletonLoader::UseForPackages();
  skel::SkeletonLoader::set_resolver([](const std::string& url, skel::SkeletonLoader::Delivery done) {
    if (url.find("res/") == std::string::npos) return false;
    LoadManager::Inst().LoadSk(url, ResHandler::Of<std::shared_ptr<SkAsset>>(
                                        [done](const std::string&, std::shared_ptr<SkAsset> asset) {
                                          if (asset && asset->data) done(asset->data, "");
                                          else done(nullptr, "did not load through the load manager");
                                        }));
    return true;
  });
  // Sound items of transitions play through the sound manager, at their volume.
  gui::Transition::soundPlayer = [](const std::string& path, float volume) {
    if (auto channel = SoundManager::Inst().PlaySound(path, 1)) channel->set_volume(volume);
  };
  // The boot package comes from the built-in assets, never from the hot-update set.
  std::error_code ec;
  const auto desc = std::filesystem::path(eng::Engine::options().assetsPath) /
                    (std::string(BootPackage) + gui::Package::DescriptionSuffix);
  if (std::filesystem::exists(desc, ec)) gui::Package::AddPackage(BootPackage);
  else eng::Log::Warning(std::string("no boot package ") + BootPackage + " in the built-in assets: no boot screens");
}

}  // namespace Zarvo
