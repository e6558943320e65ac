// The character path (decoder, exchange, encoder) against each of the
// twelve conversions' fast paths, byte for byte: over every pair code in a
// few contexts, every four-byte form of the plane and a sample beyond,
// every UTF-8 character of the plane and malformed sequences, the ends of
// input, random mixed texts and the fuzz seeds; whole and in spans with the
// least room, with LF and with CR LF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/character_path_check.h"
#include "tests/test_support.h"
#include "tests/utf8_convert_model.h"

namespace {

std::string byte_string(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

// Where two outputs first differ, with the bytes around it.
std::string first_difference(const std::string& fast, const std::string& path) {
  size_t at = 0;
  while (at < fast.size() && at < path.size() && fast[at] == path[at]) ++at;
  size_t from = at < 16 ? 0 : at - 16;
  return "at byte " + std::to_string(at) + "\n  fast: " + hex_bytes(fast.substr(from, 40)) +
         "\n  path: " + hex_bytes(path.substr(from, 40));
}

// The span plans: whole, and spans of several sizes with the least room.
const std::vector<PathPlan>& span_plans() {
  static const std::vector<PathPlan> plans = {
      {{1 << 22}, 1 << 16}, {{1}, 0}, {{2}, 0}, {{3}, 0}, {{7}, 0}, {{1029}, 0}, {{1, 2, 3, 7, 1029}, 0}};
  return plans;
}

class PathMatch : public testing::TestWithParam<EncodingPair> {
 protected:
  // The two paths give the same bytes in every plan (or in the whole one
  // and the mixed spans, for the long texts), with LF and CR LF.
  void expect_same(const std::string& input, const std::string& what, bool every_plan = true) {
    for (bool crlf : {false, true}) {
      for (size_t i = 0; i < span_plans().size(); ++i) {
        if (!every_plan && i != 0 && i != span_plans().size() - 1) continue;
        const PathPlan& plan = span_plans()[i];
        std::string fast = fast_path(program_block_width(), input, GetParam(), crlf, plan);
        std::string path = character_path(input, GetParam(), crlf, plan);
        ASSERT_EQ(fast == path, true) << what << (crlf ? ", CR LF" : "") << ", plan " << i << ": "
                                      << first_difference(fast, path)
                                      << (input.size() <= 24 ? "\n  input: " + hex_bytes(input) : "");
      }
    }
  }
};

TEST_P(PathMatch, PairCodes) {
  // Every lead 0x80-0xFF with every second byte, alone between ASCII, inside
  // a passage (as it stands and seven-bit), and before a tilde, a passage, a
  // digit, an LF and another lead byte.
  const std::vector<std::pair<std::string, std::string>> contexts = {
      {"a", "b\n"}, {"~{", "~}\n"}, {"", "~x"}, {"", "~{!!~}"}, {"", "5\n"}, {"", "\n"}, {"", "\xB0"}, {"~", "~~"}};
  for (const auto& [before, after] : contexts) {
    std::string text;
    for (int lead = 0x80; lead <= 0xFF; ++lead)
      for (int trail = 0; trail <= 0xFF; ++trail) text += before + byte_string({lead, trail}) + after;
    expect_same(text, "pairs in \"" + before + "\" \"" + after + "\"", false);
  }
  // And each code alone, as the whole input (its end applied after it).
  const PathPlan small_room{{1 << 20}, 256};
  for (bool crlf : {false, true})
    for (int lead = 0x80; lead <= 0xFF; ++lead)
      for (int trail = 0; trail <= 0xFF; ++trail) {
        std::string alone = byte_string({lead, trail});
        std::string fast = fast_path(program_block_width(), alone, GetParam(), crlf, small_room);
        std::string path = character_path(alone, GetParam(), crlf, small_room);
        ASSERT_EQ(hex_bytes(path), hex_bytes(fast)) << "input " << hex_bytes(alone) << (crlf ? ", CR LF" : "");
      }
  std::string seven_bit;
  for (int lead = 0; lead <= 0x7F; ++lead)
    for (int trail = 0; trail <= 0xFF; ++trail) seven_bit += "~{" + byte_string({lead, trail}) + "~}\n";
  expect_same(seven_bit, "seven-bit pairs in passages", false);
}

TEST_P(PathMatch, FourByteForms) {
  // Every form of the plane (0x81308130-0x8431A439), whole, before a digit
  // and cut after three bytes; and a sample of those beyond it.
  std::string whole, before_digit, cut;
  auto add = [&](int b1, int b2, int b3, int b4) {
    std::string form = byte_string({b1, b2, b3, b4});
    whole += form + "a";
    before_digit += form + "7";
    cut += form.substr(0, 3) + "a";
  };
  for (int b1 = 0x81; b1 <= 0x84; ++b1)
    for (int b2 = '0'; b2 <= '9'; ++b2)
      for (int b3 = 0x81; b3 <= 0xFE; ++b3)
        for (int b4 = '0'; b4 <= '9'; ++b4) add(b1, b2, b3, b4);
  for (int b1 = 0x85; b1 <= 0xFE; b1 += 3)
    for (int b2 = '0'; b2 <= '9'; b2 += 4)
      for (int b3 = 0x81; b3 <= 0xFE; b3 += 7) add(b1, b2, b3, '0' + (b1 + b3) % 10);
  expect_same(whole, "four-byte forms", false);
  expect_same(before_digit, "four-byte forms before a digit", false);
  expect_same(cut, "four-byte forms cut", false);
}

TEST_P(PathMatch, Utf8Characters) {
  // Every character of the plane, a sample beyond it, and malformed
  // sequences (overlong forms, surrogates, past U+10FFFF, cut and stray).
  std::string text;
  for (uint32_t c = 1; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) text += model_utf8(c) + (c % 64 == 0 ? "\n" : "");
  for (uint32_t c = 0x10000; c <= 0x10FFFF; c += 0x1003) text += model_utf8(c);
  expect_same(text, "UTF-8 characters", false);
  const std::vector<std::string> malformed = {
      "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xC2",
      "\xE4\xB8", "\xF0\x9F\x98", "\x80\x80", "\xFF\xFE", "\xE4\xB8~", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB"};
  std::string all;
  for (const std::string& m : malformed) {
    expect_same(m, "malformed " + hex_bytes(m));
    expect_same("a" + m + "b~{\n", "malformed inside text " + hex_bytes(m));
    all += m + "x";
  }
  expect_same(all, "malformed sequences together");
}

TEST_P(PathMatch, EndsOfInput) {
  // The end in every place that holds bytes: a tilde, a lead byte, a lead
  // byte and a digit, and a lead byte after them; in text, in a run, in a
  // passage; after a zero byte.
  const std::vector<std::string> ends = {
      "~", "a~", "\xB0", "\xB0\xA1~", "\x81\x30", "\x81\x30\x81", "\x8A\x30\x81", "\x8A\x30", "\xB0\xA1\x81\x30\x81", "~{", "~{\x30",
      "~{\x30~", "~{!!~}~", "\xFF", "\x80", "\xB0\xA1", "\xB0\xA1~{", "~{!!", "a\xB0\0\n\xA1", "\xE4\xB8",
      "\xEF\xBB\xBF", "\0\n\xEF\xBB\xBF", "~\n", "\xB0~", "\x81\x30~", ""};
  for (const std::string& end : ends) expect_same(end, "input " + hex_bytes(end));
}

TEST_P(PathMatch, RandomTexts) {
  // Mixed bytes, weighted to the ones that change the coders' states.
  std::mt19937 random(20270104);
  auto next = [&](unsigned below) { return static_cast<unsigned>(random() % below); };
  static const char special_bytes[] = "~{}\n0159\x80\xFF\xA1\xB0\x81\x84\xFE\x7F\x40 \0\xEF\xBB\xBF\xE4\xC2\xF0\x9F";
  const std::string special(special_bytes, sizeof special_bytes - 1);
  for (int text_number = 0; text_number < 24; ++text_number) {
    std::string text;
    size_t size = 200 + next(3000);
    while (text.size() < size) {
      unsigned pick = next(10);
      if (pick < 4) {
        text += special[next(static_cast<unsigned>(special.size()))];
      } else if (pick < 7) {
        text += static_cast<char>(0xA1 + next(0x57));
        text += static_cast<char>(0xA1 + next(0x5E));
      } else {
        text += static_cast<char>(next(256));
      }
    }
    expect_same(text, "random text " + std::to_string(text_number));
  }
}

std::vector<std::string> seed_files(const std::string& target) {
  std::filesystem::path folder = std::filesystem::path(HANSWAP_SOURCE_DIR) / "fuzz" / "corpus" / target;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_P(PathMatch, FuzzSeeds) {
  size_t seeds = 0;
  for (const char* target : {"fuzz_convert", "fuzz_utf8_convert", "fuzz_every_pair"})
    for (const std::string& file : seed_files(target)) {
      expect_same(read_file(file), file);
      ++seeds;
    }
  EXPECT_GT(seeds, 40u);
}

TEST_P(PathMatch, BoundTakesAll) {
  // One call with the bound's room takes every byte and writes what the
  // fast path writes, for the inputs that grow the most.
  const std::vector<std::string> inputs = {
      std::string(300, '~'), std::string(300, '\x80'), std::string(300, '\n'), "\xB0\n\xB0\n\n~\xB0~\x80\n",
      std::string(100, '\xE4') + "\xB8\xAD~\x80\n", "\x81\x30\x81~\x81\x30\x81\n\x81\x30\x81",
      "~{\n\n\n~\n~~~", "\x88\x62\x88\x64\x87\x45", std::string("\xB0\0\n\xA1~", 6)};
  for (const std::string& repeated : inputs) {
    std::string input;
    for (int i = 0; i < 20; ++i) input += repeated;
    for (bool crlf : {false, true}) {
      std::string out;
      ASSERT_TRUE(character_path_in_bound(input, GetParam(), crlf, out)) << hex_bytes(repeated.substr(0, 20));
      EXPECT_EQ(out, fast_path(program_block_width(), input, GetParam(), crlf));
    }
  }
}

std::string pair_name(const testing::TestParamInfo<EncodingPair>& info) {
  return std::string(encoding_name(info.param.source)) + "To" + encoding_name(info.param.target);
}

INSTANTIATE_TEST_SUITE_P(All, PathMatch, testing::ValuesIn(every_encoding_pair()), pair_name);

}  // namespace
