// The typed asset holders, DeflateUtils and the engine handles they carry.
#include <stdexcept>

#include "binding/binding.h"
#include "binding/resources_payload.h"
#include "platform/engine/archive.h"
#include "platform/engine/texture.h"
#include "platform/skeleton/skeleton.h"
#include "platform/toolkit/texture.h"
#include "resources/asset_holders.h"
#include "resources/deflate_utils.h"

namespace Zarvo {

ZARVO_BINDING_NAMED(eng::Texture, "eng.Texture") {
  t.Base<eng::Asset>();
  t.ReadOnly("width", &eng::Texture::width);
  t.ReadOnly("height", &eng::Texture::height);
}
ZARVO_BINDING_NAMED(skel::Rig, "skel.Rig") {
  // What a script may ask a skeleton before it plays it (empty once the data is destroyed).
  t.ReadOnly("name", [](skel::Rig& d) { return d.name(); });
  t.ReadOnly("animationNames", [](skel::Rig& d) {
    std::vector<std::string> names;
    for (auto& a : d.animations()) names.push_back(a->name);
    return names;
  });
}

ZARVO_BINDING(ImageAsset) {
  t.DisposedWhen([](ImageAsset& a) { return a.disposed(); });
  t.Constructor([](std::shared_ptr<eng::Texture> tex) { return std::make_shared<ImageAsset>(std::move(tex)); })
      .Params({"tex"});
  t.Constructor([](std::shared_ptr<eng::Archive> ab) { return std::make_shared<ImageAsset>(std::move(ab)); })
      .Params({"ab"});
  t.Method("Dispose", &ImageAsset::Dispose);
  t.ReadOnly("Tex", &ImageAsset::Tex);
  t.ReadOnly("NTex", &ImageAsset::NTex);
  t.Field("ab", &ImageAsset::ab);
  t.Field("spriteTex", &ImageAsset::spriteTex);
}

ZARVO_BINDING(AtlasAsset) {
  t.DisposedWhen([](AtlasAsset& a) { return a.disposed(); });
  t.Constructor<>();
  t.Constructor([](std::shared_ptr<eng::Archive> ab) { return std::make_shared<AtlasAsset>(std::move(ab)); })
      .Params({"ab"});
  t.Method("Dispose", &AtlasAsset::Dispose);
  t.Field("ab", &AtlasAsset::ab);
  t.Field("data", &AtlasAsset::data);
  t.Field("tex", &AtlasAsset::tex);
}

ZARVO_BINDING(SkAsset) {
  t.DisposedWhen([](SkAsset& a) { return a.disposed(); });
  t.Constructor([](std::shared_ptr<eng::Archive> ab) { return std::make_shared<SkAsset>(std::move(ab)); })
      .Params({"ab"});
  t.Method("Dispose", &SkAsset::Dispose);
  t.Field("ab", &SkAsset::ab);
  t.Field("data", &SkAsset::data);
}

ZARVO_BINDING(BufferAsset) {
  t.DisposedWhen([](BufferAsset& a) { return a.disposed(); });
  // The scripts' byte array is an ArrayBuffer; the holder keeps its own copy of the bytes.
  t.Constructor([](jsb::ByteBufferPtr bytes) {
    return std::make_shared<BufferAsset>(bytes ? bytes->ToVector() : std::vector<uint8_t>{});
  }).Params({"bytes"});
  t.Method("Dispose", &BufferAsset::Dispose);
  t.ReadOnly("arrayBuffer", &BufferAsset::arrayBuffer);
  t.Property("bytes", [](BufferAsset& a) { return jsb::ByteBuffer::Copy(a.bytes.data(), a.bytes.size()); },
             [](BufferAsset& a, jsb::ByteBufferPtr b) { a.bytes = b ? b->ToVector() : std::vector<uint8_t>{}; });
}

ZARVO_BINDING(DeflateUtils) {
  t.Constructor<>();
  t.StaticMethod("DecompressBytes", [](jsb::ByteBufferPtr data, int offset) {
    if (!data) throw jsb::ScriptException("DecompressBytes needs an ArrayBuffer");
    try {
      return DeflateUtils::DecompressBytes(data, offset);
    } catch (const std::runtime_error& e) {
      // Bad or bounded input is the script's to handle: its own words, no host stack.
      throw jsb::ScriptException(e.what());
    }
  }, jsb::Defaults(2)).Params({"data", "offset"});
}

}  // namespace Zarvo
