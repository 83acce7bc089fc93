/*
 * Ties the items of the boot package to their C++ classes. BindAll registers a factory for each
 * item's URL; when the toolkit builds an item, OnConstruct looks up its children by index and
 * stores them in plain pointers that own nothing. The screens get their views through
 * CreateInstance, which needs the package loaded and BindAll done, since an object of another
 * class fails the cast and comes back as null.
 */
#include "screens/a_qvx.h"

#include "platform/engine/log.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/package.h"

namespace Zarvo {
namespace {

// The child at `index` as T; a package whose item lacks it, or holds another kind there, is
// reported once per item and leaves the field empty (the screens test their fields).
template <class T>
T* Child(gui::Component* owner, size_t index, const char* item, const char* field) {
  T* child = owner->GetChildAtAs<T>(index);
  if (!child)
    eng::Log::Error(std::string("ui/a_qvx: ") + item + " has no " + field + " at child " +
                    std::to_string(index));
  return child;
}

// Without the boot package (the UI set-up warned of it) the screens have no view.
template <class T>
std::shared_ptr<T> Create(const char* itemName) {
  if (!gui::Package::GetByName(a_qvxBinder::PackageName)) return nullptr;
  // The cast gives null both when nothing was created and when the object has another class, so
  // one message covers the two cases.
  auto object = std::dynamic_pointer_cast<T>(gui::Package::CreateObject(a_qvxBinder::PackageName, itemName));
  if (!object) eng::Log::Error(std::string("ui/a_qvx: cannot create ") + itemName);
  return object;
}

}  // namespace

std::shared_ptr<UI_LoadingBar> UI_LoadingBar::CreateInstance() { return Create<UI_LoadingBar>("LoadingBar"); }
void UI_LoadingBar::OnConstruct() { m_barLight = Child<ZImage>(this, 1, "LoadingBar", "m_barLight"); }

std::shared_ptr<UI_btn_icon> UI_btn_icon::CreateInstance() { return Create<UI_btn_icon>("btn_icon"); }
void UI_btn_icon::OnConstruct() {
  // Both icons are ZLoaders, so swapped indexes would pass the type check unnoticed.
  m_icon0 = Child<ZLoader>(this, 1, "btn_icon", "m_icon0");
  m_icon1 = Child<ZLoader>(this, 2, "btn_icon", "m_icon1");
}

std::shared_ptr<UI_ResUpdate> UI_ResUpdate::CreateInstance() { return Create<UI_ResUpdate>("ResUpdate"); }
void UI_ResUpdate::OnConstruct() {
  // The bar is found only if the toolkit built that child as a UI_LoadingBar, which depends on
  // LoadingBar's own registration in BindAll.
  m_bar = Child<UI_LoadingBar>(this, 2, "ResUpdate", "m_bar");
  // Indexes are positions in the package item. If a child were inserted before position 4, the
  // label would move to 5 and this field would get whatever now sits at 4, or null if that is no
  // ZTextField.
  m_lbBar = Child<ZTextField>(this, 4, "ResUpdate", "m_lbBar");
  m_imgLogo = Child<ZImage>(this, 5, "ResUpdate", "m_imgLogo");
  m_boxInfo = Child<gui::Group>(this, 10, "ResUpdate", "m_boxInfo");
}

std::shared_ptr<UI_AppUpdate> UI_AppUpdate::CreateInstance() { return Create<UI_AppUpdate>("AppUpdate"); }
void UI_AppUpdate::OnConstruct() {
  m_bar = Child<UI_LoadingBar>(this, 2, "AppUpdate", "m_bar");
  m_lbBar = Child<ZTextField>(this, 4, "AppUpdate", "m_lbBar");
  // The two buttons share a class, so only the indexes 6 and 9 tell confirming from quitting.
  m_btnSure = Child<UI_btn_icon>(this, 6, "AppUpdate", "m_btnSure");
  m_lbInfo = Child<ZTextField>(this, 7, "AppUpdate", "m_lbInfo");
  m_lbNet = Child<ZTextField>(this, 8, "AppUpdate", "m_lbNet");
  m_btnCancel = Child<UI_btn_icon>(this, 9, "AppUpdate", "m_btnCancel");
  m_box = Child<gui::Group>(this, 10, "AppUpdate", "m_box");
}

std::shared_ptr<UI_MsgBox> UI_MsgBox::CreateInstance() { return Create<UI_MsgBox>("MsgBox"); }
void UI_MsgBox::OnConstruct() {
  m_btnSure = Child<UI_btn_icon>(this, 1, "MsgBox", "m_btnSure");
  m_lbRefresh = Child<ZTextField>(this, 2, "MsgBox", "m_lbRefresh");
  m_lbInfo = Child<ZTextField>(this, 3, "MsgBox", "m_lbInfo");
}

std::shared_ptr<UI_MsgText> UI_MsgText::CreateInstance() { return Create<UI_MsgText>("MsgText"); }
void UI_MsgText::OnConstruct() {
  m_lbInfo = Child<ZTextField>(this, 1, "MsgText", "m_lbInfo");
  // MsgText::ShowMsg relies on this transition's end to dispose the toast; when it is null, the
  // toast is disposed at once.
  m_t0 = GetTransitionAt(0);
  if (!m_t0) eng::Log::Error("ui/a_qvx: MsgText has no transition 0");
}

void a_qvxBinder::BindAll() {
  using F = gui::ObjectFactory;
  // Factories are keyed by URL while CreateInstance asks by item name, so both must mean the same
  // item. The lambdas run only when an item is built, so a class may be registered before those of
  // its children.
  F::SetItemType(UI_MsgBox::URL, [] { return gui::New<UI_MsgBox>(); });
  F::SetItemType(UI_btn_icon::URL, [] { return gui::New<UI_btn_icon>(); });
  F::SetItemType(UI_MsgText::URL, [] { return gui::New<UI_MsgText>(); });
  F::SetItemType(UI_ResUpdate::URL, [] { return gui::New<UI_ResUpdate>(); });
  F::SetItemType(UI_LoadingBar::URL, [] { return gui::New<UI_LoadingBar>(); });
  F::SetItemType(UI_AppUpdate::URL, [] { return gui::New<UI_AppUpdate>(); });
}

}  // namespace Zarvo
