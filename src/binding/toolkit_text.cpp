// The toolkit's text utilities as scripts see them: which markup a text reads (gui.TextMarkup),
// fonts registered by name (gui.Fonts), the emoji table (gui.Emoji) and where inline images
// come from (gui.InlineImages). The text objects' own members are in toolkit_widgets.cpp.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/optional_text.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/text_rich.h"

namespace Zarvo {

namespace {
struct FontNames {};
struct EmojiTable {};
struct InlineImageSource {};
using ImageLoader = std::function<std::shared_ptr<gui::Texture>(std::string)>;
}  // namespace

ZARVO_BINDING_NAMED(gui::TextMarkup, "gui.TextMarkup") {
  t.Value("None", gui::TextMarkup::None);
  t.Value("Ubb", gui::TextMarkup::Ubb);
  t.Value("Html", gui::TextMarkup::Html);
}

// Register(name, path [, face]) and RegisterBytes(name, bytes [, face]) raise with the reason
// (no file, not a font file, …) and leave the name as it was.
ZARVO_BINDING_NAMED(FontNames, "gui.Fonts") {
  t.StaticMethod("Register", [](const std::string& name, const std::string& path, int32_t face) {
    std::string error;
    if (!gui::Fonts::Register(name, path, face, &error)) throw jsb::ScriptException(error);
  }, jsb::Defaults(int32_t{0})).Params({"name", "path", "face"});
  t.StaticMethod("RegisterBytes", [](const std::string& name, jsb::ByteBufferPtr bytes, int32_t face) {
    std::string error;
    std::vector<uint8_t> copy = bytes ? bytes->ToVector() : std::vector<uint8_t>();
    if (!gui::Fonts::RegisterBytes(name, std::move(copy), face, &error)) throw jsb::ScriptException(error);
  }, jsb::Defaults(int32_t{0})).Params({"name", "bytes", "face"});
  t.StaticMethod("Unregister", &gui::Fonts::Unregister).Params({"name"});
  t.StaticMethod("IsRegistered", &gui::Fonts::registered).Params({"name"});
  t.StaticReadOnly("names", [] { return gui::Fonts::names(); });
}

// Add(code, url) raises for a code that is empty, longer than 32 bytes or holds a line break.
ZARVO_BINDING_NAMED(EmojiTable, "gui.Emoji") {
  t.StaticMethod("Add", [](const std::string& code, const std::string& url) {
    std::string error;
    if (!gui::Emoji::Add(code, url, &error)) throw jsb::ScriptException(error);
  }).Params({"code", "url"});
  t.StaticMethod("Remove", &gui::Emoji::Remove).Params({"code"});
  t.StaticMethod("Clear", &gui::Emoji::Clear);
  t.StaticMethod("Get", [](const std::string& code) { return gui::Emoji::Get(code); }).Params({"code"});
  t.StaticReadOnly("count", [] { return static_cast<int32_t>(gui::Emoji::count()); });
}

// SetLoader(fn): fn(url) gives the texture for an inline image that is not a package item's
// (or null); null removes it. Without a loader only "ui://" images show.
ZARVO_BINDING_NAMED(InlineImageSource, "gui.InlineImages") {
  t.StaticMethod("SetLoader", [](ImageLoader loader) {
    if (!loader) {
      gui::InlineImages::set_loader(nullptr);
      return;
    }
    gui::InlineImages::set_loader([loader](const std::string& url) { return loader(url); });
  }).Params({"loader"}).Args({"url"});
  t.StaticMethod("Resolve", &gui::InlineImages::Resolve).Params({"url"});
}

}  // namespace Zarvo
