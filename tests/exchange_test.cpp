// The exchange beyond the code tables, and the flat tables' cells beyond
// them, judged by Python's codecs: what is written is always a code that
// Python's big5 (else cp950) or gb2312 codec reads; a character that the
// target holds gets its own code; a character the code tables cover gets
// their cell; and each flat table's cell beyond the code tables is the
// exchange of the character Python's gb18030 or big5hkscs codec reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "engine/code_tables.h"
#include "engine/exchange.h"
#include "engine/utf8_tables.h"
#include "tests/test_support.h"

namespace {

std::string hex(unsigned code) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%04X", code);
  return text;
}

// Prints "g2 PAIR CHAR" for every two-byte code gb18030 reads; "hk PAIR
// CHAR" for every code that big5hkscs reads and big5 and cp950 do not (the
// first character); "b5 CHAR CODE" for every character big5 (else cp950)
// writes, "r5 CODE" for every code they read; "gb CHAR CODE" for every
// character gb2312 writes (and gbk's reading of its codes), "r2 CODE" for
// every code gb2312 reads. All numbers in hex.
const char* const JUDGE = R"(out = []
def read(codec, pair):
    try:
        return pair.decode(codec)
    except UnicodeDecodeError:
        return ''
for lead in range(0x80, 0x100):
    for trail in range(0x100):
        pair, code = bytes([lead, trail]), lead << 8 | trail
        char = read('gb18030', pair)
        if len(char) == 1:
            out.append(f'g2 {code:x} {ord(char):x}')
        big5 = read('big5', pair) or read('cp950', pair)
        if big5:
            out.append(f'r5 {code:x} 0')
            for codec in ('big5', 'cp950'):
                try:
                    out.append(f'b5 {ord(big5):x} {big5.encode(codec).hex()}')
                    break
                except UnicodeEncodeError:
                    pass
        else:
            chars = read('big5hkscs', pair)
            if chars:
                out.append(f'hk {code:x} {ord(chars[0]):x}')
        char = read('gb2312', pair)
        if char:
            out.append(f'r2 {code:x} 0')
            out.append(f'gb {ord(char):x} {code:x}')
            out.append(f'gb {ord(read("gbk", pair)):x} {code:x}')
print('\n'.join(out))
)";

struct Judgement {
  std::map<unsigned, uint32_t> gb18030, hkscs;      // code -> character
  std::map<uint32_t, DbcsCode> big5_code, gb_code;  // character -> code written
  std::set<DbcsCode> big5_read, gb_read;            // codes the codecs read
  std::string error;
};

Judgement run_judge() {
  Judgement judgement;
  if (std::system("python3 -c 'import codecs; codecs.lookup(\"big5hkscs\")' 2>/dev/null") != 0) {
    judgement.error = "no python3";
    return judgement;
  }
  TempDir dir;
  write_file(dir.file("judge.py"), JUDGE);
  FILE* pipe = popen(("cd '" + dir.path + "' && python3 judge.py").c_str(), "r");
  if (pipe == nullptr) {
    judgement.error = "cannot run python3";
    return judgement;
  }
  char kind[4];
  unsigned first, second;
  while (std::fscanf(pipe, "%3s %x %x", kind, &first, &second) == 3) {
    std::string what = kind;
    if (what == "g2") judgement.gb18030[first] = second;
    else if (what == "hk") judgement.hkscs[first] = second;
    else if (what == "b5") judgement.big5_code.emplace(first, static_cast<DbcsCode>(second));
    else if (what == "gb") judgement.gb_code.emplace(first, static_cast<DbcsCode>(second));
    else if (what == "r5") judgement.big5_read.insert(static_cast<DbcsCode>(first));
    else if (what == "r2") judgement.gb_read.insert(static_cast<DbcsCode>(first));
  }
  if (pclose(pipe) != 0) judgement.error = "python3 with its gb18030, big5hkscs, big5, cp950 and gb2312 codecs failed";
  return judgement;
}

class Exchange : public testing::Test {
 protected:
  static void SetUpTestSuite() { judgement_ = new Judgement(run_judge()); }
  static void TearDownTestSuite() {
    delete judgement_;
    judgement_ = nullptr;
  }
  void SetUp() override {
    if (judgement_->error == "no python3") GTEST_SKIP() << "python3 with its CJK codecs is not installed";
    ASSERT_EQ(judgement_->error, "");
    ASSERT_EQ(judgement_->gb18030.size(), 23940u);
    ASSERT_EQ(judgement_->hkscs.size(), 4657u);
  }
  static const Judgement& judge() { return *judgement_; }

 private:
  static Judgement* judgement_;
};

Judgement* Exchange::judgement_ = nullptr;

bool in_gb_to_big5_range(unsigned code) {
  unsigned lead = code >> 8, trail = code & 0xFF;
  return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

bool in_big5_to_gb_table(unsigned code) {
  unsigned lead = code >> 8, trail = code & 0xFF;
  return lead >= 0xA1 && lead <= 0xF9 && lead != 0xC7 && lead != 0xC8 &&
         ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
}

// Every code point: a code the target reads (the blank where there is
// none); its own code where the target holds it; where only the other set
// holds it, the code tables' cell wherever that is not the blank.
TEST_F(Exchange, EveryCodePointGetsAWrittenCode) {
  int wrong = 0;
  auto fail = [&](uint32_t u, const char* to, DbcsCode got, const char* why) {
    if (++wrong <= 20) ADD_FAILURE() << "U+" << std::hex << u << " to " << to << ": " << hex(got) << ", " << why;
  };
  unsigned to_big5_beyond = 0, to_gb_beyond = 0;
  for (uint32_t u = 0; u <= 0x10FFFF; ++u) {
    DbcsCode big5 = exchange_to_big5(u), gb = exchange_to_gb(u);
    if (big5 != BIG5_IDEOGRAPHIC_SPACE && judge().big5_read.count(big5) == 0) fail(u, "BIG5", big5, "not BIG5");
    if (gb != GB_IDEOGRAPHIC_SPACE && judge().gb_read.count(gb) == 0) fail(u, "GB", gb, "not GB2312");
    auto own_big5 = judge().big5_code.find(u);
    auto own_gb = judge().gb_code.find(u);
    bool in_big5 = own_big5 != judge().big5_code.end(), in_gb = own_gb != judge().gb_code.end();
    if (in_big5 && big5 != own_big5->second) fail(u, "BIG5", big5, "not its own code");
    if (in_gb && gb != own_gb->second) fail(u, "GB", gb, "not its own code");
    if (!in_big5 && in_gb && gb_to_big5(own_gb->second) != BIG5_IDEOGRAPHIC_SPACE &&
        big5 != gb_to_big5(own_gb->second))
      fail(u, "BIG5", big5, "not gb_to_big5's cell");
    if (!in_gb && in_big5 && big5_to_gb(own_big5->second) != GB_IDEOGRAPHIC_SPACE &&
        gb != big5_to_gb(own_big5->second))
      fail(u, "GB", gb, "not big5_to_gb's cell");
    to_big5_beyond += !in_big5 && !in_gb && big5 != BIG5_IDEOGRAPHIC_SPACE;
    to_gb_beyond += !in_big5 && !in_gb && gb != GB_IDEOGRAPHIC_SPACE;
  }
  EXPECT_EQ(wrong, 0);
  // Counterparts beyond both sets come from the data: thousands of them.
  EXPECT_GT(to_big5_beyond, 2000u);
  EXPECT_GT(to_gb_beyond, 500u);
}

TEST_F(Exchange, NamedCharacters) {
  struct Case {
    bool to_gb;
    uint32_t u;
    DbcsCode want;
    const char* what;
  };
  const Case cases[] = {
      {false, 0x7D93, 0xB867, "經, GB18030 0xBD9B: its own BIG5 code"},
      {false, 0x4EB8, 0xF3FE, "亸, GB18030 0x818F: 嚲"},
      {false, 0x50DE, 0xB0B0, "僞, GB18030 0x835E: 偽, the Taiwan form"},
      {false, 0x4E2A, 0xADD3, "个, GB2312: gb_to_big5's 個"},
      {false, 0x31339, 0xF8EC, "a simplified form beyond the plane"},
      {false, 0xF900, 0xB05A, "a compatibility ideograph: its canonical form's"},
      {false, 0x57D7, BIG5_IDEOGRAPHIC_SPACE, "埗: Big5-HKSCS only"},
      {false, 0x20000, BIG5_IDEOGRAPHIC_SPACE, "𠀀: no counterpart"},
      {false, 0x0041, BIG5_IDEOGRAPHIC_SPACE, "ASCII: the caller's"},
      {false, 0x110000, BIG5_IDEOGRAPHIC_SPACE, "beyond Unicode"},
      {true, 0x7D93, 0xBEAD, "經: big5_to_gb's 经"},
      {true, 0x78B8, 0xEDBF, "碸, Big5-HKSCS 0x89AC: 砜"},
      {true, 0x8D0B, 0xD8CD, "贋, Big5-HKSCS 0x89B0: 赝"},
      {true, 0x0101, 0xA8A1, "ā, Big5-HKSCS 0x8867: GB2312's own"},
      {true, 0x2F878, 0xE5F8, "屮, Big5-HKSCS 0x8BC3, a compatibility ideograph"},
      {true, 0x9555, GB_IDEOGRAPHIC_SPACE, "镕: GBK only, no counterpart"},
      {true, 0x57D7, GB_IDEOGRAPHIC_SPACE, "埗"},
      {true, 0x00CA, GB_IDEOGRAPHIC_SPACE, "Ê of Big5-HKSCS 0x8862"},
      {true, 0x0041, GB_IDEOGRAPHIC_SPACE, "ASCII"},
      {true, 0xFFFFFFFF, GB_IDEOGRAPHIC_SPACE, "beyond Unicode"},
  };
  for (const Case& c : cases) {
    DbcsCode got = c.to_gb ? exchange_to_gb(c.u) : exchange_to_big5(c.u);
    EXPECT_EQ(got, c.want) << "U+" << std::hex << c.u << (c.to_gb ? " to GB: " : " to BIG5: ") << hex(got)
                           << ", " << c.what;
  }
}

// Beyond the code tables, each flat table holds the exchange of the
// character Python reads at the code; where it reads none, the code tables'
// cell (for GB18030_TO_GB2312_PAIRS, the code itself).
TEST_F(Exchange, FlatTablesBeyondTheCodeTables) {
  int wrong = 0;
  unsigned exchanged = 0;
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    auto c = static_cast<DbcsCode>(code);
    auto gb18030 = judge().gb18030.find(code);
    bool read = gb18030 != judge().gb18030.end();
    if (!in_gb_to_big5_range(code)) {
      DbcsCode want_big5 = read ? exchange_to_big5(gb18030->second) : gb_to_big5(c);
      DbcsCode want_gb = read ? exchange_to_gb(gb18030->second) : c;
      if (gb18030_to_big5(c) != want_big5 && ++wrong <= 10)
        ADD_FAILURE() << "GB18030_TO_BIG5_PAIRS " << hex(code) << ": " << hex(gb18030_to_big5(c)) << ", not "
                      << hex(want_big5);
      if (gb18030_to_gb2312(c) != want_gb && ++wrong <= 10)
        ADD_FAILURE() << "GB18030_TO_GB2312_PAIRS " << hex(code) << ": " << hex(gb18030_to_gb2312(c))
                      << ", not " << hex(want_gb);
      exchanged += read && want_big5 != BIG5_IDEOGRAPHIC_SPACE;
    }
    if (!in_big5_to_gb_table(code)) {
      auto hkscs = judge().hkscs.find(code);
      DbcsCode want = hkscs != judge().hkscs.end() ? exchange_to_gb(hkscs->second) : big5_to_gb(c);
      if (big5_hkscs_to_gb(c) != want && ++wrong <= 10)
        ADD_FAILURE() << "BIG5_TO_GB_PAIRS " << hex(code) << ": " << hex(big5_hkscs_to_gb(c)) << ", not "
                      << hex(want);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(exchanged, 9000u);
  // 經 read from GB text goes to BIG5 as 經 and to HZ as 经.
  EXPECT_EQ(gb18030_to_big5(0xBD9B), 0xB867);
  EXPECT_EQ(gb18030_to_gb2312(0xBD9B), 0xBEAD);
}

// Each four-byte form of the Basic Multilingual Plane holds, in one cell,
// what the searched lookups give it: its code point, and its exchange to
// BIG5 and to GB2312. The forms come from their bytes, so that the index
// is checked too.
TEST(FourByteCells, HoldTheSearchedLookups) {
  int wrong = 0;
  uint32_t index = 0;
  for (uint8_t b1 = 0x81; b1 <= 0x84; ++b1)
    for (uint8_t b2 = 0x30; b2 <= 0x39; ++b2)
      for (uint8_t b3 = 0x81; b3 <= 0xFE; ++b3)
        for (uint8_t b4 = 0x30; b4 <= 0x39 && index < GB18030_FOUR_BMP_FORMS; ++b4, ++index) {
          auto bytes = [&] { return hex(unsigned{b1} << 24 | unsigned{b2} << 16 | unsigned{b3} << 8 | b4); };
          ASSERT_EQ(gb18030_four_index(b1, b2, b3, b4), index) << bytes();
          uint32_t code_point = gb18030_four_to_unicode(b1, b2, b3, b4);
          if (code_point == 0 || gb18030_four_bmp_to_unicode(index) != code_point) {
            if (++wrong <= 10) ADD_FAILURE() << bytes() << ": U+" << hex(gb18030_four_bmp_to_unicode(index));
            continue;
          }
          if (gb18030_four_bmp_to_big5(index) != exchange_to_big5(code_point) && ++wrong <= 10)
            ADD_FAILURE() << bytes() << " to BIG5: " << hex(gb18030_four_bmp_to_big5(index));
          if (gb18030_four_bmp_to_gb2312(index) != exchange_to_gb(code_point) && ++wrong <= 10)
            ADD_FAILURE() << bytes() << " to GB2312: " << hex(gb18030_four_bmp_to_gb2312(index));
        }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(index, GB18030_FOUR_BMP_FORMS);
  // The last form of the plane, and the first one past it.
  EXPECT_EQ(gb18030_four_index(0x84, 0x31, 0xA4, 0x39), GB18030_FOUR_BMP_FORMS - 1);
  EXPECT_EQ(gb18030_four_to_unicode(0x84, 0x31, 0xA4, 0x39), 0xFFFFu);
  EXPECT_EQ(gb18030_four_to_unicode(0x84, 0x31, 0xA5, 0x30), 0u);
}

}  // namespace
