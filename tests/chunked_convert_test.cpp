// A large input in chunks on several threads against the same input on one:
// every conversion the coders make, both line ends, chunks down to a byte,
// over the fuzz seeds and over texts that put every kind of state at a cut.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli/chunked_convert.h"
#include "cli/transcode.h"
#include "engine/code_tables.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

struct Conversion {
  const char* name;
  EncodingType source;
  EncodingType target;
};

const Conversion CONVERSIONS[] = {
    {"GB to BIG5", ENC_GB, ENC_BIG5},     {"BIG5 to GB", ENC_BIG5, ENC_GB},     {"GB to HZ", ENC_GB, ENC_HZ},
    {"HZ to GB", ENC_HZ, ENC_GB},         {"BIG5 to HZ", ENC_BIG5, ENC_HZ},     {"HZ to BIG5", ENC_HZ, ENC_BIG5},
    {"GB to UTF-8", ENC_GB, ENC_UTF8},    {"BIG5 to UTF-8", ENC_BIG5, ENC_UTF8}, {"HZ to UTF-8", ENC_HZ, ENC_UTF8},
    {"UTF-8 to GB", ENC_UTF8, ENC_GB},    {"UTF-8 to BIG5", ENC_UTF8, ENC_BIG5}, {"UTF-8 to HZ", ENC_UTF8, ENC_HZ},
};

class Chunked : public ::testing::Test {
 protected:
  // The bytes convert_text_file writes for `text` read from a file.
  std::string convert(const std::string& text, const Conversion& c, bool crlf, const ChunkPlan& plan) {
    write_file(dir.file("in"), text);
    TextFile* input = open_text_input(dir.file("in").c_str());
    TextFile* output = create_text_output(dir.file("out").c_str());
    EXPECT_TRUE(input && output);
    if (!input || !output) return {};
    EXPECT_TRUE(convert_text_file(input, c.source, output, c.target, crlf, plan));
    EXPECT_TRUE(close_text_file(output));
    close_text_file(input);
    return read_file(dir.file("out"));
  }

  // Every conversion with LF (and with CR LF unless lf_only), on one thread
  // and with each plan.
  void expect_as_one_thread(const std::string& text, const std::vector<ChunkPlan>& plans, bool lf_only = false) {
    for (const Conversion& c : CONVERSIONS) {
      for (bool crlf : {false, true}) {
        if (crlf && lf_only) continue;
        std::string one_thread = convert(text, c, crlf, ChunkPlan{});
        for (const ChunkPlan& plan : plans) {
          SCOPED_TRACE(std::string(c.name) + (crlf ? ", CR LF" : ", LF") + ", " + std::to_string(plan.threads) +
                       " threads, chunks of " + std::to_string(plan.chunk_size) + " after " +
                       std::to_string(plan.threshold));
          std::string chunked = convert(text, c, crlf, plan);
          ASSERT_EQ(chunked.size(), one_thread.size());
          ASSERT_TRUE(chunked == one_thread) << "differs from byte " << first_difference(chunked, one_thread);
        }
      }
    }
  }

  static size_t first_difference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
  }

  TempDir dir;
};

ChunkPlan plan_of(int threads, size_t chunk_size, size_t threshold, ChunkCounts* counts = nullptr) {
  ChunkPlan plan;
  plan.threads = threads;
  plan.chunk_size = chunk_size;
  plan.threshold = threshold;
  plan.counts = counts;
  return plan;
}

// ---- Texts with every kind of state at a cut ----

// Pieces of text that leave a coder in each of its states at their end, or
// that a cut after them (or inside them) must not change.
const char* const PIECES[] = {
    "\n", "\n", "\n", "\r\n", "\r\n", "\r", "plain words ", "~", "~~", "~\n", "~{", "~}", "~{<V~}",
    "~{<V\n=;~}",                   // a passage over a line end
    "~{<V=;",                       // a passage left open
    "\xB0\xA1\xC4\xE3", "\xA4\x40\xA5\x41",  // GB and BIG5 pairs
    "\xB0\n",                       // a lead byte before a line end
    "\xB0", "\x80", "\xFF", "\xA1\x7E",
    "\xE4\xB8\xAD\xE6\x96\x87",     // UTF-8 characters
    "\xEF\xBB\xBF",                 // a byte order mark
    "\xF0\x9F\x98\x80", "\xC2\xA9", "\xED\xA0\x80", "\xE4\xB8", "\xC0\xAF",
};

std::string random_text(std::mt19937& rng, size_t length, bool long_lines) {
  std::uniform_int_distribution<size_t> pick(0, std::size(PIECES) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::string text;
  while (text.size() < length) {
    int roll = percent(rng);
    if (roll < 3) {
      text += '\0';  // a zero byte: the rest of its piece is passed over
    } else if (roll < 4 && long_lines) {
      // A line of several 1023-byte pieces.
      text += std::string(1000 + rng() % 2500, static_cast<char>('a' + rng() % 26));
    } else {
      text += PIECES[pick(rng)];
    }
  }
  return text;
}

TEST_F(Chunked, FuzzSeedsAsOneThread) {
  std::string seeds;
  for (const char* folder : {"fuzz_convert", "fuzz_utf8_convert", "fuzz_text_file"}) {
    std::string path = std::string(HANSWAP_SOURCE_DIR) + "/fuzz/corpus/" + folder;
    for (const std::string& name : list_names(path)) {
      std::string seed = read_file(path + "/" + name);
      SCOPED_TRACE(name);
      // A few chunks for each, the small ones a byte or two long.
      expect_as_one_thread(seed, {plan_of(2, 1 + seed.size() / 10, 1)}, true);
      seeds += seed + "\n";
    }
  }
  // All of them one after the other: their states meet at the cuts.
  expect_as_one_thread(seeds, {plan_of(4, 64, 100), plan_of(3, 1024, 0)});
}

TEST_F(Chunked, RandomTextsAsOneThread) {
  std::mt19937 rng(1843);
  for (int round = 0; round < 4; ++round) {
    std::string text = random_text(rng, 3000, round % 2 == 1);
    SCOPED_TRACE("round " + std::to_string(round));
    expect_as_one_thread(text, {plan_of(3, 7, 10), plan_of(4, 50, 0), plan_of(2, 700, 3), plan_of(4, 5000, 0)});
  }
}

// The input's bytes come in fills of TEXT_READ_BUFFER_SIZE: a CR LF split
// between two fills, and a 0x1A that ends the input.
TEST_F(Chunked, FillEndsAndCtrlZAsOneThread) {
  std::mt19937 rng(1995);
  std::string text = random_text(rng, 3 * TEXT_READ_BUFFER_SIZE, true);
  for (size_t fill = 1; fill <= 2; ++fill) {
    text.replace(fill * TEXT_READ_BUFFER_SIZE - 1, 2, "\r\n");
    text.replace(fill * TEXT_READ_BUFFER_SIZE + 200, 4, "~{<V");
  }
  std::vector<ChunkPlan> plans = {plan_of(3, 4096, 0), plan_of(4, 65536, 70000)};
  expect_as_one_thread(text, plans);
  text.insert(text.size() - 5000, "\x1A" "after the end\n");
  expect_as_one_thread(text, plans);
}

// A byte order mark is dropped only at the very start of a UTF-8 input;
// one that starts a later chunk is a character.
TEST_F(Chunked, ByteOrderMarkOnlyAtTheStart) {
  std::string line = "\xEF\xBB\xBF\xE4\xB8\xAD\n";
  std::string text;
  for (int i = 0; i < 200; ++i) text += line;
  for (const Conversion& c : CONVERSIONS) {
    if (c.source != ENC_UTF8) continue;
    std::string one_thread = convert(text, c, false, ChunkPlan{});
    EXPECT_EQ(convert(text, c, false, plan_of(4, line.size(), 0)), one_thread) << c.name;
    EXPECT_EQ(convert(text, c, false, plan_of(4, 3 * line.size(), line.size())), one_thread) << c.name;
  }
}

// Cut after an LF, a chunk starts from the state of a line's start: only
// what spans the cut (a passage, a lead byte that takes the LF, a character
// or HZ run over a zero byte's pass) makes a chunk be converted again. A byte order mark, four-byte and
// malformed UTF-8 change nothing there.
TEST_F(Chunked, OnlyPassagesOverCutsConvertAgain) {
  std::string lines;
  std::mt19937 rng(7);
  const char* const line_pieces[] = {"\xB0\xA1\xC4\xE3", "\xEF\xBB\xBF", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
                                     "\xC2",             "~~ a ~ b",     "~{<V~}",           "\xA4\x40"};
  while (lines.size() < 200000) {
    // A zero byte passes over the rest of its line: at the line's start,
    // it leaves nothing pending after it.
    if (rng() % 10 == 0) lines += '\0';
    for (auto i = rng() % 12; i > 0; --i) lines += line_pieces[rng() % std::size(line_pieces)];
    // A lone lead byte takes the byte after it: not the line's LF.
    lines += rng() % 3 == 0 ? " .\r\n" : " .\n";
  }
  for (const Conversion& c : CONVERSIONS) {
    for (bool crlf : {false, true}) {
      ChunkCounts counts;
      std::string chunked = convert(lines, c, crlf, plan_of(3, 4096, 0, &counts));
      EXPECT_EQ(chunked, convert(lines, c, crlf, ChunkPlan{})) << c.name;
      EXPECT_GT(counts.chunks, 40u) << c.name;
      EXPECT_EQ(counts.converted_again, 0u) << c.name << (crlf ? ", CR LF" : ", LF");
    }
  }
  // A passage over every line end: every chunk but the first again, with
  // the same bytes.
  std::string passage = "~{" + std::string(20000, '<') + "\n~}\n";
  ChunkCounts counts;
  Conversion hz_to_gb = CONVERSIONS[3];
  EXPECT_EQ(convert(passage, hz_to_gb, true, plan_of(2, 100, 0, &counts)),
            convert(passage, hz_to_gb, true, ChunkPlan{}));
  EXPECT_EQ(counts.converted_again, counts.chunks - 1);
}

// Below the threshold no chunk is made.
TEST_F(Chunked, SmallInputStaysOnOneThread) {
  ChunkCounts counts;
  std::string text(5000, 'a');
  EXPECT_EQ(convert(text, CONVERSIONS[0], true, plan_of(4, 100, 10000, &counts)), text);
  EXPECT_EQ(counts.chunks, 0u);
}

// ---- The binary ----

// A file past the threshold, converted by a run of one match with -j4 and
// with -j1, into a file and to standard output.
TEST(ChunkedRun, LargeFileWithJ4AsWithJ1) {
  TempDir dir;
  std::mt19937 rng(2027);
  std::string text;
  while (text.size() < CHUNKED_INPUT_THRESHOLD + 6 * CHUNK_SIZE) {
    // A third of the line ends inside a passage: some chunks are cut there.
    text += rng() % 3 == 0 ? "~{<V=;\r\n~}" : "plain \xB0\xA1~~\xC4\xE3 ~{<V~} text\r\n";
    if (rng() % 5000 == 0) text += std::string(3000, 'x');
  }
  write_file(dir.file("big.hz"), text);
  for (const char* target : {"-b5", "-u8"}) {
    for (const char* jobs : {"-j1", "-j4"}) {
      std::string folder = std::string("out") + jobs;
      RunResult run = run_hanswap({"-v", jobs, target, "big.hz", folder + "/"}, {.cwd = dir.path});
      ASSERT_EQ(run.status, 0) << run.err;
      run = run_hanswap({"-v", jobs, target, "-c", "big.hz"}, {.cwd = dir.path, .stdout_file = dir.file(folder + ".c")});
      ASSERT_EQ(run.status, 0) << run.err;
    }
    std::string name = std::string("big.") + (target == "-b5"s ? "b5" : "utf8");
    std::string one = read_file(dir.file("out-j1/" + name));
    EXPECT_GT(one.size(), text.size() / 2) << target;
    EXPECT_TRUE(read_file(dir.file("out-j4/" + name)) == one) << target;
    EXPECT_TRUE(read_file(dir.file("out-j4.c")) == one) << target;
    EXPECT_TRUE(read_file(dir.file("out-j1.c")) == one) << target;
  }
}

}  // namespace
