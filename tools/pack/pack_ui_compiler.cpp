#include "pack_ui_compiler.h"

#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

#include "platform/engine/archive.h"
#include "platform/engine/atomic_file.h"
#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/texture.h"
#include "platform/toolkit/types.h"

namespace pack {
namespace {

using json = nlohmann::json;
using gui::ByteBuffer;
using gui::ObjectType;

struct Fail {
  std::string message;
};

[[noreturn]] void Throw(const std::string& m) { throw Fail{m}; }

gui::Color ParseColor(const json& j, const char* key, gui::Color def) {
  if (!j.contains(key)) return def;
  if (!j[key].is_string()) Throw(std::string("\"") + key + "\" must be a colour text like \"#RRGGBB\"");
  std::string s = j[key];
  if (s.size() < 7 || s[0] != '#' || (s.size() != 7 && s.size() != 9) ||
      s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    Throw("bad colour \"" + s + "\" (use #RRGGBB or #RRGGBBAA)");
  auto hex = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0f; };
  return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
}

std::string Str(const json& j, const char* key, const std::string& def = "") {
  if (!j.contains(key)) return def;
  if (!j[key].is_string()) Throw(std::string("\"") + key + "\" must be a text");
  return j[key];
}

float Num(const json& j, const char* key, float def) {
  if (!j.contains(key)) return def;
  if (!j[key].is_number()) Throw(std::string("\"") + key + "\" must be a number");
  return j[key].get<float>();
}

bool Flag(const json& j, const char* key, bool def) {
  if (!j.contains(key)) return def;
  if (!j[key].is_boolean()) Throw(std::string("\"") + key + "\" must be true or false");
  return j[key];
}

template <class E>
E Choice(const json& j, const char* key, const std::vector<std::pair<const char*, E>>& names, E def) {
  if (!j.contains(key)) return def;
  std::string v = Str(j, key);
  for (auto& [n, e] : names)
    if (v == n) return e;
  Throw(std::string("unknown ") + key + " \"" + v + "\"");
}

const std::vector<std::pair<const char*, ObjectType>> kChildTypes = {
    {"image", ObjectType::Image}, {"movieclip", ObjectType::MovieClip}, {"graph", ObjectType::Graph},
    {"loader", ObjectType::Loader}, {"group", ObjectType::Group}, {"text", ObjectType::Text},
    {"richtext", ObjectType::RichText}, {"input", ObjectType::InputText}, {"component", ObjectType::Component},
    {"list", ObjectType::List}, {"tree", ObjectType::Tree}, {"loader3d", ObjectType::ModelLoader}};

const std::vector<std::pair<const char*, ObjectType>> kExtensions = {
    {"none", ObjectType::Component}, {"button", ObjectType::Button}, {"label", ObjectType::Label},
    {"progressBar", ObjectType::ProgressBar}, {"comboBox", ObjectType::ComboBox},
    {"slider", ObjectType::Slider}, {"scrollBar", ObjectType::ScrollBar}};

// Writes a record made of sections: u8 count, u32 offsets from the record's start, sections.
std::vector<uint8_t> Sections(const std::vector<ByteBuffer>& sections) {
  ByteBuffer out;
  out.WriteByte(static_cast<uint8_t>(sections.size()));
  uint32_t offset = 1 + 4 * static_cast<uint32_t>(sections.size());
  for (auto& s : sections) {
    out.WriteUint(offset);
    offset += static_cast<uint32_t>(s.length());
  }
  for (auto& s : sections) out.WriteBytes(s.bytes().data(), s.length());
  return out.bytes();
}

struct Item {
  std::string id, name;
  gui::PackageItemType type;
  ObjectType objectType;
  int width = 0, height = 0;
  const json* source = nullptr;
};

class Compiler {
 public:
  Compiler(const json& src, std::filesystem::path base) : _src(src), _base(std::move(base)) {}

  CompiledPackage Run() {
    if (!_src.is_object()) Throw("the source must be a JSON object");
    _id = Str(_src, "id");
    _name = Str(_src, "name");
    if (_id.empty() || _name.empty()) Throw("the package needs an \"id\" and a \"name\"");
    CollectItems();
    PackImages();
    CompiledPackage pkg;
    pkg.id = _id;
    pkg.name = _name;
    pkg.files.push_back({_name + gui::Package::DescriptionSuffix, Description(), true});
    for (size_t i = 0; i < _atlases.size(); ++i) pkg.files.push_back({AtlasFile(i), Png(*_atlases[i]), false});
    return pkg;
  }

 private:
  std::string AtlasFile(size_t i) const { return _name + "_atlas" + std::to_string(i) + ".png"; }

  void AddItem(Item item) {
    if (item.id.empty() || item.name.empty()) Throw("every item needs an \"id\" and a \"name\"");
    if (_byId.count(item.id)) Throw("two items have the id \"" + item.id + "\"");
    if (_byName.count(item.name)) Throw("two items have the name \"" + item.name + "\"");
    _byId[item.id] = _items.size();
    _byName[item.name] = _items.size();
    _items.push_back(item);
  }

  void CollectItems() {
    if (_src.contains("images")) {
      if (!_src["images"].is_array()) Throw("\"images\" must be a list");
      for (auto& img : _src["images"]) {
        Item it{Str(img, "id"), Str(img, "name"), gui::PackageItemType::Image, ObjectType::Image};
        it.source = &img;
        AddItem(it);
      }
    }
    if (_src.contains("components")) {
      if (!_src["components"].is_array()) Throw("\"components\" must be a list");
      for (auto& c : _src["components"]) {
        Item it{Str(c, "id"), Str(c, "name"), gui::PackageItemType::Component,
                Choice(c, "extension", kExtensions, ObjectType::Component)};
        it.width = static_cast<int>(Num(c, "width", 100));
        it.height = static_cast<int>(Num(c, "height", 100));
        it.source = &c;
        AddItem(it);
      }
    }
  }

  std::shared_ptr<gui::Bitmap> LoadPicture(const json& img) {
    if (img.contains("file")) {
      std::string file = Str(img, "file");
      std::filesystem::path p = (_base / file).lexically_normal();
      auto rel = p.lexically_relative(_base.lexically_normal());
      if (file.empty() || std::filesystem::path(file).is_absolute() || rel.empty() || *rel.begin() == "..")
        Throw("the picture \"" + file + "\" is outside the source's folder");
      std::ifstream in(p, std::ios::binary);
      if (!in) Throw("cannot read the picture " + p.string());
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto bmp = gui::Bitmap::Decode(bytes.data(), bytes.size());
      if (!bmp) Throw("the picture " + p.string() + " is not an image");
      return bmp;
    }
    // A picture of one colour, for flat screens without picture files.
    int w = static_cast<int>(Num(img, "width", 4)), h = static_cast<int>(Num(img, "height", 4));
    if (w <= 0 || h <= 0 || w > 2048 || h > 2048) Throw("a picture must be 1 to 2048 pixels on each side");
    return gui::Bitmap::Make(w, h, ParseColor(img, "color", gui::Color::White()));
  }

  // Shelf packing into atlases of at most 2048 x 2048, with 2 pixels between pictures.
  void PackImages() {
    constexpr int kMax = 2048, kPad = 2;
    struct Pic {
      size_t item;
      std::shared_ptr<gui::Bitmap> bmp;
    };
    std::vector<Pic> pics;
    for (size_t i = 0; i < _items.size(); ++i)
      if (_items[i].type == gui::PackageItemType::Image) {
        auto bmp = LoadPicture(*_items[i].source);
        if (bmp->width > kMax || bmp->height > kMax) Throw("the picture of " + _items[i].name + " is too big");
        _items[i].width = bmp->width;
        _items[i].height = bmp->height;
        pics.push_back({i, bmp});
      }
    std::stable_sort(pics.begin(), pics.end(), [](auto& a, auto& b) { return a.bmp->height > b.bmp->height; });
    struct Place {
      size_t atlas;
      int x, y;
    };
    std::vector<std::pair<size_t, Place>> places;
    std::vector<std::pair<int, int>> sizes;  // used width/height per atlas
    int x = 0, y = 0, shelf = 0;
    for (auto& p : pics) {
      if (sizes.empty()) sizes.push_back({0, 0});
      if (x + p.bmp->width > kMax) {
        x = 0;
        y += shelf + kPad;
        shelf = 0;
      }
      if (y + p.bmp->height > kMax) {
        sizes.push_back({0, 0});
        x = y = shelf = 0;
      }
      places.push_back({p.item, {sizes.size() - 1, x, y}});
      sizes.back().first = std::max(sizes.back().first, x + p.bmp->width);
      sizes.back().second = std::max(sizes.back().second, y + p.bmp->height);
      x += p.bmp->width + kPad;
      shelf = std::max(shelf, p.bmp->height);
    }
    for (auto& [w, h] : sizes) _atlases.push_back(gui::Bitmap::Make(std::max(1, w), std::max(1, h)));
    for (size_t k = 0; k < places.size(); ++k) {
      auto& [itemIndex, place] = places[k];
      auto& bmp = std::find_if(pics.begin(), pics.end(), [&](auto& p) { return p.item == itemIndex; })->bmp;
      auto& atlas = *_atlases[place.atlas];
      for (int row = 0; row < bmp->height; ++row)
        std::copy_n(bmp->at(0, row), bmp->width * 4, atlas.at(place.x, place.y + row));
      _sprites.push_back({itemIndex, place.atlas, place.x, place.y});
    }
  }

  std::vector<uint8_t> Png(const gui::Bitmap& bmp) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
          auto* v = static_cast<std::vector<uint8_t>*>(ctx);
          v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, bmp.width, bmp.height, 4, bmp.pixels.data(), bmp.width * 4);
    if (out.empty()) Throw("cannot encode an atlas");
    return out;
  }

  std::vector<uint8_t> Description() {
    ByteBuffer b;
    b.WriteUint(gui::PackageFormat::Magic);
    b.WriteUshort(gui::PackageFormat::Version);
    b.WriteString(_id);
    b.WriteString(_name);
    std::vector<std::vector<uint8_t>> records;
    for (auto& item : _items) records.push_back(ItemRecord(item));
    for (size_t i = 0; i < _atlases.size(); ++i) {
      ByteBuffer r;
      r.WriteByte(static_cast<uint8_t>(gui::PackageItemType::Atlas));
      r.WriteByte(0);
      r.WriteString(AtlasId(i));
      r.WriteString(AtlasFile(i));
      r.WriteInt(_atlases[i]->width);
      r.WriteInt(_atlases[i]->height);
      r.WriteUshort(0);
      r.WriteString(AtlasFile(i));
      records.push_back(r.bytes());
    }
    if (records.size() > 0xFFFF) Throw("too many items");
    b.WriteUshort(static_cast<uint16_t>(records.size()));
    for (auto& r : records) {
      b.WriteUint(static_cast<uint32_t>(r.size()));
      b.WriteBytes(r.data(), r.size());
    }
    b.WriteUshort(static_cast<uint16_t>(_sprites.size()));
    for (auto& s : _sprites) {
      const Item& it = _items[s.item];
      b.WriteString(it.id);
      b.WriteString(AtlasId(s.atlas));
      b.WriteInt(s.x);
      b.WriteInt(s.y);
      b.WriteInt(it.width);
      b.WriteInt(it.height);
      b.WriteBool(false);
      b.WriteInt(it.width);
      b.WriteInt(it.height);
      b.WriteInt(0);
      b.WriteInt(0);
    }
    return b.bytes();
  }

  std::string AtlasId(size_t i) const { return "atlas" + std::to_string(i); }

  std::vector<uint8_t> ItemRecord(const Item& item) {
    ByteBuffer r;
    r.WriteByte(static_cast<uint8_t>(item.type));
    r.WriteByte(static_cast<uint8_t>(item.objectType));
    r.WriteString(item.id);
    r.WriteString(item.name);
    r.WriteInt(item.width);
    r.WriteInt(item.height);
    const json& s = *item.source;
    std::vector<std::pair<std::string, std::string>> branches;
    if (s.contains("branches")) {
      if (!s["branches"].is_object()) Throw("\"branches\" must map branch names to item ids");
      for (auto& [bn, bid] : s["branches"].items()) {
        if (!bid.is_string() || !_byId.count(bid.get<std::string>()))
          Throw("branch \"" + bn + "\" of " + item.name + " names no item");
        branches.emplace_back(bn, bid.get<std::string>());
      }
    }
    r.WriteUshort(static_cast<uint16_t>(branches.size()));
    for (auto& [bn, bid] : branches) {
      r.WriteString(bn);
      r.WriteString(bid);
    }
    if (item.type == gui::PackageItemType::Image) {
      if (s.contains("scale9")) {
        auto& g = s["scale9"];
        if (!g.is_array() || g.size() != 4) Throw("\"scale9\" must be [x, y, width, height]");
        r.WriteBool(true);
        for (auto& v : g) r.WriteFloat(v.get<float>());
      } else {
        r.WriteBool(false);
      }
      r.WriteBool(Flag(s, "tiled", false));
    } else {
      auto data = ComponentData(item);
      r.WriteUint(static_cast<uint32_t>(data.size()));
      r.WriteBytes(data.data(), data.size());
    }
    return r.bytes();
  }

  const Item& Ref(const std::string& idOrName, const std::string& where) {
    if (auto it = _byId.find(idOrName); it != _byId.end()) return _items[it->second];
    if (auto it = _byName.find(idOrName); it != _byName.end()) return _items[it->second];
    Throw(where + ": \"" + idOrName + "\" names no item of this package");
  }

  std::vector<uint8_t> ComponentData(const Item& item) {
    const json& c = *item.source;
    ByteBuffer s0, s1, s2, s3;
    s0.WriteFloat(static_cast<float>(item.width));
    s0.WriteFloat(static_cast<float>(item.height));
    s0.WriteBool(Flag(c, "opaque", item.objectType == ObjectType::Button));
    s0.WriteBool(Flag(c, "scroll", false));

    std::vector<const json*> children;
    std::map<std::string, int> childIndex;
    if (c.contains("children")) {
      if (!c["children"].is_array()) Throw(item.name + ": \"children\" must be a list");
      for (auto& ch : c["children"]) {
        std::string n = Str(ch, "name");
        if (!n.empty()) childIndex.emplace(n, static_cast<int>(children.size()));
        children.push_back(&ch);
      }
    }
    s1.WriteUshort(static_cast<uint16_t>(children.size()));
    for (size_t i = 0; i < children.size(); ++i) {
      auto rec = ChildRecord(item, *children[i], i, childIndex);
      s1.WriteUint(static_cast<uint32_t>(rec.size()));
      s1.WriteBytes(rec.data(), rec.size());
    }

    std::vector<const json*> transitions;
    if (c.contains("transitions")) {
      if (!c["transitions"].is_array()) Throw(item.name + ": \"transitions\" must be a list");
      for (auto& t : c["transitions"]) transitions.push_back(&t);
    }
    s2.WriteUshort(static_cast<uint16_t>(transitions.size()));
    for (auto* t : transitions) {
      s2.WriteString(Str(*t, "name"));
      const json& frames = t->contains("keyframes") ? (*t)["keyframes"] : json::array();
      if (!frames.is_array()) Throw(item.name + ": \"keyframes\" must be a list");
      s2.WriteUshort(static_cast<uint16_t>(frames.size()));
      for (auto& f : frames) {
        std::string target = Str(f, "target");
        int ti = -1;
        if (!target.empty()) {
          auto it = childIndex.find(target);
          if (it == childIndex.end()) Throw(item.name + ": a keyframe names the missing child " + target);
          ti = it->second;
        }
        s2.WriteShort(static_cast<int16_t>(ti));
        s2.WriteFloat(Num(f, "time", 0));
        const char* props[] = {"x", "y", "alpha", "scaleX", "scaleY"};
        uint8_t mask = 0;
        for (int k = 0; k < 5; ++k)
          if (f.contains(props[k])) mask |= 1 << k;
        s2.WriteByte(mask);
        for (int k = 0; k < 5; ++k)
          if (mask & (1 << k)) s2.WriteFloat(Num(f, props[k], 0));
      }
    }

    s3.WriteByte(static_cast<uint8_t>(item.objectType));
    switch (item.objectType) {
      case ObjectType::Button:
        s3.WriteByte(static_cast<uint8_t>(Choice<int>(c, "mode", {{"common", 0}, {"check", 1}, {"radio", 2}}, 0)));
        s3.WriteString(Str(c, "title"));
        s3.WriteString(Str(c, "icon"));
        break;
      case ObjectType::Label:
      case ObjectType::ComboBox:
        s3.WriteString(Str(c, "title"));
        s3.WriteString(Str(c, "icon"));
        break;
      case ObjectType::ProgressBar:
      case ObjectType::Slider:
        s3.WriteFloat(Num(c, "value", 0));
        s3.WriteFloat(Num(c, "max", 100));
        break;
      default: break;
    }
    return Sections({s0, s1, s2, s3});
  }

  std::vector<uint8_t> ChildRecord(const Item& owner, const json& ch, size_t index,
                                   const std::map<std::string, int>& childIndex) {
    std::string where = owner.name + " child " + std::to_string(index);
    std::string src = Str(ch, "src");
    ObjectType type;
    const Item* srcItem = nullptr;
    if (!src.empty()) {
      srcItem = &Ref(src, where);
      type = srcItem->objectType;
      if (srcItem->type == gui::PackageItemType::Image && ch.contains("type") && Str(ch, "type") == "movieclip")
        type = ObjectType::MovieClip;
    } else {
      if (!ch.contains("type")) Throw(where + " needs a \"type\" or a \"src\"");
      type = Choice(ch, "type", kChildTypes, ObjectType::Component);
    }
    float w = -1, h = -1;
    if (srcItem) {
      w = static_cast<float>(srcItem->width);
      h = static_cast<float>(srcItem->height);
    }
    w = Num(ch, "width", w);
    h = Num(ch, "height", h);
    ByteBuffer s0, s1, s2;
    s0.WriteByte(static_cast<uint8_t>(type));
    s0.WriteString(Str(ch, "id", "n" + std::to_string(index)));
    s0.WriteString(Str(ch, "name"));
    s0.WriteString(srcItem ? srcItem->id : "");
    s0.WriteString("");
    s0.WriteFloat(Num(ch, "x", 0));
    s0.WriteFloat(Num(ch, "y", 0));
    s0.WriteFloat(w);
    s0.WriteFloat(h);
    s0.WriteFloat(Num(ch, "scaleX", 1));
    s0.WriteFloat(Num(ch, "scaleY", 1));
    s0.WriteFloat(Num(ch, "alpha", 1));
    bool touchDefault = !(type == ObjectType::Image || type == ObjectType::Text || type == ObjectType::MovieClip);
    s0.WriteBool(Flag(ch, "visible", true));
    s0.WriteBool(Flag(ch, "touchable", touchDefault));
    s0.WriteInt(static_cast<int32_t>(Num(ch, "sortingOrder", 0)));

    using AT = gui::AlignType;
    using VT = gui::VertAlignType;
    const std::vector<std::pair<const char*, AT>> aligns = {{"left", AT::Left}, {"center", AT::Center}, {"right", AT::Right}};
    const std::vector<std::pair<const char*, VT>> valigns = {{"top", VT::Top}, {"middle", VT::Middle}, {"bottom", VT::Bottom}};
    switch (type) {
      case ObjectType::Text:
      case ObjectType::RichText:
      case ObjectType::InputText:
        s1.WriteString(Str(ch, "text"));
        s1.WriteString(Str(ch, "font"));
        s1.WriteInt(static_cast<int32_t>(Num(ch, "fontSize", 12)));
        s1.WriteColor(ParseColor(ch, "color", gui::Color::Black()));
        s1.WriteBool(Flag(ch, "bold", false));
        s1.WriteBool(Flag(ch, "italic", false));
        s1.WriteBool(Flag(ch, "underline", false));
        s1.WriteFloat(Num(ch, "outline", 0));
        s1.WriteColor(ParseColor(ch, "outlineColor", gui::Color::Black()));
        s1.WriteInt(static_cast<int32_t>(Num(ch, "lineSpacing", 3)));
        s1.WriteInt(static_cast<int32_t>(Num(ch, "letterSpacing", 0)));
        s1.WriteByte(static_cast<uint8_t>(Choice(ch, "align", aligns, AT::Left)));
        s1.WriteByte(static_cast<uint8_t>(Choice(ch, "valign", valigns, VT::Top)));
        s1.WriteByte(static_cast<uint8_t>(Choice<gui::AutoSizeType>(
            ch, "autoSize",
            {{"none", gui::AutoSizeType::None}, {"both", gui::AutoSizeType::Both},
             {"height", gui::AutoSizeType::Height}, {"shrink", gui::AutoSizeType::Shrink}},
            gui::AutoSizeType::Both)));
        s1.WriteFloat(Num(ch, "maxWidth", 0));
        s1.WriteBool(Flag(ch, "singleLine", false));
        break;
      case ObjectType::Graph:
        s1.WriteByte(Choice<uint8_t>(ch, "shape", {{"none", 0}, {"rect", 1}}, 1));
        s1.WriteFloat(Num(ch, "lineSize", 0));
        s1.WriteColor(ParseColor(ch, "lineColor", gui::Color::Black()));
        s1.WriteColor(ParseColor(ch, "fill", gui::Color::White()));
        break;
      case ObjectType::Image:
      case ObjectType::MovieClip:
        s1.WriteColor(ParseColor(ch, "color", gui::Color::White()));
        break;
      case ObjectType::Loader:
        s1.WriteString(Str(ch, "url"));
        s1.WriteByte(Choice<uint8_t>(ch, "fill",
                                     {{"none", 0}, {"scale", 1}, {"scaleMatchHeight", 2}, {"scaleMatchWidth", 3},
                                      {"scaleFree", 4}, {"scaleNoBorder", 5}},
                                     0));
        s1.WriteByte(static_cast<uint8_t>(Choice(ch, "align", aligns, AT::Left)));
        s1.WriteByte(static_cast<uint8_t>(Choice(ch, "valign", valigns, VT::Top)));
        s1.WriteBool(Flag(ch, "autoSize", false));
        s1.WriteColor(ParseColor(ch, "color", gui::Color::White()));
        break;
      case ObjectType::List:
      case ObjectType::Tree: {
        s1.WriteByte(Choice<uint8_t>(ch, "layout", {{"column", 0}, {"row", 1}}, 0));
        s1.WriteFloat(Num(ch, "lineGap", 0));
        s1.WriteBool(Flag(ch, "scroll", false));
        std::string def = Str(ch, "defaultItem");
        if (!def.empty() && def.rfind("ui://", 0) != 0) def = "ui://" + _id + Ref(def, where).id;
        s1.WriteString(def);
        const json& items = ch.contains("items") ? ch["items"] : json::array();
        s1.WriteUshort(static_cast<uint16_t>(items.size()));
        for (auto& it : items) {
          std::string url = Str(it, "url", def);
          if (!url.empty() && url.rfind("ui://", 0) != 0) url = "ui://" + _id + Ref(url, where).id;
          s1.WriteString(url);
          if (it.contains("title")) s1.WriteString(Str(it, "title"));
          else s1.WriteNullString();
        }
        break;
      }
      case ObjectType::Button:
      case ObjectType::Label:
      case ObjectType::ComboBox:
        if (ch.contains("title")) s1.WriteString(Str(ch, "title"));
        else s1.WriteNullString();
        if (ch.contains("icon")) s1.WriteString(Str(ch, "icon"));
        else s1.WriteNullString();
        break;
      case ObjectType::ProgressBar:
      case ObjectType::Slider:
        s1.WriteBool(ch.contains("value") || ch.contains("max"));
        s1.WriteFloat(Num(ch, "value", 0));
        s1.WriteFloat(Num(ch, "max", 100));
        break;
      default: break;
    }

    std::vector<std::pair<int, gui::RelationType>> relations;
    if (ch.contains("relations")) {
      if (!ch["relations"].is_array()) Throw(where + ": \"relations\" must be a list");
      for (auto& r : ch["relations"]) {
        std::string target = Str(r, "target");
        int ti = -1;
        if (!target.empty()) {
          auto it = childIndex.find(target);
          if (it == childIndex.end()) Throw(where + ": a relation names the missing child " + target);
          ti = it->second;
        }
        relations.push_back({ti, Choice<gui::RelationType>(r, "type",
                                                           {{"width", gui::RelationType::Width},
                                                            {"height", gui::RelationType::Height},
                                                            {"size", gui::RelationType::Size},
                                                            {"center", gui::RelationType::Center_Center},
                                                            {"middle", gui::RelationType::Middle_Middle}},
                                                           gui::RelationType::Size)});
      }
    }
    s2.WriteUshort(static_cast<uint16_t>(relations.size()));
    for (auto& [t, type2] : relations) {
      s2.WriteShort(static_cast<int16_t>(t));
      s2.WriteByte(static_cast<uint8_t>(type2));
    }
    int group = -1;
    if (ch.contains("group")) {
      auto it = childIndex.find(Str(ch, "group"));
      if (it == childIndex.end()) Throw(where + ": the group \"" + Str(ch, "group") + "\" is no child");
      group = it->second;
    }
    s2.WriteShort(static_cast<int16_t>(group));
    return Sections({s0, s1, s2});
  }

  const json& _src;
  std::filesystem::path _base;
  std::string _id, _name;
  std::vector<Item> _items;
  std::map<std::string, size_t> _byId, _byName;
  std::vector<std::shared_ptr<gui::Bitmap>> _atlases;
  struct SpritePlace {
    size_t item, atlas;
    int x, y;
  };
  std::vector<SpritePlace> _sprites;
};

bool WriteAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::string why;
  if (eng::WriteFileAtomic(path.string(), bytes.data(), bytes.size(), {}, why)) return true;
  error = "cannot write " + path.string() + ": " + why;
  return false;
}

}  // namespace

bool CompileUiPackage(const std::string& sourceText, const std::filesystem::path& baseDir, CompiledPackage& out,
                      std::string& error) {
  json src = json::parse(sourceText, nullptr, false);
  if (src.is_discarded()) {
    error = "the source is not valid JSON";
    return false;
  }
  try {
    Compiler c(src, baseDir);
    out = c.Run();
    return true;
  } catch (const Fail& f) {
    error = f.message;
  } catch (const json::exception& e) {
    error = e.what();
  }
  return false;
}

bool WriteUiPackage(const CompiledPackage& pkg, const std::filesystem::path& out, std::string& error) {
  std::error_code ec;
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  if (out.extension() == ".qvx") {
    std::vector<eng::Archive::Input> inputs;
    for (auto& f : pkg.files)
      inputs.push_back({f.name, f.isDescription ? eng::ArchiveAssetKind::UiPackage : eng::ArchiveAssetKind::Texture,
                        f.bytes});
    return WriteAtomically(out, eng::Archive::Write(inputs), error);
  }
  // Built-in files: OUT names the description; the atlases go beside it.
  auto folder = out.parent_path();
  for (auto& f : pkg.files) {
    auto path = f.isDescription ? out : folder / f.name;
    if (!WriteAtomically(path, f.bytes, error)) return false;
  }
  return true;
}

}  // namespace pack
