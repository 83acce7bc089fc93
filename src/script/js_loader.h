// JsLoader: the loader of script resources and their evaluation queue. Modules are evaluated in
// the order their loads started: one that arrived waits for every earlier one; after each
// evaluation the next waits for a following frame. A loader keeps its load slot until its
// module was evaluated. Main thread only.
#pragma once

#include <any>
#include <deque>
#include <memory>
#include <string>

#include "resources/base_loader.h"

namespace Zarvo {

class JsLoader : public BaseLoader {
 public:
  static constexpr const char* FullName = "Zarvo.JsLoader";

  // Script loaders in the order their loads started, each waiting to be evaluated.
  static inline std::deque<std::shared_ptr<JsLoader>> _EvalList;

  // Makes JsLoader the load manager's loader class of Js resources.
  static void Register();

  // Joins the end of the queue, then the base load.
  void Load() override;
  // The text (an archive's first text asset, else the download), decrypted when
  // Config::DecryptTs; state WaitEval; then EvalTs. A text that cannot be decrypted throws
  // before WaitEval, so the loader stays first and blocks the modules behind it.
  void LoadComplete() override;
  // Leaves the queue, the base failure (retry or fail), then EvalTs.
  void LoadFail(LoadFailType type) override;

  // The evaluation step: evaluates the first loader when it is WaitEval, removes it and
  // schedules another step for a following frame. A script error propagates and leaves the
  // loader first (it is evaluated again by the next step).
  static void EvalTs(std::any param = {});
  // Evaluates this loader's text in App's environment under "chunk", then the base completion.
  void Eval();
  std::string GetTsContent(const std::string& data);
};

}  // namespace Zarvo
