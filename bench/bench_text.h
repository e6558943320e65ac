// Generated text for the micro benchmarks: GB2312 or BIG5 lines with ASCII,
// or HZ made from GB2312 text, as the stream delivers it (LF line ends).
#pragma once

#include <random>
#include <string>

#include "engine/encoding.h"

inline std::string bench_text(EncodingType encoding, size_t size) {
  std::mt19937 rng(2026);
  std::string text;
  text.reserve(size + 256);
  bool in_run = false;
  while (text.size() < size) {
    int width = 20 + static_cast<int>(rng() % 50);
    for (int i = 0; i < width; ++i) {
      bool ascii = rng() % 10 == 0;
      if (ascii) {
        if (in_run) text += "~}", in_run = false;
        text += static_cast<char>('a' + rng() % 26);
        continue;
      }
      unsigned lead = 0xB0 + rng() % 0x27, trail = 0xA1 + rng() % 0x5E;
      if (encoding == ENC_BIG5) lead = 0xA4 + rng() % 0x22, trail = rng() % 2 ? 0x40 + rng() % 0x3F : 0xA1 + rng() % 0x5E;
      if (encoding == ENC_HZ) {
        if (!in_run) text += "~{", in_run = true;
        lead &= 0x7F, trail &= 0x7F;
      }
      text += static_cast<char>(lead);
      text += static_cast<char>(trail);
    }
    if (in_run) text += "~}", in_run = false;
    text += '\n';
  }
  return text;
}
