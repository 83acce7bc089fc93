// Rich text laid out, not only read: any markup (chat lines other players typed, texts from
// the server) in a field of any width, auto-size mode and alignment, with the real toolkit and
// font. The layout runs once per change and always ends; every item lies at a finite place on
// a line the field counted; the field's measures are finite and not negative, a field of fixed
// width keeps its width; laying out the same text again gives the same places.
//
// Input: bytes 0-1 the width (little-endian, modulo 1500), byte 2 bits 0-1 the auto-size mode,
// bits 2-3 the alignment, bits 4-5 the vertical alignment; the rest is the markup.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/global.h"
#include "fuzz/fuzz_engine.h"
#include "platform/toolkit/toolkit.h"
#include "resources/load_manager.h"
#include "ui/components/ui_classes.h"
#include "ui/richtext/rich_text_class.h"
#include "ui/richtext/z_rich_text_field.h"

namespace {

using zarvo::fuzz::Check;

bool Finite(float v) { return std::isfinite(v); }

std::vector<std::pair<float, float>> Places(const Zarvo::ZRichTextField& field) {
  std::vector<std::pair<float, float>> out;
  for (const auto& item : field.items()) {
    auto* view = item->getView();
    out.emplace_back(view ? view->x() : -1e30f, view ? view->y() : -1e30f);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  zarvo::fuzz::EnsureEngine();
  static bool ready = [] {
    // Images in the markup load through the load manager: from the fuzz folders, and from a
    // content server that refuses at once (nothing leaves the machine).
    Zarvo::Global::LocalRoot = (zarvo::fuzz::Folder() / "data").string() + "/";
    Zarvo::Global::StreamPath = (zarvo::fuzz::Folder() / "assets").string() + "/";
    Zarvo::Global::CdnRoot = "http://127.0.0.1:1/res/";
    Zarvo::RegisterUiClasses();
    Zarvo::RegisterRichTextClass();
    return true;
  }();
  (void)ready;

  const float width = float((size_t(data[0]) | size_t(data[1]) << 8) % 1500);
  const auto mode = gui::AutoSize(data[2] & 3);
  const auto align = gui::HAlign((data[2] >> 2 & 3) % 3);
  const auto valign = gui::VAlign((data[2] >> 4 & 3) % 3);
  const std::string markup(reinterpret_cast<const char*>(data) + 3, size - 3);

  auto field = gui::New<Zarvo::ZRichTextField>();
  auto format = field->textFormat();
  format.size = 20;
  format.align = align;
  field->set_textFormat(format);
  field->set_verticalAlign(valign);
  field->set_autoSize(mode);
  field->SetSize(width, 100);
  field->set_text(markup);
  const int before = field->layoutCount();
  field->ensureSizeCorrect();
  Check(field->layoutCount() == before + 1, "a change did not lay out exactly once");
  field->ensureSizeCorrect();
  Check(field->layoutCount() == before + 1, "a layout ran without a change");

  Check(field->lineNum() >= 0, "a negative line count");
  for (const auto& item : field->items()) {
    Check(item->line() >= 1 && item->line() <= field->lineNum(), "an item on a line not counted");
    auto* view = item->getView();
    Check(view != nullptr, "an item without a view");
    Check(Finite(view->x()) && Finite(view->y()) && Finite(item->width()) && Finite(item->height()),
          "an item at no finite place");
  }
  Check(Finite(field->rawWidth()) && Finite(field->rawHeight()), "the field's size is not finite");
  Check(field->rawWidth() >= 0 && field->rawHeight() >= 0, "the field's size is negative");
  if (mode == gui::AutoSize::None || mode == gui::AutoSize::Height)
    Check(field->rawWidth() == width, "a field of fixed width changed its width");

  const auto first = Places(*field);
  const int lines = field->lineNum();
  field->set_text(markup);
  field->setChange();
  field->ensureSizeCorrect();
  Check(field->lineNum() == lines && Places(*field) == first, "the same text laid out differently");

  field->Dispose();
  // The images' loads end (refused, retried, given up) before the next input: nothing waits
  // across inputs, and nothing is left in flight when the process ends.
  auto& loads = Zarvo::LoadManager::Inst();
  Check(zarvo::fuzz::FramesUntil(
            [&] { return loads.WaitCount() == 0 && loads.LoadingCount() == 0 && loads.RetryCount() == 0; }, 20, 1.0f),
        "the images' loads did not end");
  return 0;
}
