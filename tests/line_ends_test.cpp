// The line-end translation over buffers, on both block widths this
// processor runs (each test calls the loops of its width), against the
// byte-by-byte references of tests/text_reference.h.
#include "util/line_ends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/text_reference.h"
#include "util/block_width.h"

namespace {

// Each output is written into a buffer of exactly the room the function
// may use, so that a sanitizer build catches a store past it.
std::string without_cr_before_lf(BlockWidth width, const std::string& in) {
  std::vector<char> out(in.size() + 1);
  size_t size = copy_without_cr_before_lf_at(width, in.data(), in.size(), out.data());
  return std::string(out.data(), size);
}

// The same in place: the input CR_LF_IN_PLACE_GAP bytes into a buffer of
// exactly that much more, the copy written from its start.
std::string without_cr_before_lf_in_place(BlockWidth width, const std::string& in) {
  std::vector<char> buffer(CR_LF_IN_PLACE_GAP + in.size());
  std::copy(in.begin(), in.end(), buffer.begin() + CR_LF_IN_PLACE_GAP);
  size_t size = copy_without_cr_before_lf_at(width, buffer.data() + CR_LF_IN_PLACE_GAP, in.size(), buffer.data());
  return std::string(buffer.data(), size);
}

std::string with_crlf(BlockWidth width, const std::string& in) {
  std::vector<char> out(2 * in.size() + 1);
  char* end = expand_line_ends_at(width, in.data(), in.data() + in.size(), out.data());
  return std::string(out.data(), end);
}

// Without a 0x1A (which the read cuts at before the copy), a read delivers
// the CR LF copy of the bytes.
std::string reference_without_cr_before_lf(const std::string& in) { return reference_delivered(in); }

class LineEnds : public testing::TestWithParam<BlockWidth> {
 protected:
  void SetUp() override {
    if (!block_width_runs_here(width)) GTEST_SKIP() << "this processor does not run blocks of this width";
  }
  const BlockWidth width = GetParam();
};

// Sizes around every block and span edge of both paths.
std::vector<size_t> sizes_to_try() {
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 200; ++size) sizes.push_back(size);
  for (size_t size : {255, 256, 257, 1023, 1024, 1025, 4095, 4096, 4097}) sizes.push_back(size);
  return sizes;
}

TEST_P(LineEnds, EachCrAndLfAtEveryPlace) {
  // One CR, LF or CR LF moved through every place of inputs of every size
  // near the blocks' edges, among letters and among other CRs and LFs.
  for (size_t size : sizes_to_try()) {
    if (size > 300) continue;
    for (const char* mark : {"\r", "\n", "\r\n", "\r\r\n", "\n\r"}) {
      std::string m = mark;
      for (char fill : {'a', '\r', '\n'}) {
        for (size_t at = 0; at + m.size() <= size; ++at) {
          std::string in(size, fill);
          in.replace(at, m.size(), m);
          ASSERT_EQ(without_cr_before_lf(width, in), reference_without_cr_before_lf(in)) << "size " << size << " at " << at;
          ASSERT_EQ(without_cr_before_lf_in_place(width, in), reference_without_cr_before_lf(in))
              << "in place, size " << size << " at " << at;
          ASSERT_EQ(with_crlf(width, in), reference_crlf(in)) << "size " << size << " at " << at;
        }
      }
    }
  }
}

TEST_P(LineEnds, CrAtTheVeryEndStays) {
  for (size_t size : sizes_to_try()) {
    if (size == 0) continue;
    std::string in(size - 1, 'x');
    in += '\r';
    EXPECT_EQ(without_cr_before_lf(width, in), in) << "size " << size;
  }
}

TEST_P(LineEnds, RandomTextOfManyLineEnds) {
  // Bytes drawn mostly from CR, LF and high bytes, so that blocks hold many
  // of them and the re-stores overlap.
  std::mt19937 random(15);
  const char alphabet[] = {'\r', '\n', '\r', '\n', 'a', '~', '\0', '\xb0', '\xa1'};
  for (size_t size : sizes_to_try()) {
    for (int round = 0; round < 4; ++round) {
      std::string in(size, '\0');
      for (char& c : in) c = alphabet[random() % sizeof alphabet];
      ASSERT_EQ(without_cr_before_lf(width, in), reference_without_cr_before_lf(in)) << "size " << size;
      ASSERT_EQ(without_cr_before_lf_in_place(width, in), reference_without_cr_before_lf(in)) << "in place, size " << size;
      ASSERT_EQ(with_crlf(width, in), reference_crlf(in)) << "size " << size;
    }
  }
}

TEST_P(LineEnds, EachPlaceReadFromItsOwnBuffer) {
  // The input sits at every offset of a larger buffer, its bytes after it
  // all CR and LF: nothing from beyond the input's end may count.
  std::string whole(4096 + 64, '\n');
  for (size_t i = 0; i < 4096; ++i) whole[i] = "ab\r\n\xc4\xe3"[i % 6];
  for (size_t offset = 0; offset < 64; ++offset) {
    for (size_t size : {31, 32, 33, 63, 64, 65, 127, 128, 129, 4000}) {
      std::string in = whole.substr(offset, size);
      std::vector<char> out(2 * size + 1);
      size_t got = copy_without_cr_before_lf_at(width, whole.data() + offset, size, out.data());
      ASSERT_EQ(std::string(out.data(), got), reference_without_cr_before_lf(in)) << offset << " " << size;
      char* end = expand_line_ends_at(width, whole.data() + offset, whole.data() + offset + size, out.data());
      ASSERT_EQ(std::string(out.data(), end), reference_crlf(in)) << offset << " " << size;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, LineEnds, testing::Values(BlockWidth::BLOCKS_16, BlockWidth::BLOCKS_32),
                         [](const testing::TestParamInfo<BlockWidth>& case_info) {
                           return std::string(case_info.param == BlockWidth::BLOCKS_32 ? "Blocks32" : "Blocks16");
                         });

}  // namespace
