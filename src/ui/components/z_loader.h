// ZLoader: the host's loader, the class the toolkit makes for every loader. Items of the
// background package and external images are loaded through the load manager and referenced
// (key: the loader's id) while the loader is on the stage; the scripts hear of every external
// image shown through LoadAction. The loader's tint is given as colour text (yColor).
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/loader.h"
#include "platform/toolkit/package.h"
#include "resources/payload.h"

namespace Zarvo {

class ZLoader : public gui::Loader {
 public:
  static constexpr const char* FullName = "Zarvo.ZLoader";

  // Hook: called with the loader after every external image it shows.
  static inline std::function<void(const std::shared_ptr<ZLoader>&)> LoadAction;

  ZLoader();

  // The tint as colour text; "#ffffff" from construction. Writing an equal text changes
  // nothing; otherwise the text (or "#ffffff" for none) is kept and the tint becomes
  // ColorUtils::GetColor(value) (white for none or empty).
  const std::string& yColor() const { return _yColor; }
  void set_yColor(const std::optional<std::string>& value);

  // Drops the sprite, and the external content in use (or still awaited) with its reference
  // and listeners.
  void ClearContent2();
  // The load manager's completion for `bgUrl`. Ignored without a holder or for a URL the
  // loader no longer uses.
  void LoadComplete(const std::string& bgUrl, const Payload& data);
  // Shows `texture` as content at its original size.
  void OnExternalLoadSuccess2(std::shared_ptr<gui::Texture> texture);
  // Added to / removed from the stage: the reference on the image follows.
  void OnShow();
  void OnHide();

  void Dispose() override;

  std::string _yColor = "#ffffff";
  std::optional<std::string> _urlBak;
  std::string _uid;
  std::optional<gui::AtlasSprite> _sprite;

 protected:
  void LoadContent() override;
  void LoadExternal() override;
  void FreeExternal(std::shared_ptr<gui::Texture> texture) override;

 private:
  void Request(const std::string& url);
  void StopListening();
};

}  // namespace Zarvo
