// What the fuzz targets share: a check that ends the run when an invariant
// breaks (libFuzzer then keeps the input as a crash artifact), and the line
// pieces that read_text_line delivers from given bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string fuzz_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// Aborts with the broken invariant and, when given, what came out and what
// was expected (in hex).
inline void fuzz_check(bool ok, const char* invariant, const std::string& got = {},
                       const std::string& expected = {}) {
  if (ok) return;
  std::fprintf(stderr, "\ninvariant broken: %s\n", invariant);
  if (!got.empty() || !expected.empty()) {
    std::fprintf(stderr, "  got:      %s\n", fuzz_hex(got).c_str());
    std::fprintf(stderr, "  expected: %s\n", fuzz_hex(expected).c_str());
  }
  std::abort();
}

// The same for a count or a small code.
inline void fuzz_check_number(long got, long expected, const char* invariant) {
  if (got == expected) return;
  std::fprintf(stderr, "\ninvariant broken: %s\n  got: %ld, expected: %ld\n", invariant, got,
               expected);
  std::abort();
}

// The lines, or pieces of long lines, in which read_text_line with a buffer
// of line_size bytes delivers the bytes: at most line_size - 1 bytes each,
// each ending after its LF.
inline std::vector<std::string> fuzz_line_pieces(const std::string& delivered, size_t line_size) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : delivered) {
    piece += c;
    if (c == '\n' || piece.size() == line_size - 1) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// A piece as the engine sees it: up to its first zero byte.
inline std::string fuzz_up_to_zero(const std::string& piece) {
  size_t zero = piece.find('\0');
  return zero == std::string::npos ? piece : piece.substr(0, zero);
}
