/*
 * Compiles the JSON source of a UI package into a binary description, PNG atlases and font files,
 * all in memory, then writes them as loose files or as one .qvx archive. CompileUiPackage parses
 * the text and runs a Compiler, which collects the items into one table, loads and packs the
 * pictures, and serialises last, since records need final sizes and item ids. A component becomes
 * a record of sections, built by nested writers that share the item table and the current
 * component's controllers. Bad input is reported by throwing Fail, which CompileUiPackage turns
 * into its error text. WriteUiPackage works on a finished package.
 */
#include "pack_ui_compiler.h"

#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <array>
#include <fstream>
#include <map>
#include <optional>

#include "platform/engine/archive.h"
#include "platform/engine/atomic_file.h"
#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/display_object.h"
#include "platform/toolkit/edit_buffer.h"
#include "platform/toolkit/ease.h"
#include "platform/toolkit/gear.h"
#include "platform/toolkit/transition.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/text_rich.h"
#include "platform/toolkit/texture.h"
#include "platform/toolkit/types.h"

namespace pack {
namespace {

using json = nlohmann::json;
using gui::ByteBuffer;
using gui::ObjectKind;

// The exception for a mistake in the source, carrying the text the user will see. It stays inside
// this translation unit: CompileUiPackage catches it, and the colour readers catch it earlier to
// put a path in front.
struct Fail {
  std::string message;
};

// Marked noreturn so that lookups such as Choice, Ref and PageId can end with a Throw instead of a
// dummy return value.
[[noreturn]] void Throw(const std::string& m) { throw Fail{m}; }

// Reads #RRGGBB or #RRGGBBAA into channels from 0 to 1, with alpha 1 when it is not given.
// "#FF8000" gives 255/255, 128/255 and 0/255, so about (1, 0.502, 0, 1). A missing key yields the
// default, but a malformed text is an error, not a default.
gui::Color ParseColor(const json& j, const char* key, gui::Color def) {
  if (!j.contains(key)) return def;
  if (!j[key].is_string()) Throw(std::string("\"") + key + "\" must be a colour text like \"#RRGGBB\"");
  std::string s = j[key];
  if (s.size() < 7 || s[0] != '#' || (s.size() != 7 && s.size() != 9) ||
      s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    Throw("bad colour \"" + s + "\" (use #RRGGBB or #RRGGBBAA)");
  // The digits were checked above, so stoi gets two valid hex characters at each of the offsets 1,
  // 3, 5 and 7.
  auto hex = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0f; };
  return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
}

// The contains test has to come first, because operator[] on a const json must not be given a
// missing key. For a value that is not an object contains is false, so the default comes back, and
// the caller's own check for an empty text reports the mistake.
std::string Str(const json& j, const char* key, const std::string& def = "") {
  if (!j.contains(key)) return def;
  if (!j[key].is_string()) Throw(std::string("\"") + key + "\" must be a text");
  return j[key];
}

// Takes integers and fractions alike and narrows to float. A number written as a text, "12", is an
// error.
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

// Maps a text to an enum or byte by exact, case-sensitive comparison. A missing key gives the
// default; an unknown word stops the compile, so a typing error cannot silently select the
// default.
template <class E>
E Choice(const json& j, const char* key, const std::vector<std::pair<const char*, E>>& names, E def) {
  if (!j.contains(key)) return def;
  std::string v = Str(j, key);
  for (auto& [n, e] : names)
    if (v == n) return e;
  Throw(std::string("unknown ") + key + " \"" + v + "\"");
}

// The words allowed as "type" for a child without a "src". Buttons, labels, sliders and the like
// are absent here, because a child gets those kinds from the component item that it names in
// "src".
const std::vector<std::pair<const char*, ObjectKind>> kChildTypes = {
    {"image", ObjectKind::Image}, {"movieclip", ObjectKind::MovieClip}, {"graph", ObjectKind::Graph},
    {"loader", ObjectKind::Loader}, {"group", ObjectKind::Group}, {"text", ObjectKind::Text},
    {"richtext", ObjectKind::RichText}, {"input", ObjectKind::TextInput}, {"component", ObjectKind::Component},
    {"list", ObjectKind::List}, {"tree", ObjectKind::Tree}, {"loader3d", ObjectKind::ModelLoader}};

// The words allowed as a component's "extension". The chosen kind becomes the item's objectType,
// which later decides what ComponentData writes in its fourth section and what type a child made
// from the item has.
const std::vector<std::pair<const char*, ObjectKind>> kExtensions = {
    {"none", ObjectKind::Component}, {"button", ObjectKind::Button}, {"label", ObjectKind::Label},
    {"progressBar", ObjectKind::ProgressBar}, {"comboBox", ObjectKind::ComboBox},
    {"slider", ObjectKind::Slider}, {"scrollBar", ObjectKind::ScrollBar}};

// Writes a record made of sections: u8 count, u32 offsets from the record's start, sections.
std::vector<uint8_t> Sections(const std::vector<ByteBuffer>& sections) {
  ByteBuffer out;
  out.WriteByte(static_cast<uint8_t>(sections.size()));
  // The first section begins right behind the table. With six sections the table takes 1 + 4 * 6 =
  // 25 bytes, so the first offset is 25, and a first section of 10 bytes puts the second at 35. An
  // empty section shares its offset with the next one.
  uint32_t offset = 1 + 4 * static_cast<uint32_t>(sections.size());
  for (auto& s : sections) {
    out.WriteUint(offset);
    offset += static_cast<uint32_t>(s.length());
  }
  for (auto& s : sections) out.WriteBytes(s.bytes().data(), s.length());
  return out.bytes();
}

// One value of a gear in a shape common to the gear kinds that carry values. Value fills the slots
// that its kind uses and leaves the others at zero, false or empty; WriteValue writes all of them,
// so the stored size does not depend on the kind, apart from the text.
struct GearValueOut {
  float f[4] = {0, 0, 0, 0};
  bool b1 = false, b2 = false;
  std::string text;
};

// One entry of the package's item table. For pictures the width and height stay 0 until PackImages
// has loaded them, so code that needs sizes must run later.
struct Item {
  std::string id, name;
  gui::PackageItemKind type;
  ObjectKind objectType;
  int width = 0, height = 0;
  // Points into the parsed source, which the compiler does not own; the JSON must stay alive and
  // unmodified while items are in use.
  const json* source = nullptr;
  int index = -1;  // in the source's "components"
};

// Holds the state of one compile. It is meant for a single Run, because the tables are filled by
// appending and are not reset.
class Compiler {
 public:
  // Keeps a reference to the source, not a copy, so the caller's JSON must outlive this object.
  Compiler(const json& src, std::filesystem::path base) : _src(src), _base(std::move(base)) {}

  // The order of the steps matters. Items come first because emoji and references look them up;
  // pictures come before the description because the item records and the sprite table hold their
  // sizes and places. The description is the first file of the package, followed by the atlases
  // and then the fonts.
  CompiledPackage Run() {
    if (!_src.is_object()) Throw("the source must be a JSON object");
    _id = Str(_src, "id");
    _name = Str(_src, "name");
    if (_id.empty() || _name.empty()) Throw("the package needs an \"id\" and a \"name\"");
    CollectItems();
    PackImages();
    CollectFontsAndEmoji();
    SizeMovieClips();
    CompiledPackage pkg;
    pkg.id = _id;
    pkg.name = _name;
    pkg.files.push_back({_name + gui::Package::DescriptionSuffix, Description(), true});
    for (size_t i = 0; i < _atlases.size(); ++i) pkg.files.push_back({AtlasFile(i), Png(*_atlases[i]), false});
    for (auto& f : _fonts) pkg.files.push_back({f.file, f.bytes, false, true});
    return pkg;
  }

 private:
  // The same name is used for the output file and inside the description, so both must come from
  // here. Package "menu" has menu_atlas0.png as its first atlas.
  std::string AtlasFile(size_t i) const { return _name + "_atlas" + std::to_string(i) + ".png"; }

  // Ids and names must each be unique in the whole package, across images and components alike,
  // because Ref accepts either one without asking for a kind.
  void AddItem(Item item) {
    if (item.id.empty() || item.name.empty()) Throw("every item needs an \"id\" and a \"name\"");
    if (_byId.count(item.id)) Throw("two items have the id \"" + item.id + "\"");
    if (_byName.count(item.name)) Throw("two items have the name \"" + item.name + "\"");
    // Both maps store the index that the item is about to get, so they must be filled before
    // push_back. Indices are stored because they survive a reallocation of _items, which pointers
    // would not.
    _byId[item.id] = _items.size();
    _byName[item.name] = _items.size();
    _items.push_back(item);
  }

  // Images come first, then components, so an item's position in the table follows its list in the
  // source. A missing list is fine; a value of another type is an error.
  void CollectItems() {
    if (_src.contains("images")) {
      if (!_src["images"].is_array()) Throw("\"images\" must be a list");
      for (auto& img : _src["images"]) {
        Item it{Str(img, "id"), Str(img, "name"), gui::PackageItemKind::Image, ObjectKind::Image};
        it.source = &img;
        AddItem(it);
      }
    }
    if (_src.contains("components")) {
      if (!_src["components"].is_array()) Throw("\"components\" must be a list");
      int index = 0;
      for (auto& c : _src["components"]) {
        Item it{Str(c, "id"), Str(c, "name"), gui::PackageItemKind::Component,
                Choice(c, "extension", kExtensions, ObjectKind::Component)};
        it.width = static_cast<int>(Num(c, "width", 100));
        it.height = static_cast<int>(Num(c, "height", 100));
        it.source = &c;
        // Counts within the "components" list, not within _items, so that error paths such as
        // components[2] match what the user sees in the source.
        it.index = index++;
        AddItem(it);
      }
    }
    CollectMovieClips();
  }

  // Returns the decoded file when "file" is given; otherwise a plain rectangle of "color", 4 x 4
  // and white by default. The size limit below applies to the rectangle; PackImages checks both
  // kinds against the atlas size.
  std::shared_ptr<gui::Bitmap> LoadPicture(const json& img) {
    if (img.contains("file")) {
      std::string file = Str(img, "file");
      // Normalised before the comparison, so "a/../b.png" counts as b.png and is accepted, while
      // "../b.png" gives a relative path that begins with ".." and is refused. Absolute paths are
      // refused even when they point into the folder.
      std::filesystem::path p = (_base / file).lexically_normal();
      auto rel = p.lexically_relative(_base.lexically_normal());
      if (file.empty() || std::filesystem::path(file).is_absolute() || rel.empty() || *rel.begin() == "..")
        Throw("the picture \"" + file + "\" is outside the source's folder");
      std::ifstream in(p, std::ios::binary);
      if (!in) Throw("cannot read the picture " + p.string());
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Decoded from memory, so the format is judged by the bytes and not by the file's extension.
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
    // Pictures are placed left to right on a shelf; a full shelf starts a new one below, and a
    // full atlas starts a new atlas. With pictures of 1500 x 300, 1000 x 200 and 500 x 100, the
    // first lands at (0, 0), the second no longer fits beside it and goes to (0, 302), and the
    // third fits next to that at (1002, 302). The atlas is then 1502 x 502.
    constexpr int kMax = 2048, kPad = 2;
    struct Pic {
      size_t item;
      std::shared_ptr<gui::Bitmap> bmp;
    };
    std::vector<Pic> pics;
    for (size_t i = 0; i < _items.size(); ++i)
      if (_items[i].type == gui::PackageItemKind::Image) {
        auto bmp = LoadPicture(*_items[i].source);
        // The placement below relies on this: a picture of at most 2048 on each side fits into an
        // empty atlas, so starting a new one always finds room.
        if (bmp->width > kMax || bmp->height > kMax) Throw("the picture of " + _items[i].name + " is too big");
        // Fills in the size that the item record, the sprite table and children without their own
        // size read later.
        _items[i].width = bmp->width;
        _items[i].height = bmp->height;
        pics.push_back({i, bmp});
      }
    // Tallest first, so the first picture on a shelf sets its height and later ones on that shelf
    // cannot stick out. The stable sort keeps pictures of equal height in source order, so the
    // same source gives the same layout.
    std::stable_sort(pics.begin(), pics.end(), [](auto& a, auto& b) { return a.bmp->height > b.bmp->height; });
    struct Place {
      size_t atlas;
      int x, y;
    };
    std::vector<std::pair<size_t, Place>> places;
    std::vector<std::pair<int, int>> sizes;  // used width/height per atlas
    int x = 0, y = 0, shelf = 0;
    for (auto& p : pics) {
      // The first atlas is opened by the first picture; a package without pictures gets none.
      if (sizes.empty()) sizes.push_back({0, 0});
      // The padding is not part of this test: a picture that ends exactly at 2048 still fits.
      if (x + p.bmp->width > kMax) {
        x = 0;
        y += shelf + kPad;
        shelf = 0;
      }
      // Happens at the start of a shelf, because on a running shelf no later picture is taller
      // than the first. Earlier atlases are closed and are not revisited for smaller pictures.
      if (y + p.bmp->height > kMax) {
        sizes.push_back({0, 0});
        x = y = shelf = 0;
      }
      places.push_back({p.item, {sizes.size() - 1, x, y}});
      // Tracks the area in use, without the trailing padding, so that the bitmaps can be cut to
      // it.
      sizes.back().first = std::max(sizes.back().first, x + p.bmp->width);
      sizes.back().second = std::max(sizes.back().second, y + p.bmp->height);
      x += p.bmp->width + kPad;
      shelf = std::max(shelf, p.bmp->height);
    }
    // Bitmaps are created after the placement is complete, when each atlas's final extent is
    // known, so a package with few pictures does not carry a full 2048 x 2048 sheet.
    for (auto& [w, h] : sizes) _atlases.push_back(gui::Bitmap::Make(std::max(1, w), std::max(1, h)));
    for (size_t k = 0; k < places.size(); ++k) {
      auto& [itemIndex, place] = places[k];
      auto& bmp = std::find_if(pics.begin(), pics.end(), [&](auto& p) { return p.item == itemIndex; })->bmp;
      auto& atlas = *_atlases[place.atlas];
      // Copies row by row because the picture and the atlas have different widths; a pixel takes 4
      // bytes, so a row of 100 pixels is 400 bytes.
      for (int row = 0; row < bmp->height; ++row)
        std::copy_n(bmp->at(0, row), bmp->width * 4, atlas.at(place.x, place.y + row));
      // Sprites are listed in packing order, tallest first, not in item order; the item index ties
      // each one back to its item.
      _sprites.push_back({itemIndex, place.atlas, place.x, place.y});
    }
  }

  // Encodes into memory through stb's callback, with 4 channels and a row stride of width * 4
  // bytes.
  std::vector<uint8_t> Png(const gui::Bitmap& bmp) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
          // Appends instead of assigning, so the result is right even if the encoder delivers its
          // data in several pieces.
          auto* v = static_cast<std::vector<uint8_t>*>(ctx);
          v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, bmp.width, bmp.height, 4, bmp.pixels.data(), bmp.width * 4);
    // The encoder's return value is not used; an empty buffer is the sign of failure.
    if (out.empty()) Throw("cannot encode an atlas");
    return out;
  }

  // Builds the binary description: header, item records, sprite table, dependencies, then fonts
  // and emoji. A reader goes through it in this order, so a change in one part must be matched
  // there.
  std::vector<uint8_t> Description() {
    ByteBuffer b;
    b.WriteUint(gui::PackageFormat::Magic);
    b.WriteUshort(gui::PackageFormat::Version);
    b.WriteString(_id);
    b.WriteString(_name);
    // Records are built before the first one is written because their number stands in front of
    // them, and because a mistake in an item should stop the compile at this point.
    std::vector<std::vector<uint8_t>> records;
    for (auto& item : _items) records.push_back(ItemRecord(item));
    for (size_t i = 0; i < _atlases.size(); ++i) {
      ByteBuffer r;
      // An atlas follows the items as a record of its own, with the same leading fields as
      // ItemRecord: kind, object type, id, name, size and number of branches (0 here). The file
      // name then follows as the atlas's own data.
      r.WriteByte(static_cast<uint8_t>(gui::PackageItemKind::Atlas));
      r.WriteByte(0);
      r.WriteString(AtlasId(i));
      r.WriteString(AtlasFile(i));
      r.WriteInt(_atlases[i]->width);
      r.WriteInt(_atlases[i]->height);
      r.WriteUshort(0);
      r.WriteString(AtlasFile(i));
      records.push_back(r.bytes());
    }
    // The count is written in 16 bits, so a larger number would wrap around and the reader would
    // lose its place.
    if (records.size() > 0xFFFF) Throw("too many items");
    b.WriteUshort(static_cast<uint16_t>(records.size()));
    for (auto& r : records) {
      // The length in front lets a reader skip a record, or ignore fields added at its end.
      b.WriteUint(static_cast<uint32_t>(r.size()));
      b.WriteBytes(r.data(), r.size());
    }
    b.WriteUshort(static_cast<uint16_t>(_sprites.size()));
    for (auto& s : _sprites) {
      const Item& it = _items[s.item];
      // A sprite joins an item id to an atlas id and a rectangle. The size comes from the item,
      // which PackImages set to the picture's own size, so pictures are stored unscaled.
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
    // Written even when there are no dependencies, as a count of 0, because the fonts and emoji
    // may follow and need a fixed starting point.
    Dependencies(b);
    WriteFontsAndEmoji(b);
    return b.bytes();
  }

  // The packages this one uses items of: "dependencies": [{"id": ..., "name": ...}], written
  // after the sprite table (a reader of an older description finds none).
  void Dependencies(ByteBuffer& b) {
    std::vector<std::pair<std::string, std::string>> deps;
    if (_src.contains("dependencies")) {
      const json& list = _src["dependencies"];
      if (!list.is_array()) Throw("\"dependencies\" must be a list of {\"id\", \"name\"}");
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string where = "dependencies[" + std::to_string(i) + "]";
        if (!list[i].is_object()) Throw(where + ": must be {\"id\", \"name\"}");
        std::string id = Str(list[i], "id"), name = Str(list[i], "name");
        if (id.empty() || name.empty()) Throw(where + ": needs an \"id\" and a \"name\"");
        // Either match is enough: an entry with a foreign id but this package's name is refused as
        // well.
        if (id == _id || name == _name) Throw(where + ": a package cannot depend on itself");
        for (auto& [otherId, otherName] : deps)
          if (otherId == id || otherName == name) Throw(where + ": \"" + name + "\" is listed twice");
        deps.emplace_back(id, name);
      }
    }
    if (deps.size() > 0xFFFF) Throw("too many dependencies");
    b.WriteUshort(static_cast<uint16_t>(deps.size()));
    for (auto& [id, name] : deps) {
      b.WriteString(id);
      b.WriteString(name);
    }
  }

  // A skeleton loader ("loader3d"): the image loader's keys (its URL names a skeleton), then
  // "animation" and "loop" (true unless set false).
  template <class A, class V>
  void SkeletonLoaderSection(ByteBuffer& s1, const json& ch, const A& aligns, const V& valigns) {
    // The fields up to the colour have the same order as those of the image loader in ChildRecord;
    // keep the two in step.
    s1.WriteString(Str(ch, "url"));
    s1.WriteByte(Choice<uint8_t>(ch, "fill",
                                 {{"none", 0}, {"scale", 1}, {"scaleMatchHeight", 2}, {"scaleMatchWidth", 3},
                                  {"scaleFree", 4}, {"scaleNoBorder", 5}},
                                 0));
    s1.WriteByte(static_cast<uint8_t>(Choice(ch, "align", aligns, gui::HAlign::Left)));
    s1.WriteByte(static_cast<uint8_t>(Choice(ch, "valign", valigns, gui::VAlign::Top)));
    s1.WriteBool(Flag(ch, "autoSize", false));
    s1.WriteColor(ParseColor(ch, "color", gui::Color::White()));
    s1.WriteString(Str(ch, "animation"));
    s1.WriteBool(Flag(ch, "loop", true));
  }

  // Whether scripts and other packages may make the item: "exported", true unless set false.
  // Written last in the item record (a reader of an older record takes true).
  void ItemExported(ByteBuffer& r, const json& s) { r.WriteBool(Flag(s, "exported", true)); }

  // ---- Fonts and emoji ("fonts": [{name, file}], "emoji": [{code, image}]).

  struct FontOut {
    // The file here is the name inside the package, made by CollectFont, not the path in the
    // source.
    std::string name, file;
    std::vector<uint8_t> bytes;
  };

  // Needs the item table, because an emoji refers to an image item. The list position goes into
  // each message, such as fonts[1], so a mistake can be found in the source.
  void CollectFontsAndEmoji() {
    if (_src.contains("fonts")) {
      if (!_src["fonts"].is_array()) Throw("fonts: needs a list");
      for (size_t i = 0; i < _src["fonts"].size(); ++i) CollectFont(_src["fonts"][i], "fonts[" + std::to_string(i) + "]");
    }
    if (_src.contains("emoji")) {
      if (!_src["emoji"].is_array()) Throw("emoji: needs a list");
      for (size_t i = 0; i < _src["emoji"].size(); ++i) CollectEmoji(_src["emoji"][i], "emoji[" + std::to_string(i) + "]");
    }
  }

  // Checks the entry, reads the font file and keeps its bytes for the package. A later font may
  // use the same file under another name; it is then stored a second time.
  void CollectFont(const json& f, const std::string& at) {
    if (!f.is_object()) Throw(at + ": needs {\"name\", \"file\"}");
    const std::string name = f.contains("name") && f["name"].is_string() ? f["name"].get<std::string>() : "";
    // The cast to unsigned char in the lambda's parameter matters: isalnum must not be given a
    // negative char.
    const bool nameOk = !name.empty() && name.size() <= 64 &&
                        std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
    if (!nameOk) Throw(at + ".name: needs 1 to 64 letters, digits, '_' or '-'");
    for (auto& other : _fonts)
      if (other.name == name) Throw(at + ".name: a font named \"" + name + "\" is already in the package");
    const std::string file = f.contains("file") && f["file"].is_string() ? f["file"].get<std::string>() : "";
    if (file.empty()) Throw(at + ".file: needs a font file");
    // The same folder rule as for pictures: the path is normalised and must not lead out of the
    // source's folder.
    const std::filesystem::path p = (_base / file).lexically_normal();
    const auto rel = p.lexically_relative(_base.lexically_normal());
    if (std::filesystem::path(file).is_absolute() || rel.empty() || *rel.begin() == "..")
      Throw(at + ".file: \"" + file + "\" is outside the source's folder");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) Throw(at + ".file: cannot read " + file);
    // The size is checked before the file is read, so an oversized file is not pulled into memory.
    if (std::filesystem::file_size(p, ec) > gui::Fonts::MaxFontBytes || ec)
      Throw(at + ".file: " + file + " is larger than 64 MB");
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // TrueType (00 01 00 00, "true"), OpenType ("OTTO") and collections ("ttcf").
    auto starts = [&](const char* magic) { return bytes.size() >= 4 && std::equal(magic, magic + 4, bytes.begin()); };
    // Decided by the first four bytes; a file of fewer than four bytes fails the test instead of
    // being read past its end.
    if (!(starts("\x00\x01\x00\x00") || starts("true") || starts("OTTO") || starts("ttcf")))
      Throw(at + ".file: " + file + " is not a TrueType or OpenType font");
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The lower-cased .otf and .ttc are kept and anything else becomes .ttf. In package "menu" a
    // first font Title.OTF is stored as menu_font0.otf; the number keeps file names distinct when
    // two sources share a name.
    if (ext != ".otf" && ext != ".ttc") ext = ".ttf";
    _fonts.push_back({name, _name + "_font" + std::to_string(_fonts.size()) + ext, std::move(bytes)});
  }

  // Joins a code typed in text to an image item of this package. Codes are compared as bytes and
  // must be unique; the same image may serve several codes.
  void CollectEmoji(const json& e, const std::string& at) {
    if (!e.is_object()) Throw(at + ": needs {\"code\", \"image\"}");
    const std::string code = e.contains("code") && e["code"].is_string() ? e["code"].get<std::string>() : "";
    if (code.empty() || code.size() > gui::Emoji::MaxCodeLength || code.find_first_of("\r\n") != std::string::npos)
      Throw(at + ".code: needs 1 to 32 bytes without a line break");
    for (auto& [other, id] : _emoji)
      if (other == code) Throw(at + ".code: \"" + code + "\" is already in the table");
    const std::string image = e.contains("image") && e["image"].is_string() ? e["image"].get<std::string>() : "";
    auto it = _byId.find(image);
    if (it == _byId.end()) it = _byName.find(image);
    if (it == _byName.end() || _items[it->second].type != gui::PackageItemKind::Image)
      Throw(at + ".image: \"" + image + "\" is no image of this package");
    // Stores the id even when the source gave a name, so the description holds one kind of
    // reference.
    _emoji.emplace_back(code, _items[it->second].id);
  }

  // After the sprite table, only when the package has fonts or emoji (see docs/formats.md).
  void WriteFontsAndEmoji(ByteBuffer& b) {
    // With neither list present nothing is written, not even counts, so the description ends after
    // the dependencies. If one of them has entries, both counts are written, since the reader
    // expects the fonts before the emoji.
    if (_fonts.empty() && _emoji.empty()) return;
    if (_fonts.size() > 0xFFFF || _emoji.size() > 0xFFFF) Throw("too many fonts or emoji");
    b.WriteUshort(static_cast<uint16_t>(_fonts.size()));
    for (auto& f : _fonts) {
      b.WriteString(f.name);
      b.WriteString(f.file);
    }
    b.WriteUshort(static_cast<uint16_t>(_emoji.size()));
    for (auto& [code, id] : _emoji) {
      b.WriteString(code);
      b.WriteString(id);
    }
  }

  // The sprite table and the atlas record both use this id, which is how a sprite finds its
  // picture.
  std::string AtlasId(size_t i) const { return "atlas" + std::to_string(i); }

  // Writes the common fields, the branches, the data of the item's kind and last the exported
  // flag. Movie clip and component data have a length in front; image data is a few plain fields.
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
      // Items of a JSON object come in key order, not in the order of the source, so the output
      // does not change when the branches are merely rearranged.
      for (auto& [bn, bid] : s["branches"].items()) {
        // A branch must give an item's id. Unlike a child's "src", a name is not accepted here.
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
    if (item.type == gui::PackageItemKind::Image) {
      if (s.contains("scale9")) {
        auto& g = s["scale9"];
        if (!g.is_array() || g.size() != 4) Throw("\"scale9\" must be [x, y, width, height]");
        // The flag tells the reader whether four floats follow. An entry that is not a number
        // makes get throw a json exception, which CompileUiPackage reports.
        r.WriteBool(true);
        for (auto& v : g) r.WriteFloat(v.get<float>());
      } else {
        r.WriteBool(false);
      }
      r.WriteBool(Flag(s, "tiled", false));
    } else if (item.type == gui::PackageItemKind::MovieClip) {
      auto data = MovieClipData(item);
      r.WriteUint(static_cast<uint32_t>(data.size()));
      r.WriteBytes(data.data(), data.size());
    } else {
      auto data = ComponentData(item);
      r.WriteUint(static_cast<uint32_t>(data.size()));
      r.WriteBytes(data.data(), data.size());
    }
    ItemExported(r, s);
    return r.bytes();
  }

  // Finds an item by id and, failing that, by name, so an id wins when a text matches both. The
  // reference points into _items and is valid as long as no item is added.
  const Item& Ref(const std::string& idOrName, const std::string& where) {
    if (auto it = _byId.find(idOrName); it != _byId.end()) return _items[it->second];
    if (auto it = _byName.find(idOrName); it != _byName.end()) return _items[it->second];
    Throw(where + ": \"" + idOrName + "\" names no item of this package");
  }

  // Builds a component's record of six sections: size and flags, children, transitions, data of
  // the extension, controllers, settings. The sections are computed in another order than they are
  // stored, because children and transitions need the controllers.
  std::vector<uint8_t> ComponentData(const Item& item) {
    const json& c = *item.source;
    ByteBuffer s0, s1, s2, s3, s4;
    // Controllers belong to one component. Without the clear, names from the previous component
    // would count as duplicates and gear indices would be shifted.
    _controllers.clear();
    // Stored fifth but built first: this call also fills _controllers, which gears, page bindings
    // and controllerPage items look up.
    s4 = Controllers(c, "components[" + std::to_string(item.index) + "]");
    s0.WriteFloat(static_cast<float>(item.width));
    s0.WriteFloat(static_cast<float>(item.height));
    // Buttons are opaque unless the source says otherwise; other kinds are not.
    s0.WriteBool(Flag(c, "opaque", item.objectType == ObjectKind::Button));
    s0.WriteBool(Flag(c, "scroll", false));

    std::vector<const json*> children;
    std::map<std::string, int> childIndex;
    if (c.contains("children")) {
      if (!c["children"].is_array()) Throw(item.name + ": \"children\" must be a list");
      for (auto& ch : c["children"]) {
        std::string n = Str(ch, "name");
        // Names are optional. When two children share one, emplace keeps the first, so relations,
        // groups and transitions refer to the earlier child.
        if (!n.empty()) childIndex.emplace(n, static_cast<int>(children.size()));
        children.push_back(&ch);
      }
    }
    s1.WriteUshort(static_cast<uint16_t>(children.size()));
    // Points at a local list, so it is usable just until this function returns.
    _siblings = &children;
    for (size_t i = 0; i < children.size(); ++i) {
      // Set before each child so that messages from the nested writers name the exact place, such
      // as components[0].children[3].
      _childPath = "components[" + std::to_string(item.index) + "].children[" + std::to_string(i) + "]";
      auto rec = ChildRecord(item, *children[i], i, childIndex);
      s1.WriteUint(static_cast<uint32_t>(rec.size()));
      s1.WriteBytes(rec.data(), rec.size());
    }

    const std::string path = "components[" + std::to_string(item.index) + "]";
    // The map of names must be complete before this call, since a transition may aim at any child.
    s2 = Transitions(c, path, children, childIndex);
    s3.WriteByte(static_cast<uint8_t>(item.objectType));
    switch (item.objectType) {
      // The kind stands first and tells the reader which fields follow. Kinds without a case below
      // write nothing more.
      case ObjectKind::Button:
        s3.WriteByte(static_cast<uint8_t>(Choice<int>(c, "mode", {{"common", 0}, {"check", 1}, {"radio", 2}}, 0)));
        s3.WriteString(Str(c, "title"));
        s3.WriteString(Str(c, "icon"));
        break;
      case ObjectKind::Label:
        s3.WriteString(Str(c, "title"));
        s3.WriteString(Str(c, "icon"));
        break;
      case ObjectKind::ComboBox: {
        s3.WriteString(Str(c, "title"));
        s3.WriteString(Str(c, "icon"));
        auto url = [&](const std::string& u, const std::string& where) {
          return u.empty() || u.rfind("ui://", 0) == 0 ? u : "ui://" + _id + Ref(u, where).id;
        };
        // The conditional yields a temporary copy, and the reference keeps it alive to the end of
        // the block.
        const json& items = c.contains("items") ? c["items"] : json::array();
        if (!items.is_array()) Throw(path + ": \"items\" must be a list");
        if (items.size() > 0xFFFF) Throw(path + ": too many items");
        s3.WriteUshort(static_cast<uint16_t>(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
          const json& it = items[i];
          const std::string where = path + ".items[" + std::to_string(i) + "]";
          if (!it.is_object()) Throw(where + " must be an object with a \"title\"");
          s3.WriteString(Str(it, "title"));
          s3.WriteString(Str(it, "value"));
          s3.WriteString(url(Str(it, "icon"), where));
        }
        float visible = Num(c, "visibleItemCount", 10);
        // Checked as a float before the cast, so the result fits in 16 bits; 2.9 passes and is
        // stored as 2.
        if (visible < 1 || visible > 1000) Throw(path + ": \"visibleItemCount\" must be 1 to 1000");
        s3.WriteUshort(static_cast<uint16_t>(visible));
        s3.WriteByte(static_cast<uint8_t>(Choice<int>(c, "direction", {{"auto", 0}, {"up", 1}, {"down", 2}}, 0)));
        s3.WriteString(url(Str(c, "dropdown"), path));
        break;
      }
      case ObjectKind::ProgressBar:
        s3.WriteFloat(Num(c, "value", 0));
        s3.WriteFloat(Num(c, "max", 100));
        break;
      case ObjectKind::Slider:
        s3.WriteFloat(Num(c, "value", 0));
        s3.WriteFloat(Num(c, "max", 100));
        s3.WriteFloat(Num(c, "min", 0));
        s3.WriteBool(Flag(c, "wholeNumbers", false));
        s3.WriteBool(Flag(c, "reverse", false));
        s3.WriteBool(Flag(c, "changeOnClick", true));
        break;
      default: break;
    }
    ByteBuffer s5 = ComponentSettings(item, children, childIndex, path);
    return Sections({s0, s1, s2, s3, s4, s5});
  }

  // Builds one child's record of six sections: common properties, data of its kind, relations and
  // group, gears, page binding, settings. The index is the child's place in the list, which other
  // records use to refer to it.
  std::vector<uint8_t> ChildRecord(const Item& owner, const json& ch, size_t index,
                                   const std::map<std::string, int>& childIndex) {
    std::string where = owner.name + " child " + std::to_string(index);
    std::string src = Str(ch, "src");
    ObjectKind type;
    const Item* srcItem = nullptr;
    // With a "src" the item decides the kind and a "type" is ignored, apart from the one exception
    // just below. Without it the "type" is required.
    if (!src.empty()) {
      srcItem = &Ref(src, where);
      type = srcItem->objectType;
      // An image item may be shown as a movie clip when the child asks for it by type.
      if (srcItem->type == gui::PackageItemKind::Image && ch.contains("type") && Str(ch, "type") == "movieclip")
        type = ObjectKind::MovieClip;
    } else {
      if (!ch.contains("type")) Throw(where + " needs a \"type\" or a \"src\"");
      type = Choice(ch, "type", kChildTypes, ObjectKind::Component);
    }
    // -1 stands for a size that nobody gave. A source item supplies its own size, and the child's
    // keys override each side alone: an item of 64 x 32 with "width": 100 gives 100 x 32.
    float w = -1, h = -1;
    if (srcItem) {
      w = static_cast<float>(srcItem->width);
      h = static_cast<float>(srcItem->height);
    }
    w = Num(ch, "width", w);
    h = Num(ch, "height", h);
    ByteBuffer s0, s1, s2;
    s0.WriteByte(static_cast<uint8_t>(type));
    // A child without an id gets one from its position, n0, n1 and so on, so inserting a child
    // changes the generated ids of those after it.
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
    // Pictures, plain texts and movie clips let touches through by default; the other kinds take
    // them.
    bool touchDefault = !(type == ObjectKind::Image || type == ObjectKind::Text || type == ObjectKind::MovieClip);
    s0.WriteBool(Flag(ch, "visible", true));
    s0.WriteBool(Flag(ch, "touchable", touchDefault));
    s0.WriteInt(static_cast<int32_t>(Num(ch, "drawOrder", 0)));

    using AT = gui::HAlign;
    using VT = gui::VAlign;
    const std::vector<std::pair<const char*, AT>> aligns = {{"left", AT::Left}, {"center", AT::Center}, {"right", AT::Right}};
    const std::vector<std::pair<const char*, VT>> valigns = {{"top", VT::Top}, {"middle", VT::Middle}, {"bottom", VT::Bottom}};
    // Each case writes the fields of its kind in a fixed order and without names, so reordering
    // two lines changes the format.
    switch (type) {
      case ObjectKind::Text:
      case ObjectKind::RichText:
      case ObjectKind::TextInput:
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
        s1.WriteByte(static_cast<uint8_t>(Choice<gui::AutoSize>(
            ch, "autoSize",
            {{"none", gui::AutoSize::None}, {"both", gui::AutoSize::Both},
             {"height", gui::AutoSize::Height}, {"shrink", gui::AutoSize::Shrink}},
            gui::AutoSize::Both)));
        s1.WriteFloat(Num(ch, "maxWidth", 0));
        // An input field is a single line unless "multiline" is true, and other texts are not. An
        // explicit "singleLine" overrides both.
        s1.WriteBool(Flag(ch, "singleLine", type == ObjectKind::TextInput && !Flag(ch, "multiline", false)));
        break;
      case ObjectKind::Graph:
        s1.WriteByte(Choice<uint8_t>(ch, "shape", {{"none", 0}, {"rect", 1}}, 1));
        s1.WriteFloat(Num(ch, "lineSize", 0));
        s1.WriteColor(ParseColor(ch, "lineColor", gui::Color::Black()));
        s1.WriteColor(ParseColor(ch, "fill", gui::Color::White()));
        break;
      case ObjectKind::Image:
      case ObjectKind::MovieClip:
        s1.WriteColor(ParseColor(ch, "color", gui::Color::White()));
        break;
      case ObjectKind::Loader:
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
      case ObjectKind::ModelLoader:
        SkeletonLoaderSection(s1, ch, aligns, valigns);
        break;
      case ObjectKind::List:
      case ObjectKind::Tree: {
        s1.WriteByte(Choice<uint8_t>(ch, "layout", {{"column", 0}, {"row", 1}}, 0));
        s1.WriteFloat(Num(ch, "lineGap", 0));
        s1.WriteBool(Flag(ch, "scroll", false));
        std::string def = Str(ch, "defaultItem");
        // Made a full address here, before the loop, so that entries without a "url" inherit it
        // ready for use and are not resolved a second time.
        if (!def.empty() && def.rfind("ui://", 0) != 0) def = "ui://" + _id + Ref(def, where).id;
        s1.WriteString(def);
        const json& items = ch.contains("items") ? ch["items"] : json::array();
        s1.WriteUshort(static_cast<uint16_t>(items.size()));
        for (auto& it : items) {
          std::string url = Str(it, "url", def);
          if (!url.empty() && url.rfind("ui://", 0) != 0) url = "ui://" + _id + Ref(url, where).id;
          s1.WriteString(url);
          // An entry without a title is written as a null string, which keeps it apart from one
          // whose title is an empty text.
          if (it.contains("title")) s1.WriteString(Str(it, "title"));
          else s1.WriteNullString();
        }
        break;
      }
      case ObjectKind::Button:
      case ObjectKind::Label:
      case ObjectKind::ComboBox:
        // The source item has its own title and icon. A null string marks a key that the child
        // leaves out, as opposed to one that it sets to empty.
        if (ch.contains("title")) s1.WriteString(Str(ch, "title"));
        else s1.WriteNullString();
        if (ch.contains("icon")) s1.WriteString(Str(ch, "icon"));
        else s1.WriteNullString();
        break;
      case ObjectKind::ProgressBar:
      case ObjectKind::Slider:
        // True when the child gives either number. Both are written in any case, so the section
        // keeps its size.
        s1.WriteBool(ch.contains("value") || ch.contains("max"));
        s1.WriteFloat(Num(ch, "value", 0));
        s1.WriteFloat(Num(ch, "max", 100));
        break;
      default: break;
    }

    using RT = gui::RelationKind;
    // "center" and "middle" are short forms of center_center and middle_middle; the other words
    // map one to one.
    static const std::vector<std::pair<const char*, RT>> kRelations = {
        {"width", RT::Width}, {"height", RT::Height}, {"size", RT::Size}, {"center", RT::CenterToCenter},
        {"middle", RT::MiddleToMiddle}, {"left_left", RT::LeftToLeft}, {"left_center", RT::LeftToCenter},
        {"left_right", RT::LeftToRight}, {"center_left", RT::CenterToLeft}, {"center_center", RT::CenterToCenter},
        {"center_right", RT::CenterToRight}, {"right_left", RT::RightToLeft}, {"right_center", RT::RightToCenter},
        {"right_right", RT::RightToRight}, {"top_top", RT::TopToTop}, {"top_middle", RT::TopToMiddle},
        {"top_bottom", RT::TopToBottom}, {"middle_top", RT::MiddleToTop}, {"middle_middle", RT::MiddleToMiddle},
        {"middle_bottom", RT::MiddleToBottom}, {"bottom_top", RT::BottomToTop}, {"bottom_middle", RT::BottomToMiddle},
        {"bottom_bottom", RT::BottomToBottom}};
    struct Rel {
      int target;
      RT type;
      bool percent;
    };
    std::vector<Rel> relations;
    const json& rels = List(ch, "relations", _childPath);
    for (size_t k = 0; k < rels.size(); ++k) {
      std::string rp = _childPath + ".relations[" + std::to_string(k) + "]";
      const json& r = rels[k];
      NeedObject(r, rp);
      std::string target = StrAt(r, "target", "", rp);
      // -1 means the relation has no target child, which is the case when "target" is missing or
      // empty.
      int ti = -1;
      if (!target.empty()) {
        auto it = childIndex.find(target);
        if (it == childIndex.end()) Throw(rp + ".target: the component has no child \"" + target + "\"");
        // Compared by index, so the test also holds for a child whose name is shared.
        if (it->second == static_cast<int>(index)) Throw(rp + ".target: a child cannot relate to itself");
        ti = it->second;
      }
      // A relation without a type follows the target's size.
      std::string kind = StrAt(r, "type", "size", rp);
      auto it = std::find_if(kRelations.begin(), kRelations.end(), [&](auto& x) { return kind == x.first; });
      if (it == kRelations.end()) Throw(rp + ".type: unknown relation \"" + kind + "\"");
      relations.push_back({ti, it->second, FlagAt(r, "percent", false, rp)});
    }
    s2.WriteUshort(static_cast<uint16_t>(relations.size()));
    for (auto& r : relations) {
      s2.WriteShort(static_cast<int16_t>(r.target));
      s2.WriteByte(static_cast<uint8_t>(r.type));
      s2.WriteBool(r.percent);
    }
    // As with relations, -1 means none. The name is resolved to an index through the same map, so
    // the group may stand before or after its members.
    int group = -1;
    if (ch.contains("group")) {
      auto it = childIndex.find(Str(ch, "group"));
      if (it == childIndex.end()) Throw(where + ": the group \"" + Str(ch, "group") + "\" is no child");
      group = it->second;
    }
    s2.WriteShort(static_cast<int16_t>(group));
    ByteBuffer s3 = Gears(ch, _childPath), s4;
    // A button bound to a page of the component's controller.
    if (ch.contains("controller") || ch.contains("page")) {
      // Either key alone is enough to get here. The controller is then looked up, and a missing
      // "controller" fails as a lookup of the empty name.
      if (type != ObjectKind::Button) Throw(_childPath + ": only a button can be bound to a controller page");
      const Ctl& ctl = FindController(Str(ch, "controller"), _childPath + ".controller");
      s4.WriteString(ctl.name);
      // The page may be written by id or by name, and its id is stored, so renaming a page that
      // has a fixed id leaves the output's reference intact.
      s4.WriteString(ctl.PageId(Str(ch, "page"), _childPath + ".page"));
    } else {
      // Two empty texts keep the section's layout when there is no binding.
      s4.WriteString("");
      s4.WriteString("");
    }
    ByteBuffer s5 = ObjectSettings(ch, type, srcItem, index, childIndex, _childPath);
    return Sections({s0, s1, s2, s3, s4, s5});
  }

  // ---- Controllers, gears and transitions (the paths in messages are inside the source).

  struct Ctl {
    // What later lookups need of a controller: its name and its pages in source order.
    std::string name;
    std::vector<std::pair<std::string, std::string>> pages;  // id, name
    // Searches all ids before any name, so an id wins even when an earlier page has that text as
    // its name. With pages (id "0", name "1") and (id "1", name "b"), the text "1" means the
    // second page.
    std::string PageId(const std::string& ref, const std::string& path) const {
      for (auto& [id, n] : pages)
        if (id == ref) return id;
      for (auto& [id, n] : pages)
        if (n == ref) return id;
      Throw(path + ": the controller \"" + name + "\" has no page \"" + ref + "\"");
    }
  };

  // For keys that must be present. Returns a reference into the source, so it stays valid as long
  // as the source does.
  static const json& Field(const json& j, const char* key, const std::string& path) {
    if (!j.contains(key)) Throw(path + ": \"" + key + "\" is missing");
    return j[key];
  }
  static void NeedObject(const json& j, const std::string& path) {
    if (!j.is_object()) Throw(path + ": must be an object");
  }
  static const json& List(const json& j, const char* key, const std::string& path) {
    // Static because a reference to it is returned: a local array would be gone when the caller
    // starts to loop. A missing list thus reads as an empty one.
    static const json empty = json::array();
    if (!j.contains(key)) return empty;
    if (!j[key].is_array()) Throw(path + "." + key + ": must be a list");
    return j[key];
  }
  // A number, or a value with a path-precise message.
  static float At(const json& j, const char* key, float def, const std::string& path) {
    if (!j.contains(key)) return def;
    if (!j[key].is_number()) Throw(path + "." + key + ": must be a number");
    return j[key].get<float>();
  }
  static bool FlagAt(const json& j, const char* key, bool def, const std::string& path) {
    if (!j.contains(key)) return def;
    if (!j[key].is_boolean()) Throw(path + "." + key + ": must be true or false");
    return j[key];
  }
  static std::string StrAt(const json& j, const char* key, const std::string& def, const std::string& path) {
    if (!j.contains(key)) return def;
    if (!j[key].is_string()) Throw(path + "." + key + ": must be a text");
    return j[key];
  }

  // Sees the controllers collected so far for the current component, so it must be called after
  // Controllers has filled the list.
  const Ctl& FindController(const std::string& name, const std::string& path) {
    for (auto& c : _controllers)
      if (c.name == name) return c;
    Throw(path + ": the component has no controller \"" + name + "\"");
  }
  int ControllerIndex(const std::string& name, const std::string& path) {
    const Ctl& c = FindController(name, path);
    // The position comes from pointer arithmetic inside the vector. This works because
    // FindController returns a reference to the stored element; a copy would break it.
    return static_cast<int>(&c - _controllers.data());
  }

  // Returns the kind of easing and fills the curve when the source gives four numbers. In the
  // other cases the curve is left untouched, and WriteEase does not write it.
  static gui::Easing EaseAt(const json& j, const std::string& path, gui::Easing def, gui::EaseCurve& curve) {
    if (!j.contains("ease")) return def;
    if (j["ease"].is_array()) {
      auto& a = j["ease"];
      if (a.size() != 4 || !std::all_of(a.begin(), a.end(), [](auto& v) { return v.is_number(); }))
        Throw(path + ".ease: a custom curve is [x1, y1, x2, y2]");
      curve = {a[0].get<float>(), a[1].get<float>(), a[2].get<float>(), a[3].get<float>()};
      // x is the progress in time and must stay within 0 to 1 for the curve to have one value at
      // each moment. y may leave that range, which lets a movement overshoot.
      if (curve.x1 < 0 || curve.x1 > 1 || curve.x2 < 0 || curve.x2 > 1)
        Throw(path + ".ease: the curve's x1 and x2 must lie in 0..1");
      return gui::Easing::Custom;
    }
    std::string name = StrAt(j, "ease", "", path);
    bool known = false;
    auto e = gui::Ease::FromName(name, &known);
    // The custom kind cannot be chosen by name, because it would have no control points.
    if (!known || e == gui::Easing::Custom) Throw(path + ".ease: unknown ease \"" + name + "\"");
    return e;
  }
  // The four control values follow for a custom curve alone, so the length varies and a reader
  // must look at the first byte before going on.
  static void WriteEase(ByteBuffer& b, gui::Easing e, const gui::EaseCurve& curve) {
    b.WriteByte(static_cast<uint8_t>(e));
    if (e == gui::Easing::Custom) {
      b.WriteFloat(curve.x1);
      b.WriteFloat(curve.y1);
      b.WriteFloat(curve.x2);
      b.WriteFloat(curve.y2);
    }
  }

  // Writes the controllers and, as a side effect, appends them to _controllers in the same order.
  // Gears store a position in that list, so the order written here and the order of the list must
  // stay the same.
  ByteBuffer Controllers(const json& c, const std::string& base) {
    ByteBuffer b;
    const json& list = List(c, "controllers", base);
    b.WriteUshort(static_cast<uint16_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      std::string path = base + ".controllers[" + std::to_string(i) + "]";
      const json& j = list[i];
      NeedObject(j, path);
      Ctl ctl;
      ctl.name = StrAt(j, "name", "", path);
      if (ctl.name.empty()) Throw(path + ".name: a controller needs a name");
      for (auto& other : _controllers)
        if (other.name == ctl.name) Throw(path + ".name: two controllers are named \"" + ctl.name + "\"");
      const json& pages = List(j, "pages", path);
      if (pages.empty()) Throw(path + ".pages: a controller needs at least one page");
      for (size_t k = 0; k < pages.size(); ++k) {
        std::string pp = path + ".pages[" + std::to_string(k) + "]";
        // A page's id defaults to its position. For ["up", {"name": "down"}, {"id": "x"}] the ids
        // are "0", "1" and "x", and the last page has an empty name.
        std::string id = std::to_string(k), name;
        if (pages[k].is_string()) name = pages[k];
        else {
          NeedObject(pages[k], pp);
          name = StrAt(pages[k], "name", "", pp);
          id = StrAt(pages[k], "id", id, pp);
        }
        // Catches given ids that collide with generated ones too: a first page with the id "1"
        // followed by a plain second page is an error. Names may repeat; PageId then finds the
        // first.
        for (auto& [oid, on] : ctl.pages)
          if (oid == id) Throw(pp + ": two pages have the id \"" + id + "\"");
        ctl.pages.emplace_back(id, name);
      }
      int selected = 0;
      if (j.contains("selected")) {
        if (j["selected"].is_number_integer()) selected = j["selected"];
        else if (j["selected"].is_string()) {
          // Resolved to an id first and then to a position, so a text follows the same rule, id
          // before name, as everywhere else.
          std::string id = ctl.PageId(j["selected"], path + ".selected");
          for (size_t k = 0; k < ctl.pages.size(); ++k)
            if (ctl.pages[k].first == id) selected = static_cast<int>(k);
        } else Throw(path + ".selected: a page index or name");
        // An index from the source can be negative or too large, so the range is tested before the
        // value is narrowed to 16 bits.
        if (selected < 0 || selected >= static_cast<int>(ctl.pages.size())) Throw(path + ".selected: no such page");
      }
      b.WriteString(ctl.name);
      b.WriteBool(FlagAt(j, "autoRadioGroup", false, path));
      b.WriteUshort(static_cast<uint16_t>(ctl.pages.size()));
      for (auto& [id, name] : ctl.pages) {
        b.WriteString(id);
        b.WriteString(name);
      }
      b.WriteShort(static_cast<int16_t>(selected));
      _controllers.push_back(ctl);
      const json& actions = List(j, "actions", path);
      b.WriteUshort(static_cast<uint16_t>(actions.size()));
      for (size_t k = 0; k < actions.size(); ++k) {
        std::string ap = path + ".actions[" + std::to_string(k) + "]";
        const json& a = actions[k];
        NeedObject(a, ap);
        std::string type = StrAt(a, "type", "", ap);
        if (type != "playTransition" && type != "changePage")
          Throw(ap + ".type: \"playTransition\" or \"changePage\", not \"" + type + "\"");
        // Both kinds of action write the same fields afterwards, with empty texts and defaults
        // where a field does not apply, so a reader needs no separate branch.
        b.WriteByte(type == "playTransition" ? 0 : 1);
        // Two lists in a fixed order, first the pages being left, then the pages being entered,
        // each with its count. A missing list is written as 0 entries.
        for (const char* key : {"from", "to"}) {
          const json& refs = List(a, key, ap);
          b.WriteUshort(static_cast<uint16_t>(refs.size()));
          for (size_t r = 0; r < refs.size(); ++r) {
            std::string rp = ap + "." + key + "[" + std::to_string(r) + "]";
            if (!refs[r].is_string()) Throw(rp + ": a page name or id");
            b.WriteString(ctl.PageId(refs[r], rp));
          }
        }
        std::string transition = StrAt(a, "transition", "", ap);
        if (type == "playTransition" && transition.empty()) Throw(ap + ".transition: which transition to play");
        if (type == "playTransition") {
          bool found = false;
          // Looks into the raw source, because the component's transitions are compiled after its
          // controllers and no list of them exists yet.
          for (auto& t : List(c, "transitions", base)) found = found || (t.is_object() && Str(t, "name") == transition);
          if (!found) Throw(ap + ".transition: the component has no transition \"" + transition + "\"");
        }
        b.WriteString(transition);
        b.WriteInt(static_cast<int32_t>(At(a, "times", 1, ap)));
        b.WriteFloat(At(a, "delay", 0, ap));
        b.WriteBool(FlagAt(a, "stopOnExit", false, ap));
        // Object, controller and page go out as the texts of the source; unlike the pages in
        // "from" and "to", they are not turned into ids here.
        b.WriteString(StrAt(a, "object", "", ap));
        std::string controller = StrAt(a, "controller", "", ap);
        if (type == "changePage" && controller.empty()) Throw(ap + ".controller: which controller to change");
        b.WriteString(controller);
        b.WriteString(StrAt(a, "page", "", ap));
      }
    }
    return b;
  }

  // A gear's page value from the source, by kind.
  GearValueOut Value(gui::GearKind type, const json& v, const std::string& path) {
    GearValueOut out;
    // Fills f[0] onward in the order of the keys. A list must have exactly one number for each
    // key; an object may leave keys out and gets their defaults, so {"x": 5} for xy gives (5, 0).
    auto nums = [&](std::initializer_list<const char*> keys, std::vector<float> defs) {
      if (v.is_number() && keys.size() == 1) {
        out.f[0] = v.get<float>();
        return;
      }
      if (v.is_array()) {
        if (v.size() != keys.size()) Throw(path + ": needs " + std::to_string(keys.size()) + " numbers");
        for (size_t i = 0; i < v.size(); ++i) {
          if (!v[i].is_number()) Throw(path + "[" + std::to_string(i) + "]: must be a number");
          out.f[i] = v[i].get<float>();
        }
        return;
      }
      if (!v.is_object()) Throw(path + ": must be a number, a list or an object");
      size_t i = 0;
      for (const char* k : keys) {
        out.f[i] = At(v, k, defs[i], path);
        ++i;
      }
    };
    switch (type) {
      case gui::GearKind::XY: nums({"x", "y"}, {0, 0}); break;
      case gui::GearKind::Size: {
        // A list of two sets just the size and leaves the scale at 1, so [200, 50] is stored as
        // (200, 50, 1, 1). Four numbers or an object can set the scale too.
        if (v.is_array() && v.size() == 2) {
          out.f[0] = v[0].get<float>();
          out.f[1] = v[1].get<float>();
          out.f[2] = out.f[3] = 1;
        } else nums({"width", "height", "scaleX", "scaleY"}, {0, 0, 1, 1});
        break;
      }
      case gui::GearKind::Look:
        if (!v.is_object()) Throw(path + ": must be an object with alpha, rotation, grayed, touchable");
        // Alpha and rotation take the first two numbers, grayed and touchable the two flags. Keys
        // left out mean fully visible, unrotated, not grayed and touchable.
        out.f[0] = At(v, "alpha", 1, path);
        out.f[1] = At(v, "rotation", 0, path);
        out.b1 = FlagAt(v, "grayed", false, path);
        out.b2 = FlagAt(v, "touchable", true, path);
        break;
      case gui::GearKind::Color: {
        if (!v.is_string()) Throw(path + ": must be a colour text like \"#RRGGBB\"");
        // ParseColor reads a key of an object, so the bare value is wrapped in one. The double
        // braces make an object with the single key "c", not a list.
        json wrap = {{"c", v}};
        gui::Color col;
        try {
          col = ParseColor(wrap, "c", gui::Color::White());
        } catch (const Fail& f) {
          // Thrown again with the path in front, because the inner message does not say where in
          // the source the colour stands.
          Throw(path + ": " + f.message);
        }
        out.f[0] = col.r;
        out.f[1] = col.g;
        out.f[2] = col.b;
        out.f[3] = col.a;
        break;
      }
      case gui::GearKind::Text:
      case gui::GearKind::Icon:
        if (!v.is_string()) Throw(path + ": must be a text");
        out.text = v;
        // A bare id or name becomes a full address, as for list items; a full address is stored as
        // given.
        if (type == gui::GearKind::Icon && !out.text.empty() && out.text.rfind("ui://", 0) != 0)
          out.text = "ui://" + _id + Ref(out.text, path).id;
        break;
      case gui::GearKind::Animation:
        if (!v.is_object()) Throw(path + ": must be an object with playing and frame");
        // The flag says whether the clip plays, and the frame goes into the first number. Left
        // out, they mean playing from frame 0.
        out.b1 = FlagAt(v, "playing", true, path);
        out.f[0] = At(v, "frame", 0, path);
        break;
      case gui::GearKind::FontSize:
        if (!v.is_number() || v.get<float>() <= 0) Throw(path + ": must be a font size above 0");
        out.f[0] = v.get<float>();
        break;
      default: break;
    }
    return out;
  }

  // The order of these writes is the stored layout of a gear value: four floats, two flags, one
  // text.
  static void WriteValue(ByteBuffer& b, const GearValueOut& v) {
    for (float f : v.f) b.WriteFloat(f);
    b.WriteBool(v.b1);
    b.WriteBool(v.b2);
    b.WriteString(v.text);
  }

  // Writes a child's gears, by which its properties follow the pages of a controller. Every gear
  // names a controller of the same component, and a child has at most one gear of each kind.
  ByteBuffer Gears(const json& ch, const std::string& base) {
    static const std::vector<std::pair<const char*, gui::GearKind>> kinds = {
        {"display", gui::GearKind::Display}, {"display2", gui::GearKind::Display2}, {"xy", gui::GearKind::XY},
        {"size", gui::GearKind::Size}, {"look", gui::GearKind::Look}, {"color", gui::GearKind::Color},
        {"text", gui::GearKind::Text}, {"icon", gui::GearKind::Icon}, {"animation", gui::GearKind::Animation},
        {"fontSize", gui::GearKind::FontSize}};
    ByteBuffer b;
    const json& list = List(ch, "gears", base);
    if (list.size() > 255) Throw(base + ".gears: at most 255 gears");
    b.WriteByte(static_cast<uint8_t>(list.size()));
    std::vector<gui::GearKind> seen;
    for (size_t i = 0; i < list.size(); ++i) {
      std::string path = base + ".gears[" + std::to_string(i) + "]";
      const json& g = list[i];
      NeedObject(g, path);
      std::string kind = StrAt(g, "type", "", path);
      auto it = std::find_if(kinds.begin(), kinds.end(), [&](auto& k) { return kind == k.first; });
      if (it == kinds.end()) Throw(path + ".type: unknown gear \"" + kind + "\"");
      gui::GearKind type = it->second;
      // Two gears of one kind would both set the same property, so the second is refused.
      if (std::find(seen.begin(), seen.end(), type) != seen.end()) Throw(path + ".type: a second \"" + kind + "\" gear");
      seen.push_back(type);
      std::string controller = StrAt(g, "controller", "", path);
      if (!g.contains("controller")) Throw(path + ".controller: which controller the gear follows");
      // Gears store the controller's position, not its name, so _controllers must already be
      // complete and in the order written.
      int ci = ControllerIndex(controller, path + ".controller");
      const Ctl& ctl = _controllers[static_cast<size_t>(ci)];
      b.WriteByte(static_cast<uint8_t>(type));
      b.WriteShort(static_cast<int16_t>(ci));
      const json* tween = g.contains("tween") ? &g["tween"] : nullptr;
      if (tween && !tween->is_object()) Throw(path + ".tween: must be an object {duration, delay, ease}");
      bool tweens = tween != nullptr;
      // Position, size, look and colour change gradually; for the other kinds a tween is reported
      // as a mistake instead of being ignored.
      if (tweens && !(type == gui::GearKind::XY || type == gui::GearKind::Size || type == gui::GearKind::Look ||
                      type == gui::GearKind::Color))
        Throw(path + ".tween: a \"" + kind + "\" gear does not tween");
      gui::EaseCurve curve;
      // Without a tween the defaults (quad out, 0.3 seconds, no delay) are still written, so the
      // fields stay in place and the flag alone tells whether they count.
      gui::Easing ease = tweens ? EaseAt(*tween, path + ".tween", gui::Easing::QuadOut, curve) : gui::Easing::QuadOut;
      float duration = tweens ? At(*tween, "duration", 0.3f, path + ".tween") : 0.3f;
      if (duration < 0) Throw(path + ".tween.duration: must not be negative");
      b.WriteBool(tweens);
      b.WriteFloat(duration);
      b.WriteFloat(tweens ? At(*tween, "delay", 0, path + ".tween") : 0);
      WriteEase(b, ease, curve);
      bool display = type == gui::GearKind::Display || type == gui::GearKind::Display2;
      if (display) {
        // For the display kinds "pages" is a required list of the pages concerned. An empty list
        // is allowed; a missing one is an error.
        const json& pages = Field(g, "pages", path);
        if (!pages.is_array()) Throw(path + ".pages: must be a list of page names or ids");
        b.WriteUshort(static_cast<uint16_t>(pages.size()));
        for (size_t k = 0; k < pages.size(); ++k) {
          std::string pp = path + ".pages[" + std::to_string(k) + "]";
          if (!pages[k].is_string()) Throw(pp + ": a page name or id");
          b.WriteString(ctl.PageId(pages[k], pp));
        }
        std::string cond = StrAt(g, "condition", "and", path);
        if (cond != "and" && cond != "or") Throw(path + ".condition: \"and\" or \"or\"");
        if (g.contains("condition") && type != gui::GearKind::Display2)
          Throw(path + ".condition: only a display2 gear has a condition");
        b.WriteByte(cond == "or" ? 1 : 0);
        // The display branch ends with no default value and no page values. The other branch
        // writes an empty page list and a 0 condition instead, so both follow one layout: pages,
        // condition, default, values.
        b.WriteBool(false);
        b.WriteUshort(0);
        continue;
      }
      if (g.contains("pages") && !g["pages"].is_object())
        Throw(path + ".pages: must map page names or ids to values");
      b.WriteUshort(0);
      b.WriteByte(0);
      // The flag says whether a value follows. A default is optional, and pages without an entry
      // of their own are not checked for.
      if (g.contains("default")) {
        b.WriteBool(true);
        WriteValue(b, Value(type, g["default"], path + ".default"));
      } else {
        b.WriteBool(false);
      }
      const json& values = g.contains("pages") ? g["pages"] : json::object();
      b.WriteUshort(static_cast<uint16_t>(values.size()));
      // Keys are visited in sorted order, so the page "10" comes before "2". Each key may be an id
      // or a name and is stored as the page's id.
      for (auto& [page, v] : values.items()) {
        std::string pp = path + ".pages." + page;
        b.WriteString(ctl.PageId(page, pp));
        WriteValue(b, Value(type, v, pp));
      }
    }
    return b;
  }


  // Writes a component's transitions. Items from "items" and those made from "keyframes" go into
  // one list per transition and share one layout.
  ByteBuffer Transitions(const json& c, const std::string& base, const std::vector<const json*>& children,
                         const std::map<std::string, int>& childIndex) {
    using A = gui::TransitionAction;
    static const std::vector<std::pair<const char*, A>> kinds = {
        {"xy", A::XY}, {"size", A::Size}, {"scale", A::Scale}, {"pivot", A::Pivot}, {"alpha", A::Alpha},
        {"rotation", A::Rotation}, {"color", A::Color}, {"skew", A::Skew}, {"visible", A::Visible},
        {"grayed", A::Grayed}, {"text", A::Text}, {"icon", A::Icon}, {"animation", A::Animation},
        {"sound", A::Sound}, {"transition", A::Transition}, {"controllerPage", A::ControllerPage},
        {"shake", A::Shake}};
    // How many numbers an action animates. 0 marks an action that cannot be tweened and takes its
    // own fields in the switch further down.
    auto sizeOf = [](A a) {
      switch (a) {
        case A::Alpha: case A::Rotation: return 1;
        case A::Color: return 4;
        case A::XY: case A::Size: case A::Scale: case A::Pivot: case A::Skew: return 2;
        default: return 0;
      }
    };
    ByteBuffer b;
    const json& list = List(c, "transitions", base);
    b.WriteUshort(static_cast<uint16_t>(list.size()));
    std::vector<std::string> names;
    for (size_t i = 0; i < list.size(); ++i) {
      std::string path = base + ".transitions[" + std::to_string(i) + "]";
      const json& t = list[i];
      NeedObject(t, path);
      std::string name = StrAt(t, "name", "", path);
      if (name.empty()) Throw(path + ".name: a transition needs a name");
      if (std::find(names.begin(), names.end(), name) != names.end())
        Throw(path + ".name: two transitions are named \"" + name + "\"");
      names.push_back(name);
      b.WriteString(name);
      b.WriteBool(FlagAt(t, "autoPlay", false, path));
      b.WriteInt(static_cast<int32_t>(At(t, "autoPlayTimes", 1, path)));
      b.WriteFloat(At(t, "autoPlayDelay", 0, path));

      struct Out {
        // Collects one item before writing, with defaults for the fields its action does not use.
        // All fields are written for each item, so several actions share a slot: the volume of a
        // sound and the amplitude of a shake both sit in to[0].
        float time = 0;
        int target = -1;
        A action = A::Alpha;
        std::string label;
        bool tween = false;
        float duration = 0;
        gui::Easing ease = gui::Easing::QuadOut;
        gui::EaseCurve curve;
        int repeat = 0;
        bool yoyo = false;
        float from[4] = {0, 0, 0, 0}, to[4] = {0, 0, 0, 0};
        std::string text, page;
        bool flag = false;
        int number = 0;
      };
      std::vector<Out> items;
      // Gives the child's index, or -1 for the component itself when no target is named. An
      // unknown name is an error and does not fall back to the component.
      auto targetOf = [&](const json& j, const std::string& p) {
        std::string target = StrAt(j, "target", "", p);
        if (target.empty()) return -1;
        auto it = childIndex.find(target);
        if (it == childIndex.end()) Throw(p + ".target: the component has no child \"" + target + "\"");
        return it->second;
      };
      // Reads as many numbers as the action needs into out, which must have room for four. An
      // action with one number takes 0.5 as well as [0.5]; a colour is a text and fills all four.
      auto numbers = [&](const json& v, A a, float* out, const std::string& p) {
        int n = sizeOf(a);
        if (a == A::Color) {
          if (!v.is_string()) Throw(p + ": must be a colour text like \"#RRGGBB\"");
          json wrap = {{"c", v}};
          gui::Color col;
          try {
            col = ParseColor(wrap, "c", gui::Color::White());
          } catch (const Fail& f) {
            Throw(p + ": " + f.message);
          }
          out[0] = col.r; out[1] = col.g; out[2] = col.b; out[3] = col.a;
          return;
        }
        if (n == 1 && v.is_number()) {
          out[0] = v.get<float>();
          return;
        }
        if (!v.is_array() || static_cast<int>(v.size()) != n)
          Throw(p + ": needs " + std::to_string(n) + (n == 1 ? " number" : " numbers"));
        for (int k = 0; k < n; ++k) {
          if (!v[static_cast<size_t>(k)].is_number()) Throw(p + "[" + std::to_string(k) + "]: must be a number");
          out[k] = v[static_cast<size_t>(k)].get<float>();
        }
      };
      const json& src = List(t, "items", path);
      for (size_t k = 0; k < src.size(); ++k) {
        std::string ip = path + ".items[" + std::to_string(k) + "]";
        const json& j = src[k];
        NeedObject(j, ip);
        Out o;
        o.time = At(j, "time", 0, ip);
        if (o.time < 0) Throw(ip + ".time: must not be negative");
        o.target = targetOf(j, ip);
        std::string kind = StrAt(j, "type", "", ip);
        auto it = std::find_if(kinds.begin(), kinds.end(), [&](auto& x) { return kind == x.first; });
        if (it == kinds.end()) Throw(ip + ".type: unknown item \"" + kind + "\"");
        o.action = it->second;
        o.label = StrAt(j, "label", "", ip);
        if (sizeOf(o.action) > 0) {
          bool hasFrom = j.contains("from"), hasTo = j.contains("to"), hasValue = j.contains("value");
          // One of the two alone is a mistake. When both are present the item is a tween, and a
          // "value" beside them is not looked at.
          if (hasFrom != hasTo) Throw(ip + ": a tween needs both \"from\" and \"to\"");
          if (hasFrom) {
            o.tween = true;
            numbers(j["from"], o.action, o.from, ip + ".from");
            numbers(j["to"], o.action, o.to, ip + ".to");
            o.duration = At(j, "duration", 0.3f, ip);
            if (o.duration < 0) Throw(ip + ".duration: must not be negative");
            o.ease = EaseAt(j, ip, gui::Easing::QuadOut, o.curve);
            o.repeat = static_cast<int>(At(j, "repeat", 0, ip));
            if (o.repeat < 0) Throw(ip + ".repeat: must not be negative");
            o.yoyo = FlagAt(j, "yoyo", false, ip);
          } else if (hasValue) {
            // An instant keeps its value in "to" and leaves "from" at zero and tween at false:
            // alpha with "value": 0.5 is stored as to[0] = 0.5.
            numbers(j["value"], o.action, o.to, ip + ".value");
          } else {
            Throw(ip + ": needs \"from\" and \"to\" (a tween) or \"value\" (an instant)");
          }
        } else {
          switch (o.action) {
            case A::Visible:
            case A::Grayed: o.flag = FlagAt(j, "value", true, ip); break;
            case A::Text: o.text = StrAt(j, "value", "", ip); break;
            case A::Icon:
              o.text = StrAt(j, "value", "", ip);
              // Resolved at compile time, so an unknown icon name is reported here with its path.
              if (!o.text.empty() && o.text.rfind("ui://", 0) != 0) o.text = "ui://" + _id + Ref(o.text, ip + ".value").id;
              break;
            case A::Animation:
              o.flag = FlagAt(j, "playing", true, ip);
              o.number = static_cast<int>(At(j, "frame", 0, ip));
              break;
            case A::Sound:
              o.text = StrAt(j, "sound", "", ip);
              if (o.text.empty()) Throw(ip + ".sound: which sound to play");
              o.to[0] = At(j, "volume", 1, ip);
              break;
            case A::Transition:
              o.text = StrAt(j, "transition", "", ip);
              if (o.text.empty()) Throw(ip + ".transition: which transition to play");
              // Tested for the component's own transitions; with a target child the name belongs
              // to that child, where an equal name is another transition.
              if (o.target < 0 && o.text == name) Throw(ip + ".transition: a transition cannot play itself");
              o.number = static_cast<int>(At(j, "times", 1, ip));
              break;
            case A::ControllerPage: {
              o.text = StrAt(j, "controller", "", ip);
              o.page = StrAt(j, "page", "", ip);
              if (o.text.empty() || o.page.empty()) Throw(ip + ": needs a \"controller\" and a \"page\"");
              // The page is turned into an id for the component's own controllers alone. Those of
              // a target child are not in _controllers, so their page stays as written.
              if (o.target < 0) o.page = FindController(o.text, ip + ".controller").PageId(o.page, ip + ".page");
              break;
            }
            case A::Shake:
              o.duration = At(j, "duration", 0.3f, ip);
              o.to[0] = At(j, "amplitude", 3, ip);
              // Stricter than for a tween, where a duration of 0 is allowed.
              if (o.duration <= 0) Throw(ip + ".duration: a shake needs a duration above 0");
              break;
            default: break;
          }
        }
        items.push_back(o);
      }
      // Keyframes: each property moves linearly between the keyframes that set it.
      const json& frames = List(t, "keyframes", path);
      struct Key {
        float time;
        const json* frame;
      };
      // Keyframes are grouped by child index, -1 included, because each target has its own
      // timeline. The map's order also fixes the order of the items produced: the component first,
      // then the children in list order.
      std::map<int, std::vector<Key>> byTarget;
      for (size_t k = 0; k < frames.size(); ++k) {
        std::string fp = path + ".keyframes[" + std::to_string(k) + "]";
        NeedObject(frames[k], fp);
        byTarget[targetOf(frames[k], fp)].push_back({At(frames[k], "time", 0, fp), &frames[k]});
      }
      for (auto& [target, keys] : byTarget) {
        // Keyframes may stand in any order in the source. The stable sort keeps source order at
        // equal times, so the later one has the last word.
        std::stable_sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
        const json* child = target >= 0 ? children[static_cast<size_t>(target)] : nullptr;
        // A starting value for a property that the first keyframe sets just in part: the child's
        // own setting in the source, or the given default.
        auto base2 = [&](const char* key, float def) { return child ? Num(*child, key, def) : def; };
        struct Prop {
          A action;
          const char* a;
          const char* b;
          float da, db;
        };
        // The properties a keyframe can set. Position and scale come in pairs that move together;
        // alpha has no second part.
        const Prop props[] = {{A::XY, "x", "y", base2("x", 0), base2("y", 0)},
                              {A::Alpha, "alpha", nullptr, 1, 0},
                              {A::Scale, "scaleX", "scaleY", base2("scaleX", 1), base2("scaleY", 1)}};
        for (auto& p : props) {
          std::vector<std::pair<float, std::array<float, 2>>> points;
          for (auto& k : keys) {
            bool hasA = k.frame->contains(p.a), hasB = p.b && k.frame->contains(p.b);
            // A keyframe without this property is passed over, so it neither stops nor splits the
            // movement between its neighbours.
            if (!hasA && !hasB) continue;
            // The half of a pair that a keyframe leaves out keeps its last value. For a child at y
            // = 20, the frames {"x": 0} and {"x": 100, "y": 50} give the points (0, 20) and (100,
            // 50).
            float prevA = points.empty() ? p.da : points.back().second[0];
            float prevB = points.empty() ? p.db : points.back().second[1];
            points.push_back({k.time, {Num(*k.frame, p.a, prevA), p.b ? Num(*k.frame, p.b, prevB) : 0}});
          }
          // A single point has nothing to move to and becomes an instant at its time.
          if (points.size() == 1) {
            Out o;
            o.time = points[0].first;
            o.target = target;
            o.action = p.action;
            o.to[0] = points[0].second[0];
            o.to[1] = points[0].second[1];
            items.push_back(o);
          }
          // Each pair of neighbours becomes one linear tween, so n points give n - 1 items. Points
          // at times 0, 1 and 3 give tweens of 1 and 2 seconds.
          for (size_t k = 0; k + 1 < points.size(); ++k) {
            Out o;
            o.time = points[k].first;
            o.target = target;
            o.action = p.action;
            o.tween = true;
            // Not negative, because the keys are sorted; two keyframes at the same time give a
            // duration of 0.
            o.duration = points[k + 1].first - points[k].first;
            o.ease = gui::Easing::Linear;
            o.from[0] = points[k].second[0];
            o.from[1] = points[k].second[1];
            o.to[0] = points[k + 1].second[0];
            o.to[1] = points[k + 1].second[1];
            items.push_back(o);
          }
        }
      }
      // Written after both sources have been gathered, so the count covers the generated items
      // too.
      b.WriteUshort(static_cast<uint16_t>(items.size()));
      for (auto& o : items) {
        b.WriteFloat(o.time);
        b.WriteShort(static_cast<int16_t>(o.target));
        b.WriteByte(static_cast<uint8_t>(o.action));
        b.WriteString(o.label);
        b.WriteBool(o.tween);
        b.WriteFloat(o.duration);
        // The one part of an item, besides the texts, whose length varies: four more floats follow
        // for a custom curve.
        WriteEase(b, o.ease, o.curve);
        b.WriteInt(o.repeat);
        b.WriteBool(o.yoyo);
        for (float f : o.from) b.WriteFloat(f);
        for (float f : o.to) b.WriteFloat(f);
        b.WriteString(o.text);
        b.WriteString(o.page);
        b.WriteBool(o.flag);
        b.WriteInt(o.number);
      }
    }
    return b;
  }

#include "pack_ui_widgets.inc"

  // The current component's controllers, in the order written; replaced for each component.
  std::vector<Ctl> _controllers;
  // Where the child being written stands in the source, for messages.
  std::string _childPath;
  // The children of the component being written, owned by ComponentData.
  const std::vector<const json*>* _siblings = nullptr;
  const json& _src;
  std::filesystem::path _base;
  std::string _id, _name;
  std::vector<Item> _items;
  // Index into _items by id and by name. Both are filled in AddItem and must change together.
  std::map<std::string, size_t> _byId, _byName;
  std::vector<std::shared_ptr<gui::Bitmap>> _atlases;
  struct SpritePlace {
    // Both are positions, in _items and in _atlases; x and y are the picture's top left corner in
    // the atlas.
    size_t item, atlas;
    int x, y;
  };
  std::vector<SpritePlace> _sprites;
  std::vector<FontOut> _fonts;
  std::vector<std::pair<std::string, std::string>> _emoji;  // code, image item id
};

// Writes one file through the atomic writer and turns its reason into a message that names the
// path. The error text is left alone on success.
bool WriteAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::string why;
  if (eng::WriteFileAtomic(path.string(), bytes.data(), bytes.size(), {}, why)) return true;
  error = "cannot write " + path.string() + ": " + why;
  return false;
}

}  // namespace

bool CompileUiPackage(const std::string& sourceText, const std::filesystem::path& baseDir, CompiledPackage& out,
                      std::string& error) {
  // Parsing without exceptions: bad JSON gives a discarded value, which is reported in plain words
  // instead of with the parser's message.
  json src = json::parse(sourceText, nullptr, false);
  if (src.is_discarded()) {
    error = "the source is not valid JSON";
    return false;
  }
  try {
    Compiler c(src, baseDir);
    // The result is assigned after Run has finished, so on failure the caller's package keeps its
    // previous content.
    out = c.Run();
    return true;
  } catch (const Fail& f) {
    error = f.message;
  } catch (const json::exception& e) {
    error = e.what();
  }
  return false;
}

// Chooses the form by the extension of the output path: .qvx, in lower case, gives one archive,
// anything else loose files. Expects a package from a successful CompileUiPackage.
bool WriteUiPackage(const CompiledPackage& pkg, const std::filesystem::path& out, std::string& error) {
  std::error_code ec;
  // A failure here is not reported on its own; the write that follows fails and gives the reason.
  // A bare file name has no parent, and the step is skipped.
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  if (out.extension() == ".qvx") {
    std::vector<eng::Archive::Input> inputs;
    // The description flag is tested before the font flag, and a file with neither is a texture.
    // The entries keep the package's order, description first.
    for (auto& f : pkg.files)
      inputs.push_back({f.name,
                        f.isDescription ? eng::ArchiveAssetKind::UiPackage
                        : f.isFont      ? eng::ArchiveAssetKind::Text
                                        : eng::ArchiveAssetKind::Texture,
                        f.bytes});
    // All files go into one image in memory and are written at once, so the archive is replaced as
    // a whole.
    return WriteAtomically(out, eng::Archive::Write(inputs), error);
  }
  // Built-in files: OUT names the description; the atlases go beside it.
  auto folder = out.parent_path();
  for (auto& f : pkg.files) {
    // The description takes the name the user gave, while atlases and fonts keep the names stored
    // inside it; renaming those files by hand would break the link. The loop stops at the first
    // failure, and files written before it stay.
    auto path = f.isDescription ? out : folder / f.name;
    if (!WriteAtomically(path, f.bytes, error)) return false;
  }
  return true;
}

}  // namespace pack
