// Lan: the texts of the boot screens. "{n:…}" fields are composite-format placeholders
// (StrUtils::Format): N2 / N1 numbers with group separators and 2 / 1 decimals, P1 a
// percentage with one decimal.
#pragma once

namespace Zarvo {

class Lan {
 public:
  static constexpr const char* FullName = "Zarvo.Lan";
  static constexpr const char* ID_1 = "正在检查资源";
  static constexpr const char* ID_2 = "秒后自动刷新";
  static constexpr const char* ID_3 = "当前为WiFi环境下，请放心下载";
  static constexpr const char* ID_4 = "推荐在WiFi环境下下载";
  static constexpr const char* ID_5 = "需要下载{0:N2}M，是否下载？";
  static constexpr const char* ID_6 = "安装包下载失败";
  static constexpr const char* ID_7 = "当前下载{0:N1}/{1:N1}M，请耐心等候...{2:P1}";
  static constexpr const char* ID_8 = "安装失败";
  static constexpr const char* ID_9 = "sdk初始化失败，请刷新游戏！";
};

}  // namespace Zarvo
