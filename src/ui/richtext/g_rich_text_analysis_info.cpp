#include "ui/richtext/g_rich_text_analysis_info.h"

#include "platform/engine/engine.h"
#include "ui/richtext/g_rich_text_field_util.h"

namespace Zarvo {

namespace {
std::unique_ptr<PoolList<GRichTextAnalysisInfo>>& PoolSlot() {
  static std::unique_ptr<PoolList<GRichTextAnalysisInfo>> pool;
  return pool;
}
}  // namespace

PoolList<GRichTextAnalysisInfo>& GRichTextAnalysisInfo::_pool() {
  auto& slot = PoolSlot();
  if (!slot) {
    slot = std::make_unique<PoolList<GRichTextAnalysisInfo>>(1000000);
    // A fresh engine (a test, a restart) starts with an empty pool, as a new process would.
    eng::Engine::AddResetHook([] { PoolSlot().reset(); });
  }
  return *slot;
}

void GRichTextAnalysisInfo::OnRecycle() {
  txt.clear();
  width = -1;
  index = 0;
  format.reset();
  if (attrDic) {
    // Shared by every record of one element, which are always freed together.
    attrDic->clear();
    attrDic.reset();
  }
}

float GRichTextAnalysisInfo::getTextWidth(const gui::TextFormat& defaultFormat) {
  if (width == -1) width = GRichTextFieldUtil::getAnalysisTextWidth(this, defaultFormat);
  return width;
}

std::shared_ptr<GRichTextAnalysisInfo> GRichTextAnalysisInfo::NEW(GRichTextFieldEnum type) {
  auto info = _pool().Alloc();
  info->type = type;
  return info;
}

std::shared_ptr<GRichTextAnalysisInfo> GRichTextAnalysisInfo::newText(
    std::string txt, std::shared_ptr<gui::TextFormat> format,
    std::shared_ptr<GRichTextAttrDic> attrDic) {
  auto info = NEW(GRichTextFieldEnum::TEXT);
  info->txt = std::move(txt);
  info->format = std::move(format);
  info->attrDic = std::move(attrDic);
  return info;
}

void GRichTextAnalysisInfo::FREE(const std::shared_ptr<GRichTextAnalysisInfo>& item) {
  if (item) _pool().Recycle(item);
}

}  // namespace Zarvo
