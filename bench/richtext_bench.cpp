// Rich text: reading hostile markup under the patterns' match limits, on the JIT and on the
// interpreter, against a plain scan of the same bytes for "<" (the floor of any reader).
//
// The hostile text is 100 KB on one line: many "<" that never close, so every element search
// from every "<" runs to the end of the line before failing.
#include <algorithm>
#include <string>

#include "bench_ratio.h"
#include "platform/engine/engine.h"
#include "ui/richtext/g_rich_text_field_util.h"

namespace {

std::string HostileText() {
  std::string text;
  while (text.size() < 100 * 1024) text += "<a b='1'>x<";
  text += "\\n</c>";  // a closing tag exists, but after the line's end
  return text;
}

void AnalyseHostile(benchmark::State& state, bool jit) {
  eng::Engine::Start({});
  Zarvo::MarkupPattern::UseJit = jit;
  const std::string text = HostileText();
  gui::TextFormat format;
  Zarvo::GRichTextAnalysisList list;
  for (auto _ : state) {
    Zarvo::GRichTextFieldUtil::analysisText(text, list, format, true);
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["gave_up"] = static_cast<double>(Zarvo::GRichTextFieldUtil::GaveUpCount());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  Zarvo::GRichTextFieldUtil::clearAnalysisDatas(list);
  Zarvo::MarkupPattern::UseJit = true;
  eng::Engine::Shutdown();
}

void BM_HostileAnalysisJit(benchmark::State& state) { AnalyseHostile(state, true); }
void BM_HostileAnalysisInterpreter(benchmark::State& state) { AnalyseHostile(state, false); }

void BM_HostileScanFloor(benchmark::State& state) {
  const std::string text = HostileText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '<'));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_HostileAnalysisJit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileAnalysisInterpreter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileScanFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_HostileAnalysisJit", "BM_HostileScanFloor"},
                               {"BM_HostileAnalysisInterpreter", "BM_HostileScanFloor"}});
}
