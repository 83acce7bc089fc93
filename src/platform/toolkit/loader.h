// Loader: shows the content of a URL inside its own size — a package item ("ui://...": an
// image, or a component) or an external image. The host subclasses it and replaces the three
// hooks: LoadContent (a new URL), LoadExternal and FreeExternal.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/object.h"

namespace gui {

class Component;

class Loader : public Object {
 public:
  Loader();
  ~Loader() override;

  const std::string& url() const { return _url; }
  // A different URL clears the content and runs LoadContent().
  void set_url(const std::string& url);
  const std::string& icon() const { return _url; }
  void set_icon(const std::string& url) { set_url(url); }

  LoaderFit fill() const { return _fill; }
  void set_fill(LoaderFit f);
  HAlign align() const { return _align; }
  void set_align(HAlign a);
  VAlign verticalAlign() const { return _valign; }
  void set_verticalAlign(VAlign a);
  // The loader takes its content's size.
  bool autoSize() const { return _autoSize; }
  void set_autoSize(bool v);
  // Show the error sign (Settings::loaderErrorSign) when loading fails.
  bool showErrorSign = false;

  // The content: an image display object whose texture, grid and tiling may be set directly.
  Sprite* content() const { return _content.get(); }
  std::shared_ptr<Texture> texture() const;
  void set_texture(std::shared_ptr<Texture> texture);
  // A component shown as content (for a "ui://" URL of a component item), or null.
  Component* component() const { return _component.get(); }
  Color color() const;
  void set_color(Color c);

  // Lays the content out again (fill, align) in the loader's size.
  void UpdateLayout();
  // Drops the content (external content goes through FreeExternal).
  void ClearContent();

  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;
  void Dispose() override;

 protected:
  void CreateDisplayObject() override;
  void HandleSizeChanged() override;

  // Called after the URL changed: package items load from their package, anything else
  // through LoadExternal().
  virtual void LoadContent();
  void LoadFromPackage(const std::string& url);
  // Loads an external image: the default reads the file (a path, or relative to the app's
  // built-in assets) and decodes it.
  virtual void LoadExternal();
  // The toolkit drops an external texture it got through OnExternalLoadSuccess.
  virtual void FreeExternal(std::shared_ptr<Texture> texture);
  // Success and failure of external loading.
  void OnExternalLoadSuccess(std::shared_ptr<Texture> texture);
  void OnExternalLoadFailed();
  void SetErrorState();
  void ClearErrorState();

  std::string _url;
  LoaderFit _fill = LoaderFit::None;
  HAlign _align = HAlign::Left;
  VAlign _valign = VAlign::Top;
  bool _autoSize = false;
  bool _updatingLayout = false;
  std::shared_ptr<Sprite> _content;
  std::shared_ptr<Component> _component;
  std::shared_ptr<Object> _errorSign;
  bool _externalContent = false;  // the content's texture came from LoadExternal
};

}  // namespace gui
