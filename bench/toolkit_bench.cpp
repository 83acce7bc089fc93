// One frame of the UI toolkit drawing 2,000 objects offscreen (1,000 texts, 1,000 images of
// one atlas-like texture) at 1136 x 640, against SDL drawing the same quads and the same text
// textures directly with the same software renderer (the limit: no display list, no state).
#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "platform/toolkit/renderer.h"
#include "bench_ratio.h"
#include "platform/engine/engine.h"
#include "platform/toolkit/toolkit.h"

namespace {

constexpr int kTexts = 1000, kImages = 1000, kW = 1136, kH = 640;

// The number makes each label distinct, so the direct peer builds 1,000 different text textures
// rather than one repeated.
std::string Label(int i) { return "Item " + std::to_string(i) + " 正在检查"; }
// Multiplying and wrapping scatters the objects the same way on every run, so both benchmarks draw
// at the same places. X stays within 0 to 1015: i = 11 gives 1067 % 1016 = 51.
float X(int i) { return static_cast<float>((i * 97) % (kW - 120)); }
float Y(int i) { return static_cast<float>((i * 53) % (kH - 30)); }

// Opaque 32 x 32 gradient, used by both benchmarks. Red grows by 8 per column and green by 8 per
// row, ending at 31 * 8 = 248, which still fits a byte.
std::shared_ptr<gui::Bitmap> Picture() {
  auto b = gui::Bitmap::Make(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = b->at(x, y);
      p[0] = static_cast<uint8_t>(x * 8);
      p[1] = static_cast<uint8_t>(y * 8);
      p[2] = 160;
      p[3] = 255;
    }
  return b;
}

void BM_ToolkitFrame(benchmark::State& state) {
  // Set before the engine starts, because SDL reads the driver name when its video part is
  // initialised.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  eng::Engine::Start({});
  auto* root = gui::Stage::Inst();
  root->SetOffscreenSize(kW, kH);
  root->SetContentScale(kW, kH);
  auto tex = std::make_shared<gui::Texture>(Picture());
  gui::TextFormat fmt;
  fmt.size = 16;
  fmt.color = gui::Color::White();
  for (int i = 0; i < kImages; ++i) {
    auto img = gui::New<gui::Image>();
    img->set_texture(tex);
    img->SetSize(32, 32);
    // The shifted indices must match the peer's image loop: image 0 lands at X(7) = 679, Y(3) =
    // 159 in both.
    img->SetPosition(X(i + 7), Y(i + 3));
    root->AddChild(img);
  }
  for (int i = 0; i < kTexts; ++i) {
    auto t = gui::New<gui::Text>();
    t->set_textFormat(fmt);
    t->set_text(Label(i));
    t->SetPosition(X(i), Y(i));
    root->AddChild(t);
  }
  root->Render();  // texts rendered and uploaded once, as in the peer's set-up
  // Drawn every time: the row measures drawing (an unchanged frame is not drawn again).
  for (auto _ : state) {
    gui::Renderer::Invalidate();
    root->Render();
  }
  state.SetItemsProcessed(state.iterations());
  eng::Engine::Shutdown();
}

void BM_SdlDirectFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_Init(SDL_INIT_VIDEO);
  TTF_Init();
  // On a little-endian machine ABGR8888 lies in memory as R, G, B, A, the byte order Picture
  // writes.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ABGR8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  auto pic = Picture();
  SDL_Texture* img = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 32, 32);
  SDL_UpdateTexture(img, nullptr, pic->pixels.data(), 32 * 4);
  SDL_SetTextureBlendMode(img, SDL_BLENDMODE_BLEND);
  // Size 16 matches the toolkit texts' format; a different size would change the text quads and
  // spoil the comparison.
  TTF_Font* font = TTF_OpenFontIndex(gui::Settings::defaultFontPath.c_str(), 16, 0);
  std::vector<std::pair<SDL_Texture*, SDL_FRect>> texts;
  for (int i = 0; i < kTexts; ++i) {
    // Text is rasterised here, outside the measured loop, which then only copies finished
    // textures.
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, Label(i).c_str(), SDL_Color{255, 255, 255, 255});
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    // Width and height are taken before the surface is freed, and keep the copy unscaled.
    texts.push_back({t, SDL_FRect{X(i) + 2, Y(i) + 2, static_cast<float>(s->w), static_cast<float>(s->h)}});
    SDL_FreeSurface(s);
  }
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (int i = 0; i < kImages; ++i) {
      SDL_FRect d{X(i + 7), Y(i + 3), 32, 32};
      SDL_RenderCopyF(r, img, nullptr, &d);
    }
    for (auto& [t, d] : texts) SDL_RenderCopyF(r, t, nullptr, &d);
    SDL_RenderPresent(r);
  }
  // One item is a whole frame of 2,000 objects, as in the toolkit's row.
  state.SetItemsProcessed(state.iterations());
  // Textures go before their renderer, since destroying it frees them too, and the target surface
  // goes after the renderer that draws into it.
  for (auto& [t, d] : texts) SDL_DestroyTexture(t);
  SDL_DestroyTexture(img);
  TTF_CloseFont(font);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
  TTF_Quit();
  SDL_Quit();
}

}  // namespace

BENCHMARK(BM_ToolkitFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlDirectFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The pair is ours first, then the peer, by registered name; neither uses real time, so the
  // names carry no suffix.
  return bench::RunWithRatios(argc, argv, {{"BM_ToolkitFrame", "BM_SdlDirectFrame"}});
}
