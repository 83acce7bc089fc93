// jsb::ByteBuffer: the script byte buffer. Host bytes that scripts see as an ArrayBuffer over the
// same memory (no copy). Plain C++: it can be made, filled and read before any script
// environment exists, and without V8 headers.
//
// Lifetime: the bytes are shared between the host object and every ArrayBuffer a script holds
// over them; they are freed when the last of those lets go. `Detach()` takes the bytes away from
// the host side and from every script view at once: existing ArrayBuffers read as length 0.
// The size is fixed once made, so a script's view never points at moved memory.
//
// Threads: make and read anywhere; once handed to a script, touch it on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jsb {

class ByteBuffer {
 public:
  using Storage = std::vector<uint8_t>;

  // Takes ownership of `bytes` (no copy).
  static std::shared_ptr<ByteBuffer> Make(Storage bytes) {
    return std::shared_ptr<ByteBuffer>(new ByteBuffer(std::move(bytes)));
  }
  // Copies `size` bytes from `data`.
  static std::shared_ptr<ByteBuffer> Copy(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return Make(Storage(p, p + size));
  }
  static std::shared_ptr<ByteBuffer> FromString(std::string_view text) {
    return Copy(text.data(), text.size());
  }
  // A buffer of `size` zero bytes.
  static std::shared_ptr<ByteBuffer> Zeroed(size_t size) { return Make(Storage(size, 0)); }

  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer() = default;

  // Empty (size 0, data null) once detached.
  uint8_t* data() { return _storage ? _storage->data() : nullptr; }
  const uint8_t* data() const { return _storage ? _storage->data() : nullptr; }
  size_t size() const { return _storage ? _storage->size() : 0; }
  bool empty() const { return size() == 0; }
  bool detached() const { return !_storage; }

  std::span<const uint8_t> bytes() const { return {data(), size()}; }
  std::span<uint8_t> bytes() { return {data(), size()}; }
  std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(data(), data() + size()); }
  std::string ToString() const { return std::string(reinterpret_cast<const char*>(data()), size()); }

  // Gives up the bytes on the host side and in every script that sees them: their ArrayBuffers
  // become detached (length 0). Idempotent.
  void Detach() {
    if (!_storage) return;
    auto views = std::move(_views);
    _views.clear();
    for (auto& v : views) {
      if (auto alive = v.token.lock()) v.detach();
    }
    _storage.reset();
  }

  // For the bridge: the shared storage an ArrayBuffer's backing store keeps alive.
  const std::shared_ptr<Storage>& storage() const { return _storage; }

  // For the bridge: `detach` runs on Detach() while `token` is alive (the environment that made
  // the view). Expired entries are dropped as new ones come.
  void AddScriptView(std::weak_ptr<void> token, std::function<void()> detach) {
    std::erase_if(_views, [](const View& v) { return v.token.expired(); });
    _views.push_back({std::move(token), std::move(detach)});
  }

 private:
  explicit ByteBuffer(Storage bytes) : _storage(std::make_shared<Storage>(std::move(bytes))) {}

  struct View {
    std::weak_ptr<void> token;
    std::function<void()> detach;
  };
  std::shared_ptr<Storage> _storage;
  std::vector<View> _views;
};

using ByteBufferPtr = std::shared_ptr<ByteBuffer>;

}  // namespace jsb
