// The UTF-8 tables over their whole extent, judged by Python's codecs and
// nothing of this program: every pair reads as gbk reads it, as gb18030
// reads it (and its four-byte codes), and as big5 (else cp950, else
// big5hkscs) reads it; every code point gets its own code where the
// target holds it (Python's encoder's code where BIG5 holds it twice), else
// its counterpart through the code tables, else the blank.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "engine/code_tables.h"
#include "engine/utf8_tables.h"
#include "tests/test_support.h"

namespace {

std::string hex(unsigned code) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%04X", code);
  return text;
}

std::string code_point(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "U+%04X", value);
  return text;
}

// Prints, for every pair with a lead byte 0x80-0xFF: "gbk PAIR CHAR" where
// gbk reads it as one character, "big5 PAIR CHAR" where big5 does, else
// cp950; then "gb CHAR CODE" for each character that GB2312 holds (gb2312's
// character of the code, and gbk's), "b5 CHAR CODE" for each character that
// the BIG5 reading holds, with the code that big5's encoder writes, else
// cp950's. All numbers in hex.
const char* const JUDGE = R"(import sys
out = []
def read(codec, pair):
    try:
        char = pair.decode(codec)
    except UnicodeDecodeError:
        return None
    return char if len(char) == 1 else None
big5 = {}
for lead in range(0x80, 0x100):
    for trail in range(0x100):
        pair = bytes([lead, trail])
        code = lead << 8 | trail
        char = read('gbk', pair)
        if char:
            out.append(f'gbk {code:x} {ord(char):x}')
        char = read('big5', pair) or read('cp950', pair)
        if char:
            out.append(f'big5 {code:x} {ord(char):x}')
            big5[char] = code
        else:
            try:
                chars = pair.decode('big5hkscs')
            except UnicodeDecodeError:
                chars = ''
            if chars:
                out.append(f'hkscs {code:x} {ord(chars[0]):x}')
            if len(chars) == 2:
                out.append(f'mark {code:x} {ord(chars[1]):x}')
        char = read('gb2312', pair)
        if char:
            out.append(f'gb {ord(char):x} {code:x}')
            out.append(f'gb {ord(read("gbk", pair)):x} {code:x}')
for lead in range(0x80, 0x100):
    for trail in range(0x100):
        try:
            char = bytes([lead, trail]).decode('gb18030')
        except UnicodeDecodeError:
            continue
        if len(char) == 1:
            out.append(f'g2 {lead << 8 | trail:x} {ord(char):x}')
def four(first, second, third, fourth):
    for b1 in first:
        for b2 in second:
            for b3 in third:
                for b4 in fourth:
                    code = bytes([b1, b2, b3, b4])
                    try:
                        char = code.decode('gb18030')
                    except UnicodeDecodeError:
                        char = ''
                    point = ord(char) if len(char) == 1 else 0
                    out.append(f'g4 {code.hex()} {point:x}')
digits, leads = range(0x30, 0x3A), range(0x81, 0xFF)
four(range(0x81, 0x85), digits, leads, digits)  # the BMP part, every code
four(range(0x80, 0x100), [0x2F, 0x30, 0x35, 0x39, 0x3A], [0x80, 0x81, 0x99, 0xFE, 0xFF], [0x2F, 0x30, 0x39, 0x3A])
four([0x90, 0xE3], digits, leads, digits)  # the first and last of the planes
for char in big5:
    try:
        code = char.encode('big5')
    except UnicodeEncodeError:
        code = char.encode('cp950')
    out.append(f'b5 {ord(char):x} {code.hex()}')
print('\n'.join(out))
)";

struct Judgement {
  std::map<unsigned, uint32_t> gbk, big5;           // pair -> character
  std::map<unsigned, uint32_t> hkscs, mark;         // pair -> first, second character
  std::map<unsigned, uint32_t> gb18030;             // two-byte code -> character
  std::map<uint32_t, uint32_t> four;                // four-byte code -> character or 0
  std::map<uint32_t, DbcsCode> gb_code, big5_code;  // character -> code
  std::string error;
};

Judgement run_judge() {
  Judgement judgement;
  TempDir dir;
  write_file(dir.file("judge.py"), JUDGE);
  std::string command = "cd '" + dir.path + "' && python3 judge.py";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    judgement.error = "cannot run python3";
    return judgement;
  }
  char kind[8];
  unsigned first, second;
  while (std::fscanf(pipe, "%7s %x %x", kind, &first, &second) == 3) {
    std::string what = kind;
    if (what == "gbk") judgement.gbk[first] = second;
    else if (what == "big5") judgement.big5[first] = second;
    else if (what == "hkscs") judgement.hkscs[first] = second;
    else if (what == "mark") judgement.mark[first] = second;
    else if (what == "g2") judgement.gb18030[first] = second;
    else if (what == "g4") judgement.four[first] = second;
    else if (what == "gb") judgement.gb_code[first] = static_cast<DbcsCode>(second);
    else if (what == "b5") judgement.big5_code[first] = static_cast<DbcsCode>(second);
  }
  if (pclose(pipe) != 0) judgement.error = "python3 with its gbk, gb2312, big5 and cp950 codecs is needed";
  return judgement;
}

class Utf8Tables : public testing::Test {
 protected:
  static void SetUpTestSuite() { judgement_ = new Judgement(run_judge()); }
  static void TearDownTestSuite() {
    delete judgement_;
    judgement_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(judgement_->error, "");
    ASSERT_FALSE(judgement_->gbk.empty());
  }
  static const Judgement& judge() { return *judgement_; }

 private:
  static Judgement* judgement_;
};

Judgement* Utf8Tables::judgement_ = nullptr;

// ---------------------------------------------------------------------------
// To Unicode.

TEST_F(Utf8Tables, EveryPairReadsAsPythonsCodecsReadIt) {
  int wrong_gbk = 0, wrong_big5 = 0;
  for (unsigned lead = 0; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      unsigned pair = lead << 8 | trail;
      auto gbk = judge().gbk.find(pair);
      uint32_t want_gbk = gbk == judge().gbk.end() ? 0 : gbk->second;
      uint16_t got_gbk = gbk_pair_to_unicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      if (got_gbk != want_gbk && ++wrong_gbk <= 10)
        ADD_FAILURE() << "gbk " << hex(pair) << ": " << code_point(got_gbk) << ", Python reads "
                      << code_point(want_gbk);
      auto big5 = judge().big5.find(pair);
      auto hkscs = judge().hkscs.find(pair);
      uint32_t want_big5 = big5 != judge().big5.end() ? big5->second : hkscs != judge().hkscs.end() ? hkscs->second : 0;
      uint32_t got_big5 = big5_pair_to_unicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      if (got_big5 != want_big5 && ++wrong_big5 <= 10)
        ADD_FAILURE() << "big5 " << hex(pair) << ": " << code_point(got_big5) << ", Python reads "
                      << code_point(want_big5);
      auto mark = judge().mark.find(pair);
      uint32_t want_mark = mark == judge().mark.end() ? 0 : mark->second;
      uint32_t got_mark = big5_pair_combining_mark(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      if (got_mark != want_mark && ++wrong_big5 <= 10)
        ADD_FAILURE() << "big5 " << hex(pair) << ": mark " << code_point(got_mark) << ", Python reads "
                      << code_point(want_mark);
    }
  }
  EXPECT_EQ(wrong_gbk, 0);
  EXPECT_EQ(wrong_big5, 0);
  // The judge saw GBK beyond GB2312, cp950 beyond big5, Big5-HKSCS beyond both.
  EXPECT_GT(judge().gbk.size(), 21000u);
  EXPECT_EQ(judge().big5.count(0xF9D6), 1u);
  EXPECT_EQ(judge().hkscs.size(), 4657u);
  EXPECT_EQ(judge().mark.size(), 4u);
}

// GB text outside passages is read as gb18030 reads it: every two-byte
// code, and every four-byte code of the BMP part, of the first and last rows
// of the planes, and around the edges of each byte's range.
TEST_F(Utf8Tables, Gb18030ReadsAsPythonReadsIt) {
  int wrong = 0;
  for (unsigned lead = 0; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      unsigned pair = lead << 8 | trail;
      auto it = judge().gb18030.find(pair);
      uint32_t want = it == judge().gb18030.end() ? 0 : it->second;
      uint32_t got = gb18030_pair_to_unicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      if (got != want && ++wrong <= 10)
        ADD_FAILURE() << "gb18030 " << hex(pair) << ": " << code_point(got) << ", Python reads " << code_point(want);
    }
  }
  EXPECT_EQ(judge().gb18030.size(), 23940u);
  unsigned defined = 0;
  for (const auto& [code, want] : judge().four) {
    uint32_t got = gb18030_four_to_unicode(static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                                           static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
    defined += want != 0;
    if (got != want && ++wrong <= 20)
      ADD_FAILURE() << "gb18030 " << std::hex << code << ": " << code_point(got) << ", Python reads "
                    << code_point(want);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(defined, 39420u + 12600u);  // the BMP part, all of 0x90, part of 0xE3
}

// The pairs the rules name, and ones each set leaves undefined.
TEST_F(Utf8Tables, NamedPairs) {
  struct Case {
    bool gbk;
    uint8_t lead, trail;
    uint32_t want;
    const char* what;
  };
  const Case cases[] = {
      {true, 0xA1, 0xA4, 0x00B7, "middle dot, not gb2312's katakana middle dot"},
      {true, 0xA1, 0xAA, 0x2014, "em dash, not gb2312's horizontal bar"},
      {true, 0xB0, 0xA1, 0x554A, "啊"},
      {true, 0xE9, 0x46, 0x9555, "镕, GBK beyond GB2312"},
      {true, 0x86, 0xB4, 0x5586, "喆"},
      {true, 0xB0, 0x41, 0x7646, "癆, a trail byte below 0x80"},
      {true, 0x81, 0x7F, 0, "no trail 0x7F"},
      {true, 0xAA, 0xA1, 0, "user-defined area"},
      {true, 0x80, 0x40, 0, "no lead 0x80"},
      {true, 0xFF, 0xA1, 0, "no lead 0xFF"},
      {true, 0xA1, 0x30, 0, "trail below 0x40"},
      {false, 0xA4, 0x40, 0x4E00, "一"},
      {false, 0xF9, 0xD6, 0x7881, "碁, cp950's"},
      {false, 0xA3, 0xE1, 0x20AC, "€, cp950's"},
      {false, 0xA1, 0x45, 0x2022, "big5's bullet, where cp950 reads U+2027"},
      {false, 0xC6, 0xA5, 0x3041, "ぁ, beyond the code tables' cells"},
      {false, 0xC9, 0x4A, 0xFA0C, "a compatibility ideograph, as it is"},
      {false, 0xA1, 0xFE, 0xFF0F, "／ at its first code"},
      {false, 0xA2, 0x41, 0xFF0F, "／ at its second code"},
      {false, 0xA1, 0x7F, 0, "no trail 0x7F"},
      {false, 0xC8, 0x40, 0x041B, "row 0xC8, Big5-HKSCS's"},
      {false, 0x81, 0x40, 0, "user-defined area"},
      {false, 0xFA, 0x40, 0x20547, "Big5-HKSCS beyond the plane"},
      {false, 0x96, 0xF5, 0x57D7, "埗, Big5-HKSCS's"},
      {false, 0x88, 0x62, 0x00CA, "Ê of Ê̄, the first of two"},
      {false, 0x86, 0x40, 0, "before the first HKSCS lead"},
      {false, 0xFF, 0x40, 0, "no lead 0xFF"},
  };
  for (const Case& c : cases) {
    uint32_t got = c.gbk ? gbk_pair_to_unicode(c.lead, c.trail) : big5_pair_to_unicode(c.lead, c.trail);
    EXPECT_EQ(got, c.want) << (c.gbk ? "gbk " : "big5 ") << hex(c.lead << 8 | c.trail) << ": " << c.what;
  }
}

// ---------------------------------------------------------------------------
// From Unicode.

// Every code point: its own code where the target holds it, else the
// counterpart through the code tables of the other set's code, else the
// blank; and beyond the Basic Multilingual Plane, the blank.
TEST_F(Utf8Tables, CodePointToCodeCounterpartOrBlank) {
  int wrong_gb = 0, wrong_big5 = 0;
  for (uint32_t u = 0; u <= 0x10FFFF; u = u < 0x10000 ? u + 1 : u + 0x3FF) {
    auto gb = judge().gb_code.find(u);
    auto big5 = judge().big5_code.find(u);
    bool in_gb = gb != judge().gb_code.end(), in_big5 = big5 != judge().big5_code.end();
    DbcsCode want_gb = in_gb ? gb->second : in_big5 ? big5_to_gb(big5->second) : GB_IDEOGRAPHIC_SPACE;
    DbcsCode want_big5 = in_big5 ? big5->second : in_gb ? gb_to_big5(gb->second) : BIG5_IDEOGRAPHIC_SPACE;
    if (unicode_to_gb(u) != want_gb && ++wrong_gb <= 10)
      ADD_FAILURE() << code_point(u) << " to GB: " << hex(unicode_to_gb(u)) << ", not " << hex(want_gb);
    if (unicode_to_big5(u) != want_big5 && ++wrong_big5 <= 10)
      ADD_FAILURE() << code_point(u) << " to BIG5: " << hex(unicode_to_big5(u)) << ", not " << hex(want_big5);
  }
  EXPECT_EQ(wrong_gb, 0);
  EXPECT_EQ(wrong_big5, 0);
  for (uint32_t u : {0x110000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(unicode_to_gb(u), GB_IDEOGRAPHIC_SPACE) << code_point(u);
    EXPECT_EQ(unicode_to_big5(u), BIG5_IDEOGRAPHIC_SPACE) << code_point(u);
  }
}

// GB2312 text to UTF-8 and back gives the same codes, every one; BIG5 text
// too, but for the second codes of the twelve characters that BIG5 holds
// twice, which come back as the code Python's encoder writes.
TEST_F(Utf8Tables, RoundTripsThroughUnicode) {
  std::set<DbcsCode> gb2312_codes;
  for (const auto& [u, code] : judge().gb_code) gb2312_codes.insert(code);
  EXPECT_EQ(gb2312_codes.size(), 7445u);
  for (DbcsCode code : gb2312_codes) {
    uint16_t u = gbk_pair_to_unicode(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF));
    EXPECT_EQ(unicode_to_gb(u), code) << hex(code) << " read as " << code_point(u);
  }

  std::map<DbcsCode, DbcsCode> not_back;  // code -> the code it comes back as
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      DbcsCode code = static_cast<DbcsCode>(lead << 8 | trail);
      if (judge().big5.count(code) == 0) continue;  // Big5-HKSCS is read, never written
      uint32_t u = big5_pair_to_unicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      if (u != 0 && unicode_to_big5(u) != code) not_back[code] = unicode_to_big5(u);
    }
  }
  const std::map<DbcsCode, DbcsCode> duplicates = {
      {0xA1FE, 0xA241}, {0xA240, 0xA242},  // ／ ＼
      {0xA2CC, 0xA451}, {0xA2CE, 0xA4CA},  // 十 卅
      {0xF9FA, 0xA27E}, {0xF9FB, 0xA2A1}, {0xF9FC, 0xA2A2}, {0xF9FD, 0xA2A3},  // ╭ ╮ ╰ ╯
      {0xF9F9, 0xA2A4}, {0xF9E9, 0xA2A5}, {0xF9EA, 0xA2A6}, {0xF9EB, 0xA2A7},  // ═ ╞ ╪ ╡
  };
  EXPECT_EQ(not_back, duplicates);
  for (const auto& [code, chosen] : duplicates)
    EXPECT_EQ(judge().big5_code.at(big5_pair_to_unicode(static_cast<uint8_t>(code >> 8),
                                                        static_cast<uint8_t>(code & 0xFF))),
              chosen)
        << hex(code) << ": Python's encoder writes another code";
}

// Counterparts and blanks, by name.
TEST_F(Utf8Tables, NamedCodePoints) {
  struct Case {
    bool to_gb;
    uint32_t u;
    DbcsCode want;
    const char* what;
  };
  const Case cases[] = {
      {true, 0x982D, 0xCDB7, "頭, which GB2312 lacks: 头"},
      {true, 0x570B, 0xB9FA, "國: 国"},
      {true, 0x9AEE, 0xB7A2, "髮: 发"},
      {true, 0xFA0C, 0xD8A3, "BIG5's compatibility ideograph 兀: 兀"},
      {true, 0x30FB, 0xA1A4, "gb2312's katakana middle dot"},
      {true, 0x00B7, 0xA1A4, "gbk's middle dot"},
      {true, 0x2015, 0xA1AA, "gb2312's horizontal bar"},
      {true, 0x2014, 0xA1AA, "gbk's em dash"},
      {true, 0xFF0F, 0xA3AF, "／"},
      {true, 0x3041, 0xA4A1, "ぁ"},
      {true, 0xAC00, GB_IDEOGRAPHIC_SPACE, "가: neither set holds it"},
      {true, 0x9555, GB_IDEOGRAPHIC_SPACE, "镕: GBK, not GB2312 nor BIG5"},
      {true, 0x20AC, GB_IDEOGRAPHIC_SPACE, "€: BIG5 holds it, without counterpart"},
      {true, 0x0041, GB_IDEOGRAPHIC_SPACE, "ASCII: the caller's"},
      {true, 0xD800, GB_IDEOGRAPHIC_SPACE, "a surrogate"},
      {true, 0x1F600, GB_IDEOGRAPHIC_SPACE, "beyond the Basic Multilingual Plane"},
      {false, 0x4EEC, 0xADCC, "们, which BIG5 lacks: 們"},
      {false, 0x56FD, 0xB0EA, "国: 國"},
      {false, 0x5934, 0xC059, "头: 頭"},
      {false, 0x8303, 0xAD53, "范, which BIG5 holds: stays 范, not 範"},
      {false, 0x30FB, 0xA150, "gb2312's katakana middle dot: BIG5's middle dot"},
      {false, 0x00B7, 0xA150, "middle dot"},
      {false, 0xFF0F, 0xA241, "／: Python's code, not 0xA1FE"},
      {false, 0xFF3C, 0xA242, "＼: not 0xA240"},
      {false, 0x5341, 0xA451, "十: not 0xA2CC"},
      {false, 0x5345, 0xA4CA, "卅: not 0xA2CE"},
      {false, 0x7881, 0xF9D6, "碁, cp950's"},
      {false, 0x20AC, 0xA3E1, "€, cp950's"},
      {false, 0x3041, 0xC6A5, "ぁ, big5's"},
      {false, 0xAC00, BIG5_IDEOGRAPHIC_SPACE, "가"},
      {false, 0x0101, BIG5_IDEOGRAPHIC_SPACE, "ā: GB2312 holds it, without counterpart"},
      {false, 0x0041, BIG5_IDEOGRAPHIC_SPACE, "ASCII: the caller's"},
      {false, 0x1F600, BIG5_IDEOGRAPHIC_SPACE, "beyond the Basic Multilingual Plane"},
  };
  for (const Case& c : cases) {
    DbcsCode got = c.to_gb ? unicode_to_gb(c.u) : unicode_to_big5(c.u);
    EXPECT_EQ(got, c.want) << code_point(c.u) << (c.to_gb ? " to GB: " : " to BIG5: ") << hex(got)
                           << ", " << c.what;
  }
}

}  // namespace
