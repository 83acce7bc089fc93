// A frame of a 10,000-row virtual list scrolling (rows come into view and are rendered as they
// do) against a frame of a 20-row plain list of the same look (the limit: what the view shows,
// made once); and 100 KB of hostile UBB and HTML parsed, against one scan over the same bytes.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/renderer.h"
#include "bench_ratio.h"
#include "pack_ui_compiler.h"
#include "platform/engine/engine.h"
#include "platform/toolkit/markup.h"
#include "platform/toolkit/toolkit.h"

namespace {

constexpr int kW = 1136, kH = 640;

const char* kSource = R"({
  "id": "bnch0001", "name": "bench",
  "components": [
    {"id": "row01", "name": "Row", "extension": "button", "width": 400, "height": 30,
     "children": [
       {"type": "graph", "name": "face", "width": 400, "height": 30, "fill": "#223344"},
       {"type": "text", "name": "title", "x": 6, "y": 4, "fontSize": 16, "color": "#FFFFFF"}
     ]}
  ]
})";

bool Start() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  eng::Engine::Start({});
  auto* root = gui::Stage::Inst();
  root->SetOffscreenSize(kW, kH);
  root->SetContentScale(kW, kH);
  pack::CompiledPackage pkg;
  std::string error;
  if (!pack::CompileUiPackage(kSource, std::filesystem::temp_directory_path(), pkg, error)) return false;
  // The description from memory; the package has no pictures.
  for (auto& f : pkg.files)
    if (f.isDescription)
      return gui::Package::AddPackage(gui::ByteBuffer(f.bytes), [](const std::string&) {
               return std::optional<std::vector<uint8_t>>();
             }) != nullptr;
  return false;
}

std::shared_ptr<gui::List> List() {
  auto list = gui::New<gui::List>();
  list->defaultItem = "ui://bnch0001row01";
  list->SetSize(400, 600);
  list->SetPosition(100, 20);
  gui::Stage::Inst()->AddChild(list);
  list->renderItem = [](int i, gui::Object* item) {
    static_cast<gui::Button*>(item)->set_title("Mission " + std::to_string(i));
  };
  return list;
}

void BM_VirtualListFrame(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("package");
    return;
  }
  auto list = List();
  list->MakeVirtual();
  list->set_itemCount(10000);
  gui::Stage::Inst()->Render();
  float pos = 0;
  for (auto _ : state) {
    pos += 7;  // a steady scroll: a new row every few frames
    if (pos > 10000 * 30 - 600) pos = 0;
    list->scrollPane()->SetPos(0, pos);
    gui::Renderer::Invalidate();  // drawn every time: the row measures drawing
    gui::Stage::Inst()->Render();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rows made"] = list->createdItemCount();
  eng::Engine::Shutdown();
}

void BM_StaticListFrame(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("package");
    return;
  }
  auto list = List();
  list->set_itemCount(20);
  gui::Stage::Inst()->Render();
  // Drawn every time: the row measures drawing (an unchanged frame is not drawn again).
  for (auto _ : state) {
    gui::Renderer::Invalidate();
    gui::Stage::Inst()->Render();
  }
  state.SetItemsProcessed(state.iterations());
  eng::Engine::Shutdown();
}

// 100 KB built of what hurts a careless reader: openers without ends, deep nesting, stray
// closers, long attribute values, entities.
std::string Hostile(bool html) {
  static const char* ubbParts[] = {"[[[[", "[b][i][u]", "[/url][/color]", "[color=#GGGGGG", "[img]ui://x", "text "};
  static const char* htmlParts[] = {"<<<<", "<b><i><u>", "</a></font>", "<font color='#12345'", "&#x1F600;&bogus;",
                                    "text "};
  const char** parts = html ? htmlParts : ubbParts;
  std::string s;
  for (size_t i = 0; s.size() < 100 * 1024; ++i) s += parts[i % 6];
  return s;
}

void BM_HostileMarkup(benchmark::State& state) {
  const std::string ubb = Hostile(false), html = Hostile(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(gui::Markup::ParseUbb(ubb));
    benchmark::DoNotOptimize(gui::Markup::ParseHtml(html));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ubb.size() + html.size()));
}

// The limit: one pass over the same bytes that copies them.
void BM_ScanAndCopy(benchmark::State& state) {
  const std::string ubb = Hostile(false), html = Hostile(true);
  for (auto _ : state) {
    std::string a, b;
    for (char c : ubb) a += c;
    for (char c : html) b += c;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_VirtualListFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaticListFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostileMarkup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanAndCopy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_VirtualListFrame", "BM_StaticListFrame"}, {"BM_HostileMarkup", "BM_ScanAndCopy"}});
}
