// The load manager's enumerations as scripts see them: host.Zarvo.AssetType.Txt === 6.
#include "binding/binding.h"
#include "resources/asset_type.h"
#include "resources/base_loader.h"

namespace Zarvo {

ZARVO_BINDING_NAMED(AssetType, "Zarvo.AssetType") {
  t.Value("Fui", AssetType::Fui);
  t.Value("Js", AssetType::Js);
  t.Value("Image", AssetType::Image);
  t.Value("Sk", AssetType::Sk);
  t.Value("Buffer", AssetType::Buffer);
  t.Value("Atlas", AssetType::Atlas);
  t.Value("Txt", AssetType::Txt);
}

ZARVO_BINDING_NAMED(AssetState, "Zarvo.AssetState") {
  t.Value("None", AssetState::None);
  t.Value("Wait", AssetState::Wait);
  t.Value("Loading", AssetState::Loading);
  t.Value("Success", AssetState::Success);
  t.Value("Fail", AssetState::Fail);
}

ZARVO_BINDING_NAMED(LoadState, "Zarvo.LoadState") {
  t.Value("Free", LoadState::Free);
  t.Value("LoadWeb", LoadState::LoadWeb);
  t.Value("SaveLocal", LoadState::SaveLocal);
  t.Value("LoadLocal", LoadState::LoadLocal);
  t.Value("LoadStreaming", LoadState::LoadStreaming);
  t.Value("Abort", LoadState::Abort);
  t.Value("WaitEval", LoadState::WaitEval);
}

ZARVO_BINDING_NAMED(LoadFailType, "Zarvo.LoadFailType") {
  t.Value("LoadLocalFail", LoadFailType::LoadLocalFail);
  t.Value("LoadStreamingFail", LoadFailType::LoadStreamingFail);
  t.Value("LoadWebFail", LoadFailType::LoadWebFail);
  // Distinct from LoadState.Abort: the two belong to different enumerations, so their numbers need
  // not match and scripts should not compare them.
  t.Value("Abort", LoadFailType::Abort);
  t.Value("SaveFail", LoadFailType::SaveFail);
  t.Value("CheckCrcFail", LoadFailType::CheckCrcFail);
}

}  // namespace Zarvo
