// What the fuzz targets share: a check that ends the run when an invariant
// breaks (libFuzzer then keeps the input as a crash artifact).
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
