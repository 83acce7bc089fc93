/*
 * Reads and writes little-endian values over a byte vector that copies of a ByteBuffer share,
 * while position and overrun mark belong to each copy. Reads pass through Need before touching the
 * bytes; once it fails, the overrun mark stays set, so one ok() check covers everything read so
 * far. Writers append at the end and leave the read position alone.
 */
#include "platform/toolkit/byte_buffer.h"

#include <algorithm>
#include <cstring>

namespace gui {

ByteBuffer::ByteBuffer(std::vector<uint8_t> bytes)
    : _bytes(std::make_shared<std::vector<uint8_t>>(std::move(bytes))) {}

ByteBuffer::ByteBuffer(const uint8_t* data, size_t size)
    : _bytes(std::make_shared<std::vector<uint8_t>>(data, data + size)) {}

const std::vector<uint8_t>& ByteBuffer::bytes() const { return *_bytes; }

bool ByteBuffer::Need(size_t count) {
  // The position can lie past the end after Skip or set_position, and the subtraction would then
  // wrap around. With length 10 and position 8, asking for 4 fails and moves the position to 10.
  if (_pos > length() || length() - _pos < count) {
    _overrun = true;
    _pos = length();
    return false;
  }
  return true;
}

uint8_t ByteBuffer::ReadByte() {
  if (!Need(1)) return 0;
  return (*_bytes)[_pos++];
}

uint16_t ByteBuffer::ReadUshort() {
  if (!Need(2)) return 0;
  const uint8_t* p = _bytes->data() + _pos;
  _pos += 2;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int16_t ByteBuffer::ReadShort() { return static_cast<int16_t>(ReadUshort()); }

uint32_t ByteBuffer::ReadUint() {
  if (!Need(4)) return 0;
  const uint8_t* p = _bytes->data() + _pos;
  _pos += 4;
  // Widened before shifting, because a top byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t ByteBuffer::ReadInt() { return static_cast<int32_t>(ReadUint()); }

float ByteBuffer::ReadFloat() {
  uint32_t bits = ReadUint();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

std::optional<std::string> ByteBuffer::ReadNullableString() {
  uint16_t len = ReadUshort();
  if (len == 0xFFFF) return std::nullopt;
  // A string cut short reads as empty, not as nullopt; only ok() tells it from a real empty one.
  if (!Need(len)) return std::string();
  std::string s(reinterpret_cast<const char*>(_bytes->data() + _pos), len);
  _pos += len;
  return s;
}

std::string ByteBuffer::ReadString() { return ReadNullableString().value_or(std::string()); }

Color ByteBuffer::ReadColor() {
  Color c;
  c.r = ReadByte() / 255.0f;
  c.g = ReadByte() / 255.0f;
  c.b = ReadByte() / 255.0f;
  c.a = ReadByte() / 255.0f;
  return c;
}

std::vector<uint8_t> ByteBuffer::ReadBytes(size_t count) {
  if (!Need(count)) return {};
  std::vector<uint8_t> out(_bytes->begin() + _pos, _bytes->begin() + _pos + count);
  _pos += count;
  return out;
}

bool ByteBuffer::Seek(size_t recordStart, int index) {
  size_t keep = _pos;
  _pos = recordStart;
  int count = ReadByte();
  // A missing section does not mark an overrun, so optional sections can be probed. After an
  // earlier overrun, though, this fails for any index.
  if (!ok() || index < 0 || index >= count) {
    _pos = keep;
    return false;
  }
  // For a record at 100, the entry of section 2 is at 100 + 1 + 8 = 109; an offset of 40 there
  // leads to 140.
  _pos = recordStart + 1 + 4 * static_cast<size_t>(index);
  uint32_t offset = ReadUint();
  if (!ok() || recordStart + offset > length()) {
    _overrun = true;
    _pos = keep;
    return false;
  }
  _pos = recordStart + offset;
  return true;
}

void ByteBuffer::WriteByte(uint8_t v) { _bytes->push_back(v); }

void ByteBuffer::WriteUshort(uint16_t v) {
  _bytes->push_back(v & 0xff);
  _bytes->push_back(v >> 8);
}

void ByteBuffer::WriteUint(uint32_t v) {
  for (int i = 0; i < 4; ++i) _bytes->push_back((v >> (8 * i)) & 0xff);
}

void ByteBuffer::WriteFloat(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  WriteUint(bits);
}

void ByteBuffer::WriteString(const std::string& s) {
  // Stops at 0xFFFE because the length 0xFFFF is the "no string" marker.
  size_t len = std::min<size_t>(s.size(), 0xFFFE);
  WriteUshort(static_cast<uint16_t>(len));
  _bytes->insert(_bytes->end(), s.begin(), s.begin() + len);
}

void ByteBuffer::WriteColor(const Color& c) {
  // Adding 0.5 rounds to nearest: 0.5 becomes 128, where plain truncation would give 127.
  auto q = [](float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
  WriteByte(q(c.r));
  WriteByte(q(c.g));
  WriteByte(q(c.b));
  WriteByte(q(c.a));
}

void ByteBuffer::WriteBytes(const uint8_t* data, size_t size) {
  _bytes->insert(_bytes->end(), data, data + size);
}

void ByteBuffer::PatchUint(size_t pos, uint32_t v) {
  // Only overwrites existing bytes, so the four must be written first; otherwise nothing happens.
  if (pos + 4 > _bytes->size()) return;
  for (int i = 0; i < 4; ++i) (*_bytes)[pos + i] = (v >> (8 * i)) & 0xff;
}

}  // namespace gui
