// The character path against the fast paths, for every pair of HZ, GB,
// BIG5 and UTF-8. The input's first byte picks the pair, LF or CR LF and
// the span sizes; the rest is the text. Each run checks that the character
// path writes the fast path's bytes, whole and in spans with the least
// room (the character path's and the fast coder's own), and in one call
// with the room of the character path's bound; on each block width that
// runs here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tests/character_path_check.h"
#include "util/block_width.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<EncodingPair>& pairs = every_encoding_pair();
  EncodingPair pair = pairs[data[0] % pairs.size()];
  bool crlf = data[0] / pairs.size() % 2 == 1;
  static const size_t SPAN_SIZES[] = {1, 2, 3, 5, 7, 16, 64, 1029, 4096, 1023, 1024};
  size_t span = SPAN_SIZES[data[0] / (2 * pairs.size()) % (sizeof SPAN_SIZES / sizeof SPAN_SIZES[0])];
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

  const PathPlan whole;
  const PathPlan in_spans{{span, 1, span + 1}, 0};
  std::string path = character_path(input, pair, crlf, whole);
  std::string path_in_spans = character_path(input, pair, crlf, in_spans);
  fuzz_check(path_in_spans == path, "the character path's bytes do not depend on the spans", path_in_spans, path);
  std::string in_bound;
  fuzz_check(character_path_in_bound(input, pair, crlf, in_bound), "the bound's room takes all in one call");
  fuzz_check(in_bound == path, "the same bytes in the bound's room", in_bound, path);
  for (BlockWidth width : {BlockWidth::BLOCKS_16, BlockWidth::BLOCKS_32}) {
    if (!block_width_runs_here(width)) continue;
    std::string fast = fast_path(width, input, pair, crlf, whole);
    fuzz_check(fast == path, "the character path writes the fast path's bytes", path, fast);
    std::string fast_in_spans = fast_path(width, input, pair, crlf, in_spans);
    fuzz_check(fast_in_spans == path, "the same in spans, least room", path, fast_in_spans);
  }
  return 0;
}
