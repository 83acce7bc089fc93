#include "script/js_loader.h"

#include "base/global.h"
#include "platform/engine/archive.h"
#include "platform/jsbridge/env.h"
#include "platform/toolkit/timers.h"
#include "resources/load_manager.h"
#include "script/crypto_utils.h"
#include "script/script_module_loader.h"

namespace Zarvo {

void JsLoader::Register() { LoadManager::SetLoaderClass<JsLoader>(AssetType::Js); }

void JsLoader::Load() {
  _EvalList.push_back(std::static_pointer_cast<JsLoader>(shared_from_this()));
  BaseLoader::Load();
}

void JsLoader::LoadComplete() {
  std::string text;
  if (_loadAb) {
    auto ab = archive();
    auto texts = ab ? ab->LoadAllTextFiles() : std::vector<std::shared_ptr<eng::TextFile>>{};
    if (texts.empty()) return LoadFailFinal("the archive holds no script text");
    text = texts.front()->text();
    ab->Unload(true);
    _asset->data.reset();
  } else {
    text = responseText();
  }
  _asset->data = GetTsContent(text);
  // Accepted (the text decrypts): a download goes into the cache now, not after the evaluation.
  SaveDownload();
  _state = LoadState::WaitEval;
  EvalTs();
}

void JsLoader::LoadFail(LoadFailType type) {
  auto self = std::static_pointer_cast<JsLoader>(shared_from_this());
  for (auto it = _EvalList.begin(); it != _EvalList.end(); ++it) {
    if (it->get() == this) {
      _EvalList.erase(it);
      break;
    }
  }
  BaseLoader::LoadFail(type);
  EvalTs();
}

void JsLoader::EvalTs(std::any) {
  if (_EvalList.empty() || _EvalList.front()->state() != LoadState::WaitEval) return;
  std::shared_ptr<JsLoader> first = _EvalList.front();
  first->Eval();
  // The first entry, not "this loader": Eval recycled it, and the pool may already have handed
  // it to a new load that joined the end of the queue.
  _EvalList.pop_front();
  // The toolkit's call-later timer: a following frame, and one pending step at most.
  static const int kEvalTsTag = 0;
  gui::Timers::CallLater([] { EvalTs(); }, gui::ListenerKey::Of(&kEvalTsTag, 1));
}

void JsLoader::Eval() {
  const auto* text = _asset->data.get<std::string>();
  // Named by its url, so that script stacks say where: "res/js/lander:42:7".
  ScriptEnv().Eval(text ? *text : std::string(), _asset->url);
  BaseLoader::LoadComplete();
}

std::string JsLoader::GetTsContent(const std::string& data) {
  return Config::DecryptTs ? CryptoUtils::AESDecryptTs(data) : data;
}

}  // namespace Zarvo
