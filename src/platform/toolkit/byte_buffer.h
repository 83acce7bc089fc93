// ByteBuffer: a little-endian reader (and writer) over bytes, used for package descriptions.
//
// Reads past the end never throw: they return zeros and mark the buffer as overrun, so a
// parser reads a whole record and then checks ok() once. Strings are stored as a 16-bit
// length followed by UTF-8 bytes; the length 0xFFFF stands for "no string".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/types.h"

namespace gui {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::vector<uint8_t> bytes);
  ByteBuffer(const uint8_t* data, size_t size);

  size_t length() const { return _bytes ? _bytes->size() : 0; }
  size_t position() const { return _pos; }
  void set_position(size_t pos) { _pos = pos; }
  size_t bytesRemaining() const { return _pos < length() ? length() - _pos : 0; }
  void Skip(size_t count) { _pos += count; }
  bool ok() const { return !_overrun; }
  const std::vector<uint8_t>& bytes() const;

  uint8_t ReadByte();
  bool ReadBool() { return ReadByte() != 0; }
  int16_t ReadShort();
  uint16_t ReadUshort();
  int32_t ReadInt();
  uint32_t ReadUint();
  float ReadFloat();
  std::string ReadString();
  // The "no string" marker reads as nullopt.
  std::optional<std::string> ReadNullableString();
  Color ReadColor();  // four bytes r, g, b, a
  std::vector<uint8_t> ReadBytes(size_t count);

  // Records made of sections start with a section count (u8) and a table of u32 offsets,
  // relative to the record's start. Moves to section `index` of the record at `recordStart`;
  // false (position unchanged) when the record has no such section.
  bool Seek(size_t recordStart, int index);

  // Writing appends at the end (used by the package compiler and by tests).
  void WriteByte(uint8_t v);
  void WriteBool(bool v) { WriteByte(v ? 1 : 0); }
  void WriteShort(int16_t v) { WriteUshort(static_cast<uint16_t>(v)); }
  void WriteUshort(uint16_t v);
  void WriteInt(int32_t v) { WriteUint(static_cast<uint32_t>(v)); }
  void WriteUint(uint32_t v);
  void WriteFloat(float v);
  void WriteString(const std::string& s);
  void WriteNullString() { WriteUshort(0xFFFF); }
  void WriteColor(const Color& c);
  void WriteBytes(const uint8_t* data, size_t size);
  // Overwrites a u32 at `pos` (for offsets filled in after the fact).
  void PatchUint(size_t pos, uint32_t v);

 private:
  bool Need(size_t count);
  std::shared_ptr<std::vector<uint8_t>> _bytes = std::make_shared<std::vector<uint8_t>>();
  size_t _pos = 0;
  bool _overrun = false;
};

}  // namespace gui
