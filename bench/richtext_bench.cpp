// Rich text, in one run:
//  - a chat text of 1, 10 and 100 KB (lines with spans, links and emotes; 40 lines are about
//    5 KB) assigned to a rich text field 400 wide
//    (height auto-size: character mode, every character measured) and laid out, per
//    assignment, against the same characters set as plain text on the toolkit's text field
//    (the floor: one text, one layout); and the same chat in UBB on the toolkit's text field
//    with UBB enabled (runs read, words measured and placed) against that floor;
//  - reading hostile markup under the patterns' match limits, on the JIT and on the
//    interpreter, against a plain scan of the same bytes for "<" (the floor of any reader).
//    The hostile text is 100 KB on one line: many "<" that never close, so every element
//    search from every "<" runs to the end of the line before failing.
#include <algorithm>
#include <string>

#include "bench_ratio.h"
#include "platform/engine/engine.h"
#include "platform/toolkit/text_field.h"
#include "ui/components/ui_classes.h"
#include "ui/richtext/g_rich_text_field_util.h"
#include "ui/richtext/rich_text_class.h"
#include "ui/richtext/z_rich_text_field.h"

namespace {

// The number of chat lines whose markup makes `bytes` bytes or just over.
int ChatLines(size_t bytes) {
  size_t size = 0;
  int lines = 0;
  while (size < bytes) {
    size += 120 + 2 * std::to_string(lines).size();  // one line's markup, as ChatText writes it
    ++lines;
  }
  return lines;
}

std::string ChatText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "<font color='#FFCC00'>[Player" + std::to_string(i) + "]</font> ";
    text += "selling <a type='item' params='" + std::to_string(1000 + i) +
            "'>[Dragon Sword]</a> cheap<face>smile</face> pm me";
    if (i + 1 < lines) text += "<br>";
  }
  return text;
}

// The characters a reader sees of ChatText, as plain lines.
std::string ChatPlain(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "[Player" + std::to_string(i) + "] selling [Dragon Sword] cheap pm me";
    if (i + 1 < lines) text += "\n";
  }
  return text;
}

void BM_ChatAssignAndLayout(benchmark::State& state) {
  eng::Engine::Start({});
  Zarvo::RegisterUiClasses();
  Zarvo::RegisterRichTextClass();
  {
    auto field = gui::New<Zarvo::ZRichTextField>();
    field->set_autoSize(gui::AutoSize::Height);
    field->SetSize(400, 0);
    const int lines = ChatLines(size_t(state.range(0)) * 1024);
    const std::string texts[2] = {ChatText(lines), ChatText(lines) + " "};
    int n = 0;
    for (auto _ : state) {
      field->set_text(texts[n++ & 1]);  // a different text each time: analysed and laid out
      field->ensureSizeCorrect();
      benchmark::DoNotOptimize(field->rawHeight());
    }
    state.counters["items"] = static_cast<double>(field->items().size());
    state.counters["lines"] = static_cast<double>(field->lineNum());
  }
  state.SetItemsProcessed(state.iterations());
  eng::Engine::Shutdown();
}

void BM_ChatPlainTextFloor(benchmark::State& state) {
  eng::Engine::Start({});
  {
    gui::TextField field;
    field.set_autoSize(gui::AutoSize::Height);
    field.SetSize(400, 0);
    const std::string plain = ChatPlain(ChatLines(size_t(state.range(0)) * 1024));
    const std::string texts[2] = {plain, plain + " "};
    int n = 0;
    for (auto _ : state) {
      field.set_text(texts[n++ & 1]);
      benchmark::DoNotOptimize(field.textHeight());
    }
  }
  state.SetItemsProcessed(state.iterations());
  eng::Engine::Shutdown();
}

// The same characters as ChatPlain, in the toolkit's UBB: a coloured name and a link per line
// ("[Player0]" and "[Dragon Sword]" are no tags and stay text).
std::string ChatUbb(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "[color=#FFCC00][Player" + std::to_string(i) + "][/color] selling [url=event:item" +
            std::to_string(1000 + i) + "][Dragon Sword][/url] cheap pm me";
    if (i + 1 < lines) text += "\n";
  }
  return text;
}

// The toolkit's text field with UBB enabled: read into runs, laid out in words, per assignment.
void BM_ToolkitUbbChatLayout(benchmark::State& state) {
  eng::Engine::Start({});
  {
    gui::TextField field;
    field.set_markup(gui::TextMarkup::Ubb);
    field.set_autoSize(gui::AutoSize::Height);
    field.SetSize(400, 0);
    const std::string ubb = ChatUbb(ChatLines(size_t(state.range(0)) * 1024));
    const std::string texts[2] = {ubb, ubb + " "};
    int n = 0;
    for (auto _ : state) {
      field.set_text(texts[n++ & 1]);
      benchmark::DoNotOptimize(field.textHeight());
    }
    state.counters["lines"] = static_cast<double>(field.lines().size());
  }
  state.SetItemsProcessed(state.iterations());
  eng::Engine::Shutdown();
}

std::string HostileText() {
  std::string text;
  while (text.size() < 100 * 1024) text += "<a b='1'>x<";
  text += "\\n</c>";  // a closing tag exists, but after the line's end
  return text;
}

// 100 KB of opening tags before a closing tag that never completes: every element search has
// very many ways to fail, which is what the match limit is for.
std::string OpenTagsText() {
  std::string text;
  while (text.size() < 100 * 1024) text += "<a>";
  text += "</ ";
  return text;
}

void AnalyseHostile(benchmark::State& state, bool jit, const std::string& text) {
  eng::Engine::Start({});
  Zarvo::MarkupPattern::UseJit = jit;
  gui::TextFormat format;
  Zarvo::GRichTextAnalysisList list;
  const uint64_t gaveUpBefore = Zarvo::GRichTextFieldUtil::GaveUpCount();
  for (auto _ : state) {
    Zarvo::GRichTextFieldUtil::analysisText(text, list, format, true);
    benchmark::DoNotOptimize(list.data());
  }
  // Texts given up on (and shown as plain text) per analysis, in this run.
  state.counters["gave_up"] =
      static_cast<double>(Zarvo::GRichTextFieldUtil::GaveUpCount() - gaveUpBefore) /
      static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  Zarvo::GRichTextFieldUtil::clearAnalysisDatas(list);
  Zarvo::MarkupPattern::UseJit = true;
  eng::Engine::Shutdown();
}

void BM_HostileAnalysisJit(benchmark::State& state) { AnalyseHostile(state, true, HostileText()); }
void BM_HostileAnalysisInterpreter(benchmark::State& state) {
  AnalyseHostile(state, false, HostileText());
}
void BM_OpenTagsAnalysisJit(benchmark::State& state) { AnalyseHostile(state, true, OpenTagsText()); }
void BM_OpenTagsAnalysisInterpreter(benchmark::State& state) {
  AnalyseHostile(state, false, OpenTagsText());
}

void BM_HostileScanFloor(benchmark::State& state) {
  const std::string text = HostileText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '<'));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_ChatAssignAndLayout)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatPlainTextFloor)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolkitUbbChatLayout)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileAnalysisJit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileAnalysisInterpreter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileScanFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenTagsAnalysisJit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTagsAnalysisInterpreter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_ChatAssignAndLayout", "BM_ChatPlainTextFloor"},
                               {"BM_ToolkitUbbChatLayout", "BM_ChatPlainTextFloor"},
                               {"BM_HostileAnalysisJit", "BM_HostileScanFloor"},
                               {"BM_HostileAnalysisInterpreter", "BM_HostileScanFloor"},
                               {"BM_OpenTagsAnalysisJit", "BM_HostileScanFloor"},
                               {"BM_OpenTagsAnalysisInterpreter", "BM_HostileScanFloor"}});
}
