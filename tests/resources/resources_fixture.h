// ResourcesTest: a fresh engine with a manual clock, the host's folders pointed at the fixture's
// temporary data and built-in folders, and a real loopback content server (cpp-httplib) serving
// a temporary content root as the content server's resource folder.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/archive.h"
#include "resources/load_manager.h"
#include "support/engine_fixture.h"
#include "support/png.h"

namespace zarvo::test {

// Serves files under root() for GET /res/<path>; counts requests per path (query stripped).
// Paths in `held` wait until Release(path) (or the server stops).
class ContentServer {
 public:
  ContentServer();
  ~ContentServer();
  void Start();
  void Stop();
  std::string base() const;  // "http://127.0.0.1:PORT/res/"
  const std::filesystem::path& root() const { return _root.path(); }
  void Put(const std::string& path, std::string_view bytes);
  void Remove(const std::string& path);
  int Hits(const std::string& path) const;
  std::string LastQuery(const std::string& path) const;
  void Hold(const std::string& path);
  void Release(const std::string& path);
  int Waiting(const std::string& path) const;  // requests held now

 private:
  TempDir _root;
  httplib::Server _http;
  int _port = 0;
  std::thread _thread;
  mutable std::mutex _lock;
  std::condition_variable _cv;
  std::map<std::string, int> _hits;
  std::map<std::string, std::string> _queries;
  std::map<std::string, int> _waiting;
  std::set<std::string> _held;
  bool _stopping = false;
};

class ResourcesTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  Zarvo::LoadManager& lm() { return Zarvo::LoadManager::Inst(); }
  // Files of the data folder and of the built-in folder.
  void PutLocal(const std::string& path, std::string_view bytes);
  void PutBuiltin(const std::string& path, std::string_view bytes);
  bool LocalExists(const std::string& path) const;
  std::string Local(const std::string& path) const;
  // Steps frames until the url's record is finished.
  bool StepUntilFinished(const std::string& url, int maxFrames = 3000);

  ContentServer server;
};

// Archive bytes holding the given assets.
std::string ArchiveBytes(const std::vector<eng::Archive::Input>& assets);
eng::Archive::Input TextInput(const std::string& name, const std::string& text);
// A w x h PNG of one colour (RGBA).
eng::Archive::Input TextureInput(const std::string& name, int w, int h, uint32_t rgba);

// Records every delivery to one handler.
struct Deliveries {
  struct Call {
    std::string url;
    Zarvo::Payload payload;
  };
  std::vector<Call> calls;
  Zarvo::ResHandler handler() {
    return Zarvo::ResHandler([this](const std::string& url, const Zarvo::Payload& payload) { calls.push_back({url, payload}); },
                             this, 1);
  }
  size_t size() const { return calls.size(); }
  template <class P>
  P payload(size_t i = 0) const {
    const P* p = calls.at(i).payload.template get<P>();
    return p ? *p : P{};
  }
  bool empty(size_t i = 0) const { return !calls.at(i).payload.has_value(); }
};

}  // namespace zarvo::test
