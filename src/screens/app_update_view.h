// AppUpdateView: the package-update dialog. It asks whether to download a newer installation
// package of a known size, downloads it from the content server without retry, checks its size
// and SHA-256, saves it in the data folder and hands it to the platform side to install.
// A downloaded package is never handed over unless both match.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/task.h"

namespace Zarvo {

class UI_AppUpdate;

class AppUpdateView {
 public:
  static constexpr const char* FullName = "Zarvo.AppUpdateView";
  static constexpr const char* ApkName = "game.apk";

  // The one dialog of the run (opened by the version check when a newer app exists).
  static AppUpdateView& Current();

  // Opens the dialog for a package of `size` bytes whose SHA-256 (hex) must be `sha256`.
  void Show(uint32_t size, const std::string& sha256);
  void Show(uint32_t size) { Show(size, _sha256); }
  // `size` bytes downloaded, fraction `v` done.
  void ShowProgress(uint64_t size, float v);
  // The download, as a frame task on Timer.
  eng::Task LoadApk();

  UI_AppUpdate* view() const { return _view.get(); }
  bool downloading() const { return _downloading; }

  static constexpr float _oneM = 1048576.0f;

 private:
  void OnSaved(bool ok, const std::string& path);
  std::shared_ptr<UI_AppUpdate> _view;
  uint32_t _size = 0;
  std::string _sha256;
  bool _downloading = false;
};

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string Sha256Hex(const uint8_t* bytes, size_t size);

}  // namespace Zarvo
