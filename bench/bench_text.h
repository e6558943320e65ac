// Generated text for the micro benchmarks, shaped like the whole-process
// benchmark's inputs (bench/make_corpus.py): lines of 20 to 70 characters,
// mostly runs of 2 to 12 hanzi with full-width punctuation between them and
// now and then an ASCII word. GB2312 or BIG5, or HZ made from GB2312 text
// with every run of double-byte characters in "~{" "~}". LF line ends, as
// the stream delivers them.
#pragma once

#include <random>
#include <string>

#include "engine/encoding.h"

inline std::string bench_text(EncodingType encoding, size_t size) {
  std::mt19937 rng(2026);
  auto below = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  std::string text;
  text.reserve(size + 256);
  bool in_run = false;
  auto put_character = [&](unsigned lead, unsigned trail) {
    if (encoding == ENC_HZ) {
      if (!in_run) text += "~{", in_run = true;
      lead &= 0x7F, trail &= 0x7F;
    }
    text += static_cast<char>(lead);
    text += static_cast<char>(trail);
  };
  auto put_ascii = [&](const std::string& ascii) {
    if (in_run) text += "~}", in_run = false;
    text += ascii;
  };
  while (text.size() < size) {
    int width = 20 + static_cast<int>(below(51));
    while (width > 0) {
      unsigned kind = below(100);
      if (kind < 75) {
        int n = 2 + static_cast<int>(below(11));
        for (int i = 0; i < n; ++i) {
          if (encoding == ENC_BIG5)
            put_character(0xA4 + below(0x22), below(2) ? 0x40 + below(0x3F) : 0xA1 + below(0x5E));
          else
            put_character(0xB0 + below(0x27), 0xA1 + below(0x5E));
        }
        width -= n;
      } else if (kind < 90) {
        // A full-width comma or full stop.
        if (encoding == ENC_BIG5)
          put_character(0xA1, below(2) ? 0x41 : 0x43);
        else
          put_character(0xA3, below(2) ? 0xAC : 0xAE);
        width -= 1;
      } else {
        put_ascii(below(2) ? " ok " : " 2026 ");
        width -= 3;
      }
    }
    put_ascii("\n");
  }
  return text;
}
