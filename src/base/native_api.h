// The host's way to ask the phone's platform side for an installation or a restart.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Zarvo {

class INativeApi {
 public:
  virtual ~INativeApi() = default;
  // Asks the platform side to install the package file at the local path `url`.
  virtual bool InitNewApk(const std::string& url) = 0;
  // Asks the platform side to restart the app.
  virtual bool Restart() = 0;
};

// The app's native api (App::api) as the layers below the app reach it; set by the app's
// start-up. Unset, or answering null, there is none.
inline std::function<std::shared_ptr<INativeApi>()> appApi;

// Over the platform side's support class ("InstallApk", "RestartApp"). The class handle is made
// on first use; after a restart request it is released and no further call goes through.
class AndroidApi : public INativeApi {
 public:
  static constexpr const char* FullName = "Zarvo.AndroidApi";
  bool InitNewApk(const std::string& url) override;
  bool Restart() override;

 private:
  enum class Handle { None, Open, Released } jc = Handle::None;
  bool Reachable();
};

}  // namespace Zarvo
