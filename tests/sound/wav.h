// Writes small PCM WAV files for the sound tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/engine_fixture.h"

namespace zarvo::test {

// A mono 16-bit sine tone of `ms` milliseconds.
inline std::string MakeWav(int ms, int rate = 22050, double hz = 440) {
  const uint32_t samples = uint32_t(rate) * uint32_t(ms) / 1000;
  std::string out;
  auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff)); };
  auto u16 = [&out](uint16_t v) { out.push_back(char(v & 0xff)); out.push_back(char(v >> 8)); };
  out += "RIFF";
  u32(36 + samples * 2);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(uint32_t(rate));
  u32(uint32_t(rate) * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i)
    u16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * hz * double(i) / rate))));
  return out;
}

inline void WriteWav(const std::filesystem::path& path, int ms) { WriteFile(path, MakeWav(ms)); }

}  // namespace zarvo::test
