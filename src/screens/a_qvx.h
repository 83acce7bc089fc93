// The boot package "a_qvx" (built-in "ui/a_qvx"): its items' classes, which fetch their
// children by index once the toolkit has built them, and the binder that registers them.
#pragma once

#include <memory>

#include "platform/toolkit/component.h"
#include "platform/toolkit/transition.h"
#include "platform/toolkit/widgets.h"
#include "ui/components/z_button.h"
#include "ui/components/z_component.h"
#include "ui/components/z_image.h"
#include "ui/components/z_loader.h"
#include "ui/components/z_text_field.h"

namespace Zarvo {

class UI_LoadingBar : public gui::ProgressBar {
 public:
  static constexpr const char* URL = "ui://jkpdgi4vmtlp2";
  static std::shared_ptr<UI_LoadingBar> CreateInstance();
  ZImage* m_barLight = nullptr;  // 1: the highlight riding on the end of the fill

 protected:
  void OnConstruct() override;
};

class UI_btn_icon : public ZButton {
 public:
  static constexpr const char* URL = "ui://jkpdgi4vim7oa";
  static std::shared_ptr<UI_btn_icon> CreateInstance();
  ZLoader* m_icon0 = nullptr;  // 1
  ZLoader* m_icon1 = nullptr;  // 2

 protected:
  void OnConstruct() override;
};

class UI_ResUpdate : public ZComponent {
 public:
  static constexpr const char* URL = "ui://jkpdgi4vjgf50";
  static std::shared_ptr<UI_ResUpdate> CreateInstance();
  UI_LoadingBar* m_bar = nullptr;     // 2
  ZTextField* m_lbBar = nullptr;      // 4
  ZImage* m_imgLogo = nullptr;        // 5
  gui::Group* m_boxInfo = nullptr;   // 10

 protected:
  void OnConstruct() override;
};

class UI_AppUpdate : public ZComponent {
 public:
  static constexpr const char* URL = "ui://jkpdgi4vrfr4d";
  static std::shared_ptr<UI_AppUpdate> CreateInstance();
  UI_LoadingBar* m_bar = nullptr;     // 2
  ZTextField* m_lbBar = nullptr;      // 4
  UI_btn_icon* m_btnSure = nullptr;   // 6
  ZTextField* m_lbInfo = nullptr;     // 7
  ZTextField* m_lbNet = nullptr;      // 8
  UI_btn_icon* m_btnCancel = nullptr; // 9
  gui::Group* m_box = nullptr;       // 10

 protected:
  void OnConstruct() override;
};

class UI_MsgBox : public ZComponent {
 public:
  static constexpr const char* URL = "ui://jkpdgi4vim7o9";
  static std::shared_ptr<UI_MsgBox> CreateInstance();
  UI_btn_icon* m_btnSure = nullptr;  // 1
  ZTextField* m_lbRefresh = nullptr; // 2
  ZTextField* m_lbInfo = nullptr;    // 3

 protected:
  void OnConstruct() override;
};

class UI_MsgText : public ZComponent {
 public:
  static constexpr const char* URL = "ui://jkpdgi4vim7oc";
  static std::shared_ptr<UI_MsgText> CreateInstance();
  ZTextField* m_lbInfo = nullptr;    // 1
  gui::Transition* m_t0 = nullptr;   // transition 0

 protected:
  void OnConstruct() override;
};

class a_qvxBinder {
 public:
  static constexpr const char* PackageName = "a_qvx";
  // Registers the six URLs with their classes: MsgBox, btn_icon, MsgText, ResUpdate,
  // LoadingBar, AppUpdate, in this order.
  static void BindAll();
};

}  // namespace Zarvo
