/*
 * Runs a package update from the question to the hand-over for installation. Show fills the
 * dialog, and its confirm button starts LoadApk as a Timer task that polls the request each frame,
 * checks status, size and digest, and only then saves the bytes; OnSaved passes the saved path to
 * the native side. `_downloading` stays set from the click until a failure or the end of the save,
 * which blocks a second download. Failures end in the message box, whose button restarts the game.
 */
#include "screens/app_update_view.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

#include "base/global.h"
#include "base/native_api.h"
#include "base/timer.h"
#include "base/web_limits.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/web_request.h"
#include "platform/toolkit/stage.h"
#include "resources/file_utils.h"
#include "screens/a_qvx.h"
#include "screens/lan.h"
#include "screens/msg_box_view.h"
#include "screens/screen_setup.h"
#include "script/str_utils.h"

namespace Zarvo {

std::string Sha256Hex(const uint8_t* bytes, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0xAF gives "a", then "f". A SHA-256 digest of 32
    // bytes becomes 64 characters.
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

AppUpdateView& AppUpdateView::Current() {
  static std::unique_ptr<AppUpdateView> current;
  if (!current) {
    current = std::make_unique<AppUpdateView>();
    // An engine reset destroys the dialog, and the next call makes a new one and registers the
    // hook again. A reference from Current must not be kept across a reset.
    eng::Engine::AddResetHook([] { current.reset(); });
  }
  return *current;
}

void AppUpdateView::Show(uint32_t size, const std::string& sha256) {
  _size = size;
  _sha256 = sha256;
  // Sha256Hex writes lower case and LoadApk compares the strings exactly, so an expected "AF" must
  // become "af" here.
  std::transform(_sha256.begin(), _sha256.end(), _sha256.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  PrepareScreens();
  // The view is built and added to the root once; a later Show reuses it and refreshes its
  // contents.
  if (!_view) {
    _view = UI_AppUpdate::CreateInstance();
    if (!_view) return;
    auto* root = gui::Stage::Inst();
    _view->set_drawOrder(BeforeLayer::Update);
    root->AddChild(_view);
    _view->SetSize(root->width(), root->height());
    _view->AddRelation(root, gui::RelationKind::Size);
  }
  if (_view->m_bar) {
    _view->m_bar->set_value(0);
    if (_view->m_bar->m_barLight) _view->m_bar->m_barLight->set_x(0);
  }
  // The size is shown in units of 1048576 bytes: 52428800 gives 50.00.
  if (_view->m_lbInfo) _view->m_lbInfo->set_text(StrUtils::Format(Lan::ID_5, {double(size) / _oneM}));
  if (_view->m_lbNet)
    _view->m_lbNet->set_text(eng::Application::reachability() ==
                                     eng::Reachability::Local
                                 ? Lan::ID_3
                                 : Lan::ID_4);
  if (_view->m_btnCancel)
    _view->m_btnCancel->onClick([](gui::EventContext*) { eng::Engine::Quit(); },
                                gui::ListenerKey::Of(this, uintptr_t(1)));
  if (_view->m_btnSure)
    _view->m_btnSure->onClick(
        [this](gui::EventContext*) {
          // The fixed listener keys, 1 and 2, keep the two buttons' handlers apart and let Show
          // run again without binding a handler twice.
          if (_downloading) return;
          if (_view && _view->m_box) _view->m_box->set_visible(false);
          // Set before the task starts, because LoadApk clears the flag on failure and a later
          // assignment here could undo that.
          _downloading = true;
          Timer::Inst().StartTask(LoadApk());
        },
        gui::ListenerKey::Of(this, uintptr_t(2)));
}

void AppUpdateView::ShowProgress(uint64_t size, float v) {
  if (!_view) return;
  if (_view->m_bar) {
    // `v` is a fraction: 0.25 sets the bar to 25 and puts the light at a quarter of its width, at
    // 100 on a bar 400 wide.
    _view->m_bar->set_value(v * 100.0f);
    if (_view->m_bar->m_barLight) _view->m_bar->m_barLight->set_x(_view->m_bar->width() * v);
  }
  if (_view->m_lbBar)
    _view->m_lbBar->set_text(
        StrUtils::Format(Lan::ID_7, {double(size) / _oneM, double(_size) / _oneM, double(v)}));
}

eng::Task AppUpdateView::LoadApk() {
  // One attempt: a failed download offers the restart instead of trying again.
  eng::WebRequest request(Global::CdnRoot + ApkName);
  ApplyWebLimits(request);
  // The package's size is known: a longer body is refused as it arrives.
  request.set_maxBytes(std::max<uint64_t>(_size, 1));
  request.Send();
  while (!request.isDone()) {
    ShowProgress(request.downloadedBytes(), request.progress());
    co_await eng::NextFrame{};
  }
  const auto& bytes = request.bytes();
  // Only status 200 counts, and the size must match exactly. The digest is computed only when
  // these tests pass.
  bool good = !request.isHttpError() && !request.isNetworkError() && request.responseCode() == 200 &&
              bytes.size() == _size;
  if (good && Sha256Hex(bytes.data(), bytes.size()) != _sha256) {
    eng::Log::Error("package update: " + std::string(ApkName) + " does not match its SHA-256; not installed");
    good = false;
  }
  if (!good) {
    // A digest mismatch was logged above and matches neither branch here, so each failure is
    // logged once.
    if (request.isHttpError() || request.isNetworkError() || request.responseCode() != 200)
      eng::Log::Error("package update: download failed: " +
                      (request.error().empty() ? "HTTP " + std::to_string(request.responseCode()) : request.error()));
    else if (bytes.size() != _size)
      eng::Log::Error("package update: " + std::to_string(bytes.size()) + " bytes instead of " +
                      std::to_string(_size));
    _downloading = false;
    MsgBoxView::Inst().Show(Lan::ID_6, -1, {});
    co_return;
  }
  ShowProgress(_size, 1);
  const std::string path = Global::LocalRoot + ApkName;
  FileUtils::SaveFileLocal(path, bytes, [this, path](bool ok) { OnSaved(ok, path); });
}

void AppUpdateView::OnSaved(bool ok, const std::string& path) {
  _downloading = false;
  const auto api = appApi ? appApi() : nullptr;
  // A failed save, an absent native interface and a refused install all lead to the same message.
  if (ok && api && api->InitNewApk(path)) return;
  MsgBoxView::Inst().Show(Lan::ID_8, -1, {});
}

}  // namespace Zarvo
