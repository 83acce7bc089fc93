#include "platform/toolkit/renderer.h"

#include <SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/engine/log.h"
#include "platform/engine/window.h"
#include "platform/toolkit/color_filter.h"
#include "platform/toolkit/display_object.h"

namespace gui {

Vec2 Affine::Unapply(Vec2 p) const {
  if (axisAligned()) return {(p.x - tx) / (a != 0 ? a : 1), (p.y - ty) / (d != 0 ? d : 1)};
  const float det = a * d - b * c;
  if (det == 0) return {std::nanf(""), std::nanf("")};
  const float x = p.x - tx, y = p.y - ty;
  return {(d * x - c * y) / det, (a * y - b * x) / det};
}

Rect Affine::Bounds(Rect r) const {
  if (axisAligned()) {
    float x0 = tx + r.x * a, y0 = ty + r.y * d, w = r.width * a, h = r.height * d;
    if (w < 0) x0 += w, w = -w;
    if (h < 0) y0 += h, h = -h;
    return {x0, y0, w, h};
  }
  const Vec2 p[4] = {Apply({r.x, r.y}), Apply({r.xMax(), r.y}), Apply({r.xMax(), r.yMax()}),
                     Apply({r.x, r.yMax()})};
  float x0 = p[0].x, y0 = p[0].y, x1 = p[0].x, y1 = p[0].y;
  for (const Vec2& q : p) {
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

struct CachedTexture {
  SDL_Texture* texture = nullptr;
  std::weak_ptr<Bitmap> owner;  // the upload goes when its bitmap goes
  uint32_t version = 0;         // the bitmap's version when uploaded
  int lastUsed = 0;
  // The bitmap released its pixels to this upload (a streaming texture, so they can be read
  // back): it stays for as long as the bitmap lives.
  bool holdsPixels = false;
};

struct RendererState {
  SDL_Renderer* renderer = nullptr;
  SDL_Surface* surface = nullptr;     // the offscreen target (headless)
  SDL_Window* window = nullptr;       // the window the renderer draws into
  // A software renderer keeps its textures in memory as plain pixel rows: a bitmap's own copy
  // of the same pixels would be a second one.
  bool software = false;
  // Uploads by (bitmap, filter version); unused ones go after a while, and every one of a
  // bitmap that no longer exists goes at the next frame.
  std::map<std::pair<const Bitmap*, uint32_t>, CachedTexture> cache;
  int frame = 0;
  bool keepLastFrame = false;
  std::shared_ptr<Bitmap> windowFrame;  // read back from the window when kept
  bool reportedFailure = false;
  // The last drawn frame: its fingerprint and target; `invalid` forces the next frame.
  uint64_t lastFingerprint = 0;
  const void* lastTarget = nullptr;
  bool lastKept = false;
  bool invalid = true;
  int framesDrawn = 0;
};

RendererState& S() {
  static RendererState s;
  return s;
}

void DropCache() {
  for (auto& [k, c] : S().cache)
    if (c.texture) SDL_DestroyTexture(c.texture);
  S().cache.clear();
}

// Reads the pixels a released bitmap handed to its upload. False when there is no such upload.
bool ReadBack(const Bitmap& bmp, std::vector<uint8_t>& out) {
  auto& st = S();
  auto it = st.cache.find({&bmp, 0u});
  if (it == st.cache.end() || !it->second.holdsPixels || it->second.owner.expired()) return false;
  void* data = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(it->second.texture, nullptr, &data, &pitch) != 0) return false;
  const size_t row = static_cast<size_t>(bmp.width) * 4;
  out.resize(row * bmp.height);
  for (int y = 0; y < bmp.height; ++y)
    std::memcpy(out.data() + row * y, static_cast<const uint8_t*>(data) + static_cast<size_t>(pitch) * y, row);
  SDL_UnlockTexture(it->second.texture);
  return true;
}

bool EnsureTarget(int w, int h) {
  auto& s = S();
  SDL_Window* window = eng::Window::sdl();
  if (window) {
    if (s.renderer && s.window == window) return true;
    Renderer::Reset();
    s.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    s.window = window;
  } else {
    if (s.renderer && s.surface && s.surface->w == w && s.surface->h == h) return true;
    Renderer::Reset();
    s.surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (s.surface) s.renderer = SDL_CreateSoftwareRenderer(s.surface);
  }
  if (!s.renderer) {
    if (!s.reportedFailure) eng::Log::Error(std::string("ui: cannot make a renderer: ") + SDL_GetError());
    s.reportedFailure = true;
    return false;
  }
  SDL_RendererInfo info{};
  s.software = !window || (SDL_GetRendererInfo(s.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE));
  SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
  return true;
}

uint8_t Q(float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

class SdlPainter : public Painter {
 public:
  explicit SdlPainter(SDL_Renderer* r) : _r(r) {}

  void FillRect(const DrawState& s, Rect local, Color color) override {
    if (s.filter) {
      uint8_t px[4] = {Q(color.r), Q(color.g), Q(color.b), Q(color.a)};
      s.filter->Apply(px);
      color = {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
    }
    float a = color.a * s.alpha;
    if (a <= 0) return;
    Clip(s);
    if (!s.transform.upright()) {
      // Turned, skewed or mirrored: the rectangle's corners, as two triangles.
      const SDL_Color c{Q(color.r), Q(color.g), Q(color.b), Q(a)};
      Quad(s.transform, local, c, {0, 0}, {0, 0}, {0, 0}, {0, 0});
      SDL_RenderGeometry(_r, nullptr, _quad, 4, kQuadIndices, 6);
      return;
    }
    SDL_SetRenderDrawColor(_r, Q(color.r), Q(color.g), Q(color.b), Q(a));
    SDL_FRect rect = ToScreen(s, local);
    SDL_RenderFillRectF(_r, &rect);
  }

  void DrawTexture(const DrawState& s, Texture* tex, Rect local, Color tint) override {
    Vec2 orig = tex->originalSize();
    if (orig.x <= 0 || orig.y <= 0) return;
    float kx = local.width / orig.x, ky = local.height / orig.y;
    Rect region = tex->region();
    float dw = (tex->rotated() ? region.height : region.width) * kx;
    float dh = (tex->rotated() ? region.width : region.height) * ky;
    Rect dst{local.x + tex->offset().x * kx, local.y + tex->offset().y * ky, dw, dh};
    Blit(s, tex, region, dst, tint, tex->rotated());
  }

  void DrawTexturePart(const DrawState& s, Texture* tex, Rect src, Rect local, Color tint) override {
    Rect region = tex->region();
    Rect part{region.x + src.x, region.y + src.y, src.width, src.height};
    Blit(s, tex, part, local, tint, false);
  }

  void DrawTriangles(const DrawState& s, Texture* tex, const std::vector<TexturedVertex>& vertices,
                     const std::vector<int>& indices) override {
    DrawTriangles(s, tex, vertices.data(), vertices.size(), indices.data(), indices.size());
  }

  void DrawTriangles(const DrawState& s, Texture* tex, const TexturedVertex* vertices, size_t vertexCount,
                     const int* indices, size_t indexCount) {
    if (!tex || vertexCount == 0 || indexCount == 0 || indexCount % 3 != 0) return;
    for (size_t k = 0; k < indexCount; ++k)
      if (indices[k] < 0 || static_cast<size_t>(indices[k]) >= vertexCount) return;
    auto bmp = tex->bitmap();
    if (!bmp || bmp->width == 0 || bmp->height == 0 || s.alpha <= 0) return;
    SDL_Texture* t = Upload(bmp, s.filter);
    if (!t) return;
    Clip(s);
    // The upload is shared with Blit, which leaves its tint on it.
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    Rect region = tex->region();
    const float bw = static_cast<float>(bmp->width), bh = static_cast<float>(bmp->height);
    _vertices.resize(vertexCount);
    const Affine& m = s.transform;
    for (size_t i = 0; i < vertexCount; ++i) {
      const TexturedVertex& v = vertices[i];
      SDL_Vertex& o = _vertices[i];
      o.position = {m.a * v.x + m.c * v.y + m.tx, m.b * v.x + m.d * v.y + m.ty};
      o.color = {Q(v.color.r), Q(v.color.g), Q(v.color.b), Q(v.color.a * s.alpha)};
      o.tex_coord = {(region.x + v.u * region.width) / bw, (region.y + v.v * region.height) / bh};
    }
    SDL_RenderGeometry(_r, t, _vertices.data(), static_cast<int>(_vertices.size()), indices,
                       static_cast<int>(indexCount));
  }

 private:
  static constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

  // An upright transform's rectangle on the screen.
  SDL_FRect ToScreen(const DrawState& s, Rect r) const {
    const Affine& m = s.transform;
    return {m.tx + r.x * m.a, m.ty + r.y * m.d, r.width * m.a, r.height * m.d};
  }

  // `local`'s corners (top-left, top-right, bottom-right, bottom-left) transformed, with their
  // places on a texture.
  void Quad(const Affine& m, Rect local, SDL_Color color, SDL_FPoint tl, SDL_FPoint tr, SDL_FPoint br,
            SDL_FPoint bl) {
    const Vec2 p[4] = {m.Apply({local.x, local.y}), m.Apply({local.xMax(), local.y}),
                       m.Apply({local.xMax(), local.yMax()}), m.Apply({local.x, local.yMax()})};
    const SDL_FPoint uv[4] = {tl, tr, br, bl};
    for (int i = 0; i < 4; ++i) _quad[i] = {{p[i].x, p[i].y}, color, uv[i]};
  }

  void Clip(const DrawState& s) {
    if (!s.clipped) {
      if (_clipped) SDL_RenderSetClipRect(_r, nullptr);
      _clipped = false;
      return;
    }
    SDL_Rect c{static_cast<int>(std::floor(s.clip.x)), static_cast<int>(std::floor(s.clip.y)),
               static_cast<int>(std::ceil(s.clip.width)), static_cast<int>(std::ceil(s.clip.height))};
    if (!_clipped || c.x != _clip.x || c.y != _clip.y || c.w != _clip.w || c.h != _clip.h)
      SDL_RenderSetClipRect(_r, &c);
    _clipped = true;
    _clip = c;
  }

  SDL_Texture* Upload(const std::shared_ptr<Bitmap>& bmp, const ColorFilter* filter) {
    auto& st = S();
    const auto key = std::make_pair(static_cast<const Bitmap*>(bmp.get()), filter ? filter->version() : 0u);
    auto it = st.cache.find(key);
    if (it != st.cache.end()) {
      // A live owner at the key's address is this bitmap.
      if (!it->second.owner.expired() && it->second.version == bmp->version) {
        it->second.lastUsed = st.frame;
        return it->second.texture;
      }
      // Another bitmap at the same address (the old one is gone), or new pixels.
      SDL_DestroyTexture(it->second.texture);
      st.cache.erase(it);
    }
    // What is uploaded: the bitmap's pixels, or for a released bitmap what its upload holds.
    const uint8_t* source = bmp->pixels.data();
    std::vector<uint8_t> readBack;
    if (bmp->released) {
      if (!ReadBack(*bmp, readBack)) return nullptr;
      source = readBack.data();
    } else if (bmp->pixels.size() < static_cast<size_t>(bmp->width) * bmp->height * 4) {
      return nullptr;
    }
    const bool takesPixels = !filter && st.software && bmp->releasable && !bmp->released;
    SDL_Texture* t = SDL_CreateTexture(_r, SDL_PIXELFORMAT_ABGR8888,
                                       takesPixels ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                                       bmp->width, bmp->height);
    if (!t) return nullptr;
    if (filter) {
      std::vector<uint8_t> px(source, source + static_cast<size_t>(bmp->width) * bmp->height * 4);
      for (size_t i = 0; i < px.size(); i += 4) filter->Apply(&px[i]);
      SDL_UpdateTexture(t, nullptr, px.data(), bmp->width * 4);
    } else {
      SDL_UpdateTexture(t, nullptr, source, bmp->width * 4);
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    st.cache[key] = {t, bmp, bmp->version, st.frame, takesPixels};
    if (takesPixels) {
      // The upload is the one copy from now on (the decode buffer goes).
      std::vector<uint8_t>().swap(bmp->pixels);
      bmp->released = true;
    }
    return t;
  }

  void Blit(const DrawState& s, Texture* tex, Rect src, Rect local, Color tint, bool rotated) {
    auto bmp = tex->bitmap();
    if (!bmp || bmp->width == 0 || bmp->height == 0) return;
    float a = tint.a * s.alpha;
    if (a <= 0) return;
    SDL_Texture* t = Upload(bmp, s.filter);
    if (!t) return;
    Clip(s);
    SDL_Rect sr{static_cast<int>(src.x), static_cast<int>(src.y), static_cast<int>(src.width),
                static_cast<int>(src.height)};
    if (!s.transform.upright()) {
      // Turned, skewed or mirrored: a quad of the texture's part over the rectangle's
      // transformed corners, tinted by its vertices' colour (the upload's own tint stays white,
      // as for triangles).
      SDL_SetTextureColorMod(t, 255, 255, 255);
      SDL_SetTextureAlphaMod(t, 255);
      const float bw = static_cast<float>(bmp->width), bh = static_cast<float>(bmp->height);
      const float u0 = sr.x / bw, v0 = sr.y / bh, u1 = (sr.x + sr.w) / bw, v1 = (sr.y + sr.h) / bh;
      const SDL_Color c{Q(tint.r), Q(tint.g), Q(tint.b), Q(a)};
      if (!rotated) {
        Quad(s.transform, local, c, {u0, v0}, {u1, v0}, {u1, v1}, {u0, v1});
      } else {
        // Stored a quarter turn clockwise: the box's top-left corner is the part's top-right.
        Quad(s.transform, local, c, {u1, v0}, {u1, v1}, {u0, v1}, {u0, v0});
      }
      SDL_RenderGeometry(_r, t, _quad, 4, kQuadIndices, 6);
      return;
    }
    SDL_SetTextureColorMod(t, Q(tint.r), Q(tint.g), Q(tint.b));
    SDL_SetTextureAlphaMod(t, Q(a));
    SDL_FRect dr = ToScreen(s, local);
    if (!rotated) {
      SDL_RenderCopyF(_r, t, &sr, &dr);
      return;
    }
    // Stored a quarter turn clockwise: drawn turned back around the box's centre.
    float cx = dr.x + dr.w / 2, cy = dr.y + dr.h / 2;
    SDL_FRect pre{cx - dr.h / 2, cy - dr.w / 2, dr.h, dr.w};
    SDL_RenderCopyExF(_r, t, &sr, &pre, -90, nullptr, SDL_FLIP_NONE);
  }

  SDL_Renderer* _r;
  std::vector<SDL_Vertex> _vertices;
  SDL_Vertex _quad[4]{};
  bool _clipped = false;
  SDL_Rect _clip{};
};

// Records a frame's drawing operations and a fingerprint of what they draw with; Replay draws
// them. The recording is kept and reused from frame to frame (no allocation once warm).
class RecordingPainter : public Painter {
 public:
  void Begin() {
    _ops.clear();
    _vertices.clear();
    _indices.clear();
    _hash = 14695981039346656037ull;
  }
  uint64_t fingerprint() const { return _hash; }

  void FillRect(const DrawState& s, Rect local, Color color) override {
    Add({Kind::Fill, s, nullptr, {}, local, color});
  }
  void DrawTexture(const DrawState& s, Texture* tex, Rect local, Color tint) override {
    Add({Kind::Texture, s, tex, {}, local, tint});
  }
  void DrawTexturePart(const DrawState& s, Texture* tex, Rect src, Rect local, Color tint) override {
    Add({Kind::Part, s, tex, src, local, tint});
  }
  void DrawTriangles(const DrawState& s, Texture* tex, const std::vector<TexturedVertex>& vertices,
                     const std::vector<int>& indices) override {
    Op op{Kind::Triangles, s, tex, {}, {}, {}};
    op.firstVertex = _vertices.size();
    op.vertexCount = vertices.size();
    op.firstIndex = _indices.size();
    op.indexCount = indices.size();
    _vertices.insert(_vertices.end(), vertices.begin(), vertices.end());
    _indices.insert(_indices.end(), indices.begin(), indices.end());
    for (const auto& v : vertices) {
      Mix(v.x), Mix(v.y), Mix(v.u), Mix(v.v);
      MixColor(v.color);
    }
    for (int i : indices) Mix(uint64_t(uint32_t(i)));
    Add(op);
  }

  void Replay(SdlPainter& p) const {
    for (const Op& op : _ops) {
      switch (op.kind) {
        case Kind::Fill: p.FillRect(op.state, op.local, op.color); break;
        case Kind::Texture: p.DrawTexture(op.state, op.tex, op.local, op.color); break;
        case Kind::Part: p.DrawTexturePart(op.state, op.tex, op.src, op.local, op.color); break;
        case Kind::Triangles:
          p.DrawTriangles(op.state, op.tex, _vertices.data() + op.firstVertex, op.vertexCount,
                          _indices.data() + op.firstIndex, op.indexCount);
          break;
      }
    }
  }

 private:
  enum class Kind : uint8_t { Fill, Texture, Part, Triangles };
  struct Op {
    Kind kind;
    DrawState state;
    Texture* tex;
    Rect src, local;
    Color color;
    size_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
  };

  // A word at a time: an odd multiply and a shift-xor, each a one-to-one step, so a frame that
  // differs from the last in one word never comes out the same.
  void Mix(uint64_t v) {
    _hash ^= v;
    _hash *= 0x9E3779B97F4A7C15ull;
    _hash ^= _hash >> 31;
  }
  void Mix(float f) { Mix(uint64_t(std::bit_cast<uint32_t>(f))); }
  void Mix(const void* p) { Mix(uint64_t(reinterpret_cast<uintptr_t>(p))); }
  void MixRect(const Rect& r) { Mix(r.x), Mix(r.y), Mix(r.width), Mix(r.height); }
  void MixColor(const Color& c) { Mix(c.r), Mix(c.g), Mix(c.b), Mix(c.a); }

  void Add(const Op& op) {
    Mix(uint64_t(op.kind));
    const DrawState& s = op.state;
    const Affine& m = s.transform;
    Mix(m.a), Mix(m.b), Mix(m.c), Mix(m.d), Mix(m.tx), Mix(m.ty), Mix(s.alpha);
    Mix(static_cast<const void*>(s.filter));
    Mix(uint64_t(s.filter ? s.filter->version() : 0));
    Mix(uint64_t(s.clipped));
    if (s.clipped) MixRect(s.clip);
    Mix(static_cast<const void*>(op.tex));
    if (op.tex) {
      // The pixels by their version (a new version whenever they change), and the part of them.
      auto bmp = op.tex->bitmap();
      Mix(static_cast<const void*>(bmp.get()));
      Mix(uint64_t(bmp ? bmp->version : 0));
      MixRect(op.tex->region());
      Mix(uint64_t(op.tex->rotated()));
      Mix(op.tex->offset().x), Mix(op.tex->offset().y);
      Mix(op.tex->originalSize().x), Mix(op.tex->originalSize().y);
    }
    MixRect(op.src);
    MixRect(op.local);
    MixColor(op.color);
    _ops.push_back(op);
  }

  std::vector<Op> _ops;
  std::vector<TexturedVertex> _vertices;
  std::vector<int> _indices;
  uint64_t _hash = 0;
};

RecordingPainter& Recording() {
  static RecordingPainter r;
  return r;
}

}  // namespace

void Renderer::Invalidate() { S().invalid = true; }
int Renderer::framesDrawn() { return S().framesDrawn; }

bool Renderer::RenderFrame(Container* stage, float, int screenWidth, int screenHeight) {
  auto& s = S();
  if (!EnsureTarget(std::max(1, screenWidth), std::max(1, screenHeight))) return false;
  DrawState state;
  state.transform = {stage->scaleX(), 0, 0, stage->scaleY(), 0, 0};
  state.alpha = stage->alpha();
  state.filter = stage->filter().get();
  RecordingPainter& recording = Recording();
  recording.Begin();
  if (stage->visible()) stage->Draw(recording, state);
  const void* target = s.window ? static_cast<const void*>(s.window) : static_cast<const void*>(s.surface);
  if (!s.invalid && recording.fingerprint() == s.lastFingerprint && target == s.lastTarget &&
      s.keepLastFrame == s.lastKept)
    return true;  // the target already holds this frame
  s.invalid = false;
  s.lastFingerprint = recording.fingerprint();
  s.lastTarget = target;
  s.lastKept = s.keepLastFrame;
  ++s.framesDrawn;
  ++s.frame;
  if (s.window) {
    // A high-density window has more pixels than its size in screen units.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(s.renderer, &ow, &oh);
    SDL_RenderSetScale(s.renderer, ow > 0 ? static_cast<float>(ow) / screenWidth : 1.0f,
                       oh > 0 ? static_cast<float>(oh) / screenHeight : 1.0f);
  }
  SDL_RenderSetClipRect(s.renderer, nullptr);
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.renderer);
  SdlPainter painter(s.renderer);
  recording.Replay(painter);
  SDL_RenderSetClipRect(s.renderer, nullptr);
  if (s.window && s.keepLastFrame) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(s.renderer, &w, &h);
    auto bmp = Bitmap::Make(w, h);
    if (SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, bmp->pixels.data(), w * 4) == 0)
      s.windowFrame = bmp;
  }
  SDL_RenderPresent(s.renderer);
  // Uploads of bitmaps that are gone go now; others not drawn for a few seconds go, except the
  // ones that hold a bitmap's only pixels.
  for (auto it = s.cache.begin(); it != s.cache.end();) {
    const bool idle = !it->second.holdsPixels && s.frame - it->second.lastUsed > 180;
    if (idle || it->second.owner.expired()) {
      SDL_DestroyTexture(it->second.texture);
      it = s.cache.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

void Renderer::set_keepLastFrame(bool keep) { S().keepLastFrame = keep; }
bool Renderer::keepLastFrame() { return S().keepLastFrame; }

std::shared_ptr<Bitmap> Renderer::LastFrame() {
  auto& s = S();
  if (s.window) return s.windowFrame;
  if (!s.surface || s.frame == 0) return nullptr;
  auto bmp = Bitmap::Make(s.surface->w, s.surface->h);
  SDL_LockSurface(s.surface);
  for (int y = 0; y < s.surface->h; ++y)
    std::memcpy(bmp->at(0, y), static_cast<uint8_t*>(s.surface->pixels) + y * s.surface->pitch,
                static_cast<size_t>(s.surface->w) * 4);
  SDL_UnlockSurface(s.surface);
  // The target is opaque: what the clear left is black, not transparent.
  for (size_t i = 3; i < bmp->pixels.size(); i += 4) bmp->pixels[i] = 255;
  return bmp;
}

bool Renderer::SaveLastFrame(const std::string& path) {
  auto bmp = LastFrame();
  if (!bmp) {
    eng::Log::Error("ui: no frame was drawn, no screenshot written to " + path);
    return false;
  }
  std::string tmp = path + ".tmp";
  if (!stbi_write_png(tmp.c_str(), bmp->width, bmp->height, 4, bmp->pixels.data(), bmp->width * 4)) {
    std::remove(tmp.c_str());
    eng::Log::Error("ui: cannot write the screenshot " + path);
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    eng::Log::Error("ui: cannot write the screenshot " + path + ": " + ec.message());
    return false;
  }
  return true;
}

SDL_Renderer* Renderer::sdl() { return S().renderer; }

int Renderer::uploadCount() { return static_cast<int>(S().cache.size()); }

bool Renderer::RestorePixels(Bitmap& bitmap) {
  if (!bitmap.released) return true;
  std::vector<uint8_t> pixels;
  if (!ReadBack(bitmap, pixels)) return false;
  bitmap.pixels = std::move(pixels);
  bitmap.released = false;
  // The upload stays as an ordinary one (it may go when idle, the bitmap has its pixels).
  auto it = S().cache.find({&bitmap, 0u});
  if (it != S().cache.end()) it->second.holdsPixels = false;
  return true;
}

void Renderer::Reset() {
  auto& s = S();
  // Released bitmaps get their pixels back before the uploads that hold them go, one at a
  // time, so the memory of each upload serves the next one's pixels.
  for (auto it = s.cache.begin(); it != s.cache.end();) {
    if (auto owner = it->second.holdsPixels ? it->second.owner.lock() : nullptr) {
      RestorePixels(*owner);
      SDL_DestroyTexture(it->second.texture);
      it = s.cache.erase(it);
    } else {
      ++it;
    }
  }
  DropCache();
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  s.renderer = nullptr;
  if (s.surface) SDL_FreeSurface(s.surface);
  s.surface = nullptr;
  s.window = nullptr;
  s.software = false;
  s.frame = 0;
  s.windowFrame.reset();
  s.reportedFailure = false;
  s.invalid = true;  // a new target holds nothing yet
}

}  // namespace gui
