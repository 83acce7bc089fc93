// LineInfo: the measures of one line of a rich text field's layout. Pooled; lives from one
// layout's parseLineInfos to the next layout's clearLineInfos. Main thread only.
#pragma once

#include <memory>

#include "base/pool.h"

namespace Zarvo {

class LineInfo : public PoolBase {
 public:
  static constexpr const char* FullName = "Zarvo.LineInfo";

  LineInfo() { wordHei = -1; }

  float maxHei = 0;   // height of the tallest item
  float maxWid = 0;   // sum of the items' widths
  float initX = 0;    // x of the line's first item
  float initY = 0;    // top of the line
  float wordHei = -1; // the least height among the line's text and link items; -1 without any
  float offsetY = 0;  // vertical shift of the line's items

  void OnRecycle() override {
    initX = initY = maxHei = maxWid = offsetY = 0;
    wordHei = -1;
  }

  static std::shared_ptr<LineInfo> getNew();
  static void free(const std::shared_ptr<LineInfo>& item);
  // The pool (MaxNum 100). Emptied when the engine puts process state back.
  static PoolList<LineInfo>& _pool();
};

}  // namespace Zarvo
