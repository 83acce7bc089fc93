/*
 * Writes, checks and opens asset archives, and turns their entries into textures and text files on
 * demand. Every open ends in Parse, which does all the checking and neither logs nor touches
 * main-thread state, so it can run on a worker. The asynchronous opens fill a Delivery on the
 * pool; the main thread then moves it into the request, either when somebody polls or when the
 * posted callback runs, whichever is first. An open archive keeps the whole file in memory and
 * caches the assets it has made until Unload drops both.
 */
#include "platform/engine/archive.h"

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <fstream>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/thread_pool.h"
#include "platform/engine/web_request.h"

namespace eng {

namespace {

// Goes up at the end of a successful Parse and down in Unload or the destructor, whichever comes
// first. Atomic because Parse also runs on workers.
std::atomic<int> g_live{0};

// Low byte first whatever the machine's own byte order: 0x1234 is stored as 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// shifted by 24 would run into the sign bit.
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

std::string StripFileScheme(const std::string& pathOrUrl) {
  static const std::string scheme = "file://";
  if (pathOrUrl.compare(0, scheme.size(), scheme) == 0) return pathOrUrl.substr(scheme.size());
  return pathOrUrl;
}

bool IsWebUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  // tellg gives -1 on failure, which the conversion to size_t below would turn into an enormous
  // allocation.
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  out.resize(size_t(size));
  if (size > 0) in.read(reinterpret_cast<char*>(out.data()), size);
  return bool(in) || in.eof();
}

}  // namespace

// The one place where a request becomes done. A poll and the posted callback may both arrive here,
// so the first call wins and later ones return at once. An abort overrides even a good archive.
// Parse does not log, so a failed open is logged here, once; an aborted one is not logged.
struct ArchiveRequestAccess {
  static void Finish(ArchiveRequest& r, std::unique_ptr<Archive> archive, std::string error, bool networkError) {
    if (r._done) return;
    r._done = true;
    r._keep.reset();
    if (r._aborted) {
      r._networkError = true;
      r._error = "aborted";
      return;  // the archive, if any, is freed here
    }
    r._networkError = networkError;
    r._error = std::move(error);
    if (archive) r._archive = std::shared_ptr<Archive>(archive.release());
    if (!r._archive && !r._error.empty()) Log::Error(r._error);
  }
};

const char* ArchiveAssetKindName(ArchiveAssetKind kind) {
  switch (kind) {
    case ArchiveAssetKind::Text: return "text";
    case ArchiveAssetKind::Texture: return "texture";
    case ArchiveAssetKind::Skeleton: return "skeleton";
    case ArchiveAssetKind::UiPackage: return "ui";
  }
  return "unknown";
}

// Searches the names given by ArchiveAssetKindName, so the two agree by construction. A new kind
// has to be added to this list as well as to the switch, or its name will not be found.
std::optional<ArchiveAssetKind> ArchiveAssetKindFromName(std::string_view name) {
  for (auto k : {ArchiveAssetKind::Text, ArchiveAssetKind::Texture, ArchiveAssetKind::Skeleton,
                 ArchiveAssetKind::UiPackage})
    if (name == ArchiveAssetKindName(k)) return k;
  return std::nullopt;
}

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t done = 0;
  while (done < bytes.size()) {
    // zlib takes the length as a 32-bit uInt, so a larger span goes through in pieces of at most 1
    // GiB with the running CRC carried from one to the next. An empty span gives 0.
    const size_t chunk = std::min<size_t>(bytes.size() - done, 1u << 30);
    crc = crc32(crc, bytes.data() + done, uInt(chunk));
    done += chunk;
  }
  return uint32_t(crc);
}

std::optional<Archive::Header> Archive::ReadHeader(std::span<const uint8_t> bytes, std::string* error) {
  // The size test comes first so that neither memcmp nor the field reads below can pass the end.
  // Version, sizes and CRC are only read here; Parse judges them.
  if (bytes.size() < HeaderSize || std::memcmp(bytes.data(), Magic, 4) != 0) {
    if (error) *error = "not an archive (no QVXA header)";
    return std::nullopt;
  }
  Header h;
  h.version = GetU16(bytes.data() + 4);
  h.flags = GetU16(bytes.data() + 6);
  h.crc = GetU32(bytes.data() + 8);
  h.bodySize = GetU32(bytes.data() + 12);
  return h;
}

std::vector<uint8_t> Archive::Write(const std::vector<Input>& assets) {
  std::vector<uint8_t> body;
  PutU32(body, uint32_t(assets.size()));
  // Payload offsets count from the start of the body, so the table's length must be known before
  // its first entry is written. With "a" (3 bytes) and "bc" (5 bytes) the table takes 4 + 12 + 13
  // = 29 bytes, the offsets are 29 and 32, the body is 37 bytes and the file 53.
  size_t tableSize = 4;
  for (auto& a : assets) tableSize += 2 + a.name.size() + 1 + 4 + 4;
  uint32_t offset = uint32_t(tableSize);
  for (auto& a : assets) {
    PutU16(body, uint16_t(a.name.size()));
    body.insert(body.end(), a.name.begin(), a.name.end());
    body.push_back(uint8_t(a.kind));
    PutU32(body, offset);
    PutU32(body, uint32_t(a.bytes.size()));
    offset += uint32_t(a.bytes.size());
  }
  // Must follow the same order as the table loop, since the offsets were summed in that order.
  for (auto& a : assets) body.insert(body.end(), a.bytes.begin(), a.bytes.end());
  std::vector<uint8_t> out(Magic, Magic + 4);
  PutU16(out, FormatVersion);
  PutU16(out, 0);
  PutU32(out, Crc32(body));
  PutU32(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Checks run from the cheapest and most general to the single entries, and the first failure ends
// the parse with a reason. An Archive is created only after all of them have passed, so a failed
// parse never changes the live count.
std::unique_ptr<Archive> Archive::Parse(std::vector<uint8_t> bytes, uint32_t expectedCrc, std::string source,
                                        std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<Archive> {
    if (error) *error = "archive " + source + ": " + why;
    return nullptr;
  };
  std::string headerError;
  auto header = ReadHeader(bytes, &headerError);
  if (!header) return fail(headerError);
  if (header->version != FormatVersion)
    return fail("format version " + std::to_string(header->version) + " is not " + std::to_string(FormatVersion));
  // ReadHeader has made sure of at least HeaderSize bytes, so the subtraction cannot wrap. The
  // sizes must match exactly: trailing bytes are refused as well as missing ones.
  if (size_t(header->bodySize) != bytes.size() - HeaderSize)
    return fail("body size " + std::to_string(header->bodySize) + " but " +
                std::to_string(bytes.size() - HeaderSize) + " bytes follow the header");
  std::span<const uint8_t> body(bytes.data() + HeaderSize, header->bodySize);
  const uint32_t actual = Crc32(body);
  if (actual != header->crc)
    return fail("CRC Mismatch: the body's CRC is " + Hex(actual) + ", its header says " + Hex(header->crc));
  // The header's CRC has just been shown to equal the body's, so comparing with it is as good as
  // comparing with the content.
  if (expectedCrc != 0 && expectedCrc != header->crc)
    return fail("CRC Mismatch: expected " + Hex(expectedCrc) + ", the archive's is " + Hex(header->crc));

  std::vector<ArchiveEntry> entries;
  if (body.size() < 4) return fail("truncated asset table");
  const uint32_t count = GetU32(body.data());
  size_t at = 4;
  // The count is not used to reserve memory; one that is too large simply runs into a truncation
  // check.
  for (uint32_t i = 0; i < count; ++i) {
    // `at` never passes body.size(), because each advance is checked first, so this unsigned
    // difference cannot wrap.
    if (body.size() - at < 2) return fail("truncated asset table");
    const uint16_t nameLen = GetU16(body.data() + at);
    at += 2;
    // The 9 is the fixed part after the name: 1 byte of kind, 4 of offset and 4 of size.
    if (body.size() - at < size_t(nameLen) + 9) return fail("truncated asset table");
    ArchiveEntry e;
    e.name.assign(reinterpret_cast<const char*>(body.data() + at), nameLen);
    at += nameLen;
    const uint8_t kind = body[at++];
    // Relies on UiPackage being the highest kind and on the values having no gaps. Raise this
    // bound when a kind is added after it.
    if (kind > uint8_t(ArchiveAssetKind::UiPackage)) return fail("asset " + e.name + " has unknown kind " + std::to_string(kind));
    e.kind = ArchiveAssetKind(kind);
    e.offset = GetU32(body.data() + at);
    e.size = GetU32(body.data() + at + 4);
    at += 8;
    // Added in 64 bits: in 32 bits, offset 0xFFFFFFFF with size 2 would wrap to 1 and pass.
    if (uint64_t(e.offset) + e.size > body.size()) return fail("asset " + e.name + " lies outside the archive");
    entries.push_back(std::move(e));
  }
  std::unique_ptr<Archive> a(new Archive());
  // `fail` refers to `source`, and `body` points into `bytes`, so both are moved away only now
  // that neither is used again.
  a->_source = std::move(source);
  a->_crc = header->crc;
  a->_bytes = std::move(bytes);
  a->_entries = std::move(entries);
  ++g_live;
  return a;
}

Archive::~Archive() {
  if (!_unloaded) --g_live;
}

int Archive::LiveCount() { return g_live.load(); }

std::shared_ptr<Archive> Archive::LoadFromMemory(std::vector<uint8_t> bytes, uint32_t expectedCrc, std::string source) {
  std::string error;
  auto a = Parse(std::move(bytes), expectedCrc, std::move(source), &error);
  if (!a) {
    Log::Error(error);
    return nullptr;
  }
  return std::shared_ptr<Archive>(a.release());
}

std::shared_ptr<Archive> Archive::LoadFromFile(const std::string& pathOrFileUrl, uint32_t expectedCrc) {
  const std::string path = StripFileScheme(pathOrFileUrl);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    Log::Error("archive " + path + ": cannot be read");
    return nullptr;
  }
  return LoadFromMemory(std::move(bytes), expectedCrc, path);
}

namespace {

// A worker's result for a request, taken up on the main thread: by whoever asks the request
// whether it is done (a frame task, in the frame the result came), or else at the start of the
// next frame.
struct Delivery {
  // Guards the other fields: the worker fills them before it sets this, and the main thread reads
  // them only after seeing it set.
  std::atomic<bool> ready{false};
  std::unique_ptr<Archive> archive;
  std::string error;
  bool networkError = false;
};

// Harmless to call early or twice. Before the worker is done it does nothing; after the first
// delivery the archive pointer is empty and Finish ignores the call.
void TakeDelivery(ArchiveRequest& request, Delivery& d) {
  if (d.ready.load(std::memory_order_acquire))
    ArchiveRequestAccess::Finish(request, std::move(d.archive), d.error, d.networkError);
}

// Hands `job` (which fills the delivery) to the worker pool; once it has run, the main thread
// hears of it (a waiting task phase is woken).
void SubmitJob(const std::shared_ptr<ArchiveRequest>& request, const std::shared_ptr<Delivery>& d,
               std::function<void(Delivery&)> job) {
  Engine::WorkStarted();
  ThreadPool::Submit([request, d, job = std::move(job)] {
    job(*d);
    // The release store pairs with the acquire load in TakeDelivery, making the job's writes
    // visible there. It must come before the post, or the callback could find the delivery not
    // ready and leave the request unfinished.
    d->ready.store(true, std::memory_order_release);
    Engine::PostToMainThread([request, d] { TakeDelivery(*request, *d); });
    Engine::WorkEnded();
  });
}

}  // namespace

std::shared_ptr<ArchiveRequest> Archive::LoadFromMemoryAsync(std::vector<uint8_t> bytes, uint32_t expectedCrc) {
  auto request = std::make_shared<ArchiveRequest>();
  // Held by pointer because a std::function may be copied and this job's captures are const: the
  // pointer keeps copies cheap and still lets the job move the bytes into Parse.
  auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  auto d = std::make_shared<Delivery>();
  ArchiveRequest* raw = request.get();  // the poll lives in the request
  // A shared pointer here would make the request own itself through its poll and never be freed.
  request->_poll = [raw, d] { TakeDelivery(*raw, *d); };
  SubmitJob(request, d, [shared, expectedCrc](Delivery& out) {
    out.archive = Parse(std::move(*shared), expectedCrc, "memory", &out.error);
  });
  return request;
}

std::shared_ptr<ArchiveRequest> Archive::LoadFromFileAsync(const std::string& pathOrFileUrl, uint32_t expectedCrc) {
  auto request = std::make_shared<ArchiveRequest>();
  const std::string path = StripFileScheme(pathOrFileUrl);
  auto d = std::make_shared<Delivery>();
  ArchiveRequest* raw = request.get();
  request->_poll = [raw, d] { TakeDelivery(*raw, *d); };
  SubmitJob(request, d, [path, expectedCrc](Delivery& out) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
      // Only an unreadable file counts as a network error; a file that was read but fails Parse
      // has just the error text.
      out.networkError = true;
      out.error = "archive " + path + ": cannot be read";
    } else {
      out.archive = Parse(std::move(bytes), expectedCrc, path, &out.error);
    }
  });
  return request;
}

// Works in two phases, both driven by the poll: wait for the download, then hand its bytes to a
// worker and wait for the delivery. `started` lives in the closure and marks the change, so the
// check is submitted once.
std::shared_ptr<ArchiveRequest> Archive::LoadFromUrl(const std::string& url, uint32_t expectedCrc) {
  if (!IsWebUrl(url)) return LoadFromFileAsync(url, expectedCrc);
  auto request = std::make_shared<ArchiveRequest>();
  auto web = std::make_shared<WebRequest>(url);
  web->Send();
  request->_keep = web;
  // Weak so that the poll does not keep its own request alive; SubmitJob needs a shared pointer,
  // so the raw one used by the other opens would not do.
  std::weak_ptr<ArchiveRequest> weak = request;
  // Polled by whoever waits on the request; the check runs on a worker.
  auto d = std::make_shared<Delivery>();
  request->_poll = [weak, web, url, expectedCrc, d, started = false]() mutable {
    auto self = weak.lock();
    if (!self) return;
    if (started) {
      TakeDelivery(*self, *d);
      return;
    }
    if (!web->isDone()) return;
    started = true;
    // A redirect to another server (not followed) or any answer but a 200 carries no archive.
    if (self->_aborted || web->isNetworkError() || web->isHttpError() || web->responseCode() != 200) {
      self->_httpError = web->isHttpError();
      self->_responseCode = web->responseCode();
      // A failure that the web request does not call an HTTP error is reported as a network error,
      // including an unexpected answer other than 200.
      ArchiveRequestAccess::Finish(*self, nullptr, "archive " + url + ": " + (web->error().empty() ? "download failed" : web->error()),
                                   !web->isHttpError());
      return;
    }
    self->_responseCode = web->responseCode();
    // The bytes are taken out before Dispose ends the use of the web request.
    auto bytes = std::make_shared<std::vector<uint8_t>>(web->bytes());
    web->Dispose();
    SubmitJob(self, d, [bytes, url, expectedCrc](Delivery& out) {
      out.archive = Parse(std::move(*bytes), expectedCrc, url, &out.error);
    });
  };
  return request;
}

// Only marks the request and stops a download; the request becomes done later, through Finish. A
// parse already on a worker runs to its end and its archive is dropped there.
void ArchiveRequest::Abort() {
  if (_done) return;
  _aborted = true;
  // _keep is untyped, but only LoadFromUrl sets it, and to a WebRequest, so the cast holds. For
  // the other opens it is null.
  if (auto web = std::static_pointer_cast<WebRequest>(_keep)) web->Abort();
}

// With duplicate names the first entry in archive order is returned. The pointer lives as long as
// the archive, since the entries stay after Unload.
const ArchiveEntry* Archive::Find(std::string_view name) const {
  for (auto& e : _entries)
    if (e.name == name) return &e;
  return nullptr;
}

// A view into the archive's own bytes, valid until Unload. Entry offsets count from the body, so
// offset 29 is byte 45 of the file. The entry must come from this archive, as its range was
// checked only against this one.
std::span<const uint8_t> Archive::Payload(const ArchiveEntry& entry) const {
  if (_unloaded) return {};
  return std::span<const uint8_t>(_bytes.data() + HeaderSize + entry.offset, entry.size);
}

// Makes an asset on first use and caches it by index rather than name, so entries with equal names
// stay separate objects. A texture that fails to decode is not cached: each later call tries again
// and warns again. The index is not checked; callers pass one taken from _entries.
std::shared_ptr<Asset> Archive::LoadAt(size_t index) {
  if (_unloaded) return nullptr;
  if (auto it = _loaded.find(index); it != _loaded.end()) return it->second;
  const ArchiveEntry& e = _entries[index];
  auto bytes = Payload(e);
  std::shared_ptr<Asset> made;
  if (e.kind == ArchiveAssetKind::Texture) {
    std::string why;
    auto tex = Texture::Decode(bytes, &why);
    if (!tex) {
      Log::Warning("archive " + _source + ": texture " + e.name + " does not decode (" + why + ")");
      return nullptr;
    }
    tex->set_name(e.name);
    made = tex;
  } else {
    // Copies the payload, so the text file outlives the archive's bytes.
    made = std::make_shared<TextFile>(e.name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  _loaded[index] = made;
  return made;
}

std::vector<std::shared_ptr<Texture>> Archive::LoadAllTextures() {
  std::vector<std::shared_ptr<Texture>> out;
  for (size_t i = 0; i < _entries.size(); ++i)
    if (_entries[i].kind == ArchiveAssetKind::Texture)
      if (auto a = LoadAt(i)) out.push_back(std::static_pointer_cast<Texture>(a));
  return out;
}

std::vector<std::shared_ptr<TextFile>> Archive::LoadAllTextFiles() { return LoadAllOfKind(ArchiveAssetKind::Text); }

std::vector<std::shared_ptr<TextFile>> Archive::LoadAllOfKind(ArchiveAssetKind kind) {
  std::vector<std::shared_ptr<TextFile>> out;
  // LoadAt makes a Texture for this kind, and the cast to TextFile below would be wrong for it.
  if (kind == ArchiveAssetKind::Texture) return out;
  for (size_t i = 0; i < _entries.size(); ++i)
    if (_entries[i].kind == kind)
      if (auto a = LoadAt(i)) out.push_back(std::static_pointer_cast<TextFile>(a));
  return out;
}

// The first texture entry of that name decides: if it does not decode, the result is null and no
// later entry is tried.
std::shared_ptr<Texture> Archive::LoadTexture(std::string_view name) {
  for (size_t i = 0; i < _entries.size(); ++i)
    if (_entries[i].kind == ArchiveAssetKind::Texture && _entries[i].name == name)
      return std::static_pointer_cast<Texture>(LoadAt(i));
  return nullptr;
}

void Archive::Track(std::shared_ptr<Asset> object) {
  if (object) _tracked.push_back(std::move(object));
}

void Archive::Unload(bool unloadAllLoadedObjects) {
  if (_unloaded) return;
  // Set before anything else, so that the destructor does not lower the count a second time.
  _unloaded = true;
  --g_live;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(_bytes);
  if (unloadAllLoadedObjects) {
    // Destroy reaches objects that callers still hold, which then count as not set. Without the
    // flag only the archive's own references go, and assets held elsewhere live on.
    for (auto& [i, a] : _loaded) a->Destroy();
    for (auto& a : _tracked) a->Destroy();
  }
  _loaded.clear();
  _tracked.clear();
}

}  // namespace eng
