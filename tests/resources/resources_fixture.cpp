/*
 * Lets resource tests fetch files over real HTTP from a temporary folder, and writes and reads the
 * files those tests need. The request handler runs on the server's own threads while a test calls
 * the counting and holding methods, so the maps, the held set and the stop flag are touched under
 * one mutex. A held path blocks its handler on the condition variable until it is released or the
 * server stops. The fixture starts the server before it points the content root at it, because the
 * port is known only then.
 */
#include "resources/resources_fixture.h"

#include "base/global.h"
#include "base/loom.h"
#include "platform/engine/thread_pool.h"
#include "resources/file_utils.h"

namespace fs = std::filesystem;

namespace zarvo::test {

ContentServer::ContentServer() {
  // One request per connection, so no idle connection is left to delay the stop.
  _http.set_keep_alive_max_count(1);
  _http.Get(R"(/res/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.matches[1];
    std::string query;
    if (auto q = req.target.find('?'); q != std::string::npos) query = req.target.substr(q + 1);
    {
      std::unique_lock guard(_lock);
      // Counting comes before the hold and the file check, so held requests and 404 answers are
      // hits too.
      ++_hits[path];
      _queries[path] = query;
      if (_held.count(path)) {
        ++_waiting[path];
        // The wait gives up the mutex, so Release, Hits and Waiting can run on the test's thread
        // meanwhile.
        _cv.wait(guard, [&] { return _stopping || !_held.count(path); });
        --_waiting[path];
      }
    }
    const fs::path file = _root.path() / path;
    std::error_code ec;
    if (path.find("..") != std::string::npos || !fs::is_regular_file(file, ec)) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.set_content(ReadFile(file), "application/octet-stream");
  });
}

ContentServer::~ContentServer() { Stop(); }

void ContentServer::Start() {
  // Binding on this thread fixes the port before Start returns; base() would give port 0 before
  // that.
  _port = _http.bind_to_any_port("127.0.0.1");
  _thread = std::thread([this] { _http.listen_after_bind(); });
  while (!_http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ContentServer::Stop() {
  {
    std::lock_guard guard(_lock);
    // Set before the server is stopped and its thread joined: a handler still held would otherwise
    // keep that join from returning.
    _stopping = true;
  }
  _cv.notify_all();
  _http.stop();
  if (_thread.joinable()) _thread.join();
}

std::string ContentServer::base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/res/"; }

void ContentServer::Put(const std::string& path, std::string_view bytes) { WriteFile(_root.path() / path, bytes); }

void ContentServer::Remove(const std::string& path) { fs::remove(_root.path() / path); }

int ContentServer::Hits(const std::string& path) const {
  std::lock_guard guard(_lock);
  auto it = _hits.find(path);
  return it == _hits.end() ? 0 : it->second;
}

std::string ContentServer::LastQuery(const std::string& path) const {
  std::lock_guard guard(_lock);
  auto it = _queries.find(path);
  return it == _queries.end() ? "" : it->second;
}

void ContentServer::Hold(const std::string& path) {
  std::lock_guard guard(_lock);
  _held.insert(path);
}

void ContentServer::Release(const std::string& path) {
  {
    std::lock_guard guard(_lock);
    _held.erase(path);
  }
  _cv.notify_all();
}

int ContentServer::Waiting(const std::string& path) const {
  std::lock_guard guard(_lock);
  auto it = _waiting.find(path);
  return it == _waiting.end() ? 0 : it->second;
}

void ResourcesTest::SetUp() {
  EngineTest::SetUp();
  server.Start();
  Zarvo::Global::LocalRoot = data().string() + "/";
  Zarvo::Global::StreamPath = assets().string() + "/";
  Zarvo::Global::CdnRoot = server.base();
  Zarvo::Loom::Initialize();
}

void ResourcesTest::TearDown() {
  server.Stop();
  eng::ThreadPool::Drain();
  EngineTest::TearDown();
  Zarvo::Global::Reset();
}

void ResourcesTest::PutLocal(const std::string& path, std::string_view bytes) { WriteFile(data() / path, bytes); }
void ResourcesTest::PutBuiltin(const std::string& path, std::string_view bytes) { WriteFile(assets() / path, bytes); }
bool ResourcesTest::LocalExists(const std::string& path) const { return fs::is_regular_file(data() / path); }
std::string ResourcesTest::Local(const std::string& path) const { return ReadFile(data() / path); }

bool ResourcesTest::StepUntilFinished(const std::string& url, int maxFrames) {
  return StepUntil(
      [&] {
        // No record yet counts as not finished, so stepping goes on.
        auto* r = lm().GetAsset(url);
        return r && r->IsFinish();
      },
      maxFrames);
}

std::string ArchiveBytes(const std::vector<eng::Archive::Input>& assets) {
  auto bytes = eng::Archive::Write(assets);
  return std::string(bytes.begin(), bytes.end());
}

eng::Archive::Input TextInput(const std::string& name, const std::string& text) {
  return {name, eng::ArchiveAssetKind::Text, std::vector<uint8_t>(text.begin(), text.end())};
}

eng::Archive::Input TextureInput(const std::string& name, int w, int h, uint32_t rgba) {
  auto png = PngBytes(w, h, rgba);
  return {name, eng::ArchiveAssetKind::Texture, std::vector<uint8_t>(png.begin(), png.end())};
}

}  // namespace zarvo::test
