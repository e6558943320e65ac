// The decoder of terminal key sequences, fed byte by byte as the terminal
// sends them, and the lookup rules of the key tables.
#include "io/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Every code the bytes give, in order. With idle_at_end the terminal then
// stays silent, which completes a lone ESC.
std::vector<int> decode(const std::string& bytes, bool idle_at_end = true) {
  // The decoder carries its state from one byte to the next, so a single one serves the whole
  // string. Each call of decode makes a new one, which keeps an unfinished sequence of one case
  // out of the next.
  KeyDecoder decoder;
  std::vector<int> codes;
  // Appends only the first key.count entries. A byte that leaves a sequence open adds nothing, and
  // a pair such as 224, 72 adds two codes.
  auto take = [&codes](KeyCodes key) {
    for (int i = 0; i < key.count; ++i) codes.push_back(key.codes[i]);
  };
  // Where char is signed, the byte 0xe4 is held as -28. The cast makes it 228, the code that the
  // high-byte cases expect.
  for (char byte : bytes) take(decode_key_byte(decoder, static_cast<uint8_t>(byte)));
  // "\x1b" needs this call to become 27, and "\x1b[" to become 0, 26, since until then more bytes
  // could follow. After a finished key it adds nothing.
  if (idle_at_end) take(decode_key_idle(decoder));
  return codes;
}

// The bytes are a std::string so that a case can hold a zero byte. The literal "\0" would convert
// to an empty string, which is why the NUL case uses std::string(1, '\0').
struct KeyCase {
  const char* key;
  std::string bytes;
  std::vector<int> codes;
};

// GoogleTest finds this through the namespace of KeyCase, so the two have to stay together.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.key; }

class KeyBytes : public testing::TestWithParam<KeyCase> {};

// GoogleTest accepts only letters, digits and underscores in a test name, and wants each name once
// per instantiation. Labels such as "Ctrl+2 (NUL)" therefore go through test_name_of.
std::string key_name(const testing::TestParamInfo<KeyCase>& info) { return test_name_of(info.param.key); }

// Shared by all the KeyCase tables below. Comparing whole vectors also catches a missing, extra or
// misplaced code.
TEST_P(KeyBytes, Codes) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(decode(c.bytes), c.codes) << c.key;
}

const KeyCase TYPED_KEYS[] = {
    {"y", "y", {121}},
    {"Shift+Y", "Y", {89}},
    {"n", "n", {110}},
    {"Shift+N", "N", {78}},
    {"space", " ", {32}},
    {"Enter as CR", "\r", {13}},
    {"Enter as LF", "\n", {13}},
    {"Backspace as DEL", "\x7f", {8}},
    {"Backspace as BS", "\b", {8}},
    {"Tab", "\t", {9}},
    {"Ctrl+C", "\x03", {3}},
    {"Ctrl+A", "\x01", {1}},
    {"Ctrl+Z", "\x1a", {26}},
    {"Ctrl+2 (NUL)", std::string(1, '\0'), {0, 3}},
    {"UTF-8 text gives its bytes", "\xe4\xb8\xad", {228, 184, 173}},
    {"lowest and highest high byte", "\x80\xff", {128, 255}},
    {"several keys in one read", "yN\r", {121, 78, 13}},
};
INSTANTIATE_TEST_SUITE_P(Typed, KeyBytes, testing::ValuesIn(TYPED_KEYS), key_name);

// ESC before a byte means Alt with that key, and the pair has no room for Shift or Ctrl: "\x1b!"
// gives 0, 120 just as "\x1b" "1" does, and "\x1b\x01" gives 0, 30 like Alt+a. A byte with no Alt
// pair, such as the space, comes through alone and its ESC is dropped.
const KeyCase ESC_KEYS[] = {
    {"Esc alone", "\x1b", {27}},
    {"Esc twice", "\x1b\x1b", {27, 27}},
    {"Esc, then an arrow", "\x1b\x1b[A", {27, 224, 72}},
    {"Alt+a", "\x1b" "a", {0, 30}},
    {"Alt+Shift+y", "\x1bY", {0, 21}},
    {"Alt+1", "\x1b" "1", {0, 120}},
    {"Alt+equals", "\x1b=", {0, 131}},
    {"Alt+Shift+1 is Alt on the 1 key", "\x1b!", {0, 120}},
    {"Alt+Backspace", "\x1b\x7f", {0, 14}},
    {"Alt+Enter", "\x1b\r", {0, 28}},
    {"Alt+Tab", "\x1b\t", {0, 15}},
    {"Ctrl+Alt+a", "\x1b\x01", {0, 30}},
    {"Alt+space gives the space", "\x1b ", {32}},
    {"Alt+bracket, ESC [ alone", "\x1b[", {0, 26}},
    {"Alt+Shift+O, ESC O alone", "\x1bO", {0, 24}},
    {"Alt with a high byte gives the byte", "\x1b\xe4", {228}},
};
INSTANTIATE_TEST_SUITE_P(Escape, KeyBytes, testing::ValuesIn(ESC_KEYS), key_name);

// The number after the semicolon is 1 plus the modifier bits: Shift 1, Alt 2, Ctrl 4, Meta 8. In
// "\x1b[1;7D" 7 - 1 = 2 + 4, so Alt and Ctrl are both down, and Alt's pair 0, 155 is taken. Shift
// alone leaves a cursor key's pair unchanged.
const KeyCase CURSOR_KEYS[] = {
    {"Up", "\x1b[A", {224, 72}},
    {"Up, application mode", "\x1bOA", {224, 72}},
    {"Down", "\x1b[B", {224, 80}},
    {"Right", "\x1b[C", {224, 77}},
    {"Left", "\x1bOD", {224, 75}},
    {"Home", "\x1b[H", {224, 71}},
    {"Home, VT220", "\x1b[1~", {224, 71}},
    {"Home, rxvt", "\x1b[7~", {224, 71}},
    {"End", "\x1bOF", {224, 79}},
    {"End, VT220", "\x1b[4~", {224, 79}},
    {"Insert", "\x1b[2~", {224, 82}},
    {"Delete", "\x1b[3~", {224, 83}},
    {"Page Up", "\x1b[5~", {224, 73}},
    {"Page Down", "\x1b[6~", {224, 81}},
    {"Shift+Up", "\x1b[1;2A", {224, 72}},
    {"Alt+Up", "\x1b[1;3A", {0, 152}},
    {"Ctrl+Home", "\x1b[1;5H", {224, 119}},
    {"Ctrl+End", "\x1b[1;5F", {224, 117}},
    {"Ctrl+Delete", "\x1b[3;5~", {224, 147}},
    {"Ctrl+Insert", "\x1b[2;5~", {224, 146}},
    {"Alt+Page Down", "\x1b[6;3~", {0, 161}},
    {"Ctrl+Shift+Right: Ctrl wins", "\x1b[1;6C", {224, 116}},
    {"Ctrl+Alt+Left: Alt wins", "\x1b[1;7D", {0, 155}},
    {"Meta+Down counts as Alt", "\x1b[1;9B", {0, 160}},
    {"Shift+Up, rxvt", "\x1b[a", {224, 72}},
    {"Ctrl+Up, rxvt", "\x1bOa", {224, 141}},
    {"Ctrl+Page Up, rxvt", "\x1b[5^", {224, 132}},
    {"Shift+Tab", "\x1b[Z", {0, 15}},
};
INSTANTIATE_TEST_SUITE_P(Cursor, KeyBytes, testing::ValuesIn(CURSOR_KEYS), key_name);

// F1 to F10 count up from a base for each modifier: 59 plain, 84 with Shift, 94 with Ctrl, 104
// with Alt. Ctrl+F10 is thus 94 + 9 = 103. F11 and F12 lie outside these runs and start with 224.
// The sequence numbers have gaps (15 is F5, 17 is F6), so no single subtraction turns them into a
// key.
const KeyCase FUNCTION_KEYS[] = {
    {"F1, xterm", "\x1bOP", {0, 59}},
    {"F1, VT220", "\x1b[11~", {0, 59}},
    {"F1, Linux console", "\x1b[[A", {0, 59}},
    {"F4, xterm", "\x1bOS", {0, 62}},
    {"F5, Linux console", "\x1b[[E", {0, 63}},
    {"F5", "\x1b[15~", {0, 63}},
    {"F10", "\x1b[21~", {0, 68}},
    {"F11", "\x1b[23~", {224, 133}},
    {"F12", "\x1b[24~", {224, 134}},
    {"Shift+F1", "\x1b[1;2P", {0, 84}},
    {"Shift+F1, older xterm", "\x1bO2P", {0, 84}},
    {"Ctrl+F1", "\x1b[1;5P", {0, 94}},
    {"Alt+F1", "\x1b[1;3P", {0, 104}},
    {"Shift+F6", "\x1b[17;2~", {0, 89}},
    {"Shift+F6, rxvt and Linux", "\x1b[29~", {0, 89}},
    {"Shift+F6, rxvt suffix", "\x1b[17$", {0, 89}},
    {"Shift+F10, rxvt and Linux", "\x1b[34~", {0, 93}},
    {"Ctrl+F10", "\x1b[21;5~", {0, 103}},
    {"Ctrl+F10, rxvt", "\x1b[21^", {0, 103}},
    {"Shift+F11", "\x1b[23;2~", {224, 135}},
    {"Ctrl+F12", "\x1b[24;5~", {224, 138}},
    {"Alt+F12", "\x1b[24;3~", {224, 140}},
};
INSTANTIATE_TEST_SUITE_P(FunctionKeys, KeyBytes, testing::ValuesIn(FUNCTION_KEYS), key_name);

// The final letter is the key's character plus 64: 'p' is 112, and 112 - 64 = 48 is '0'; 'M' is 77
// and gives 13. A 3 before the letter means Alt and selects a pair instead.
const KeyCase KEYPAD_KEYS[] = {
    {"keypad Enter, application mode", "\x1bOM", {13}},
    {"keypad 0, application mode", "\x1bOp", {'0'}},
    {"keypad 9, application mode", "\x1bOy", {'9'}},
    {"keypad slash, application mode", "\x1bOo", {'/'}},
    {"Alt+keypad Enter", "\x1bO3M", {0, 166}},
    {"Alt+keypad slash", "\x1bO3o", {0, 164}},
};
INSTANTIATE_TEST_SUITE_P(Keypad, KeyBytes, testing::ValuesIn(KEYPAD_KEYS), key_name);

// Sequences that stand for no key are swallowed whole: the "y" after them
// is the only code.
const KeyCase SWALLOWED[] = {
    {"bracketed paste start", "\x1b[200~y", {121}},
    {"answer with a private marker", "\x1b[?1;2cy", {121}},
    {"keypad 5 without Num Lock", "\x1b[Ey", {121}},
    {"keypad 5, application mode", "\x1bOEy", {121}},
    {"an unused number", "\x1b[99~y", {121}},
    {"modifyOtherKeys form", "\x1b[27;5;9~y", {121}},
    {"an intermediate byte", "\x1b[1 qy", {121}},
    {"too long parameters", "\x1b[1111111111111111111111111;5Ay", {121}},
    {"an unknown Linux console key", "\x1b[[Zy", {121}},
    {"unfinished, then quiet", "\x1b[1;5", {}},
    // A byte that cannot belong to a sequence ends it and counts by itself.
    {"Ctrl+C inside a sequence", "\x1b[1;\x03", {3}},
    {"a high byte inside a sequence", "\x1b[2\xe4", {228}},
    {"ESC starts a new sequence", "\x1b[1\x1b[B", {224, 80}},
};
// A sequence ended too early would leak its remaining bytes as keys, and one ended too late would
// eat the "y". The too long parameters must not be cut short and used either, or the ";5A" at
// their end would pass for Ctrl+Up.
INSTANTIATE_TEST_SUITE_P(Swallowed, KeyBytes, testing::ValuesIn(SWALLOWED), key_name);

// ESC may be the Esc key or the start of a sequence. The byte therefore gives nothing yet, and the
// decoder reports itself in a sequence until the idle call settles it as 27.
TEST(KeyDecoderWaiting, EscWaitsForQuiet) {
  KeyDecoder decoder;
  EXPECT_EQ(decode_key_byte(decoder, 0x1b).count, 0);
  EXPECT_TRUE(key_decoder_in_sequence(decoder));
  KeyCodes esc = decode_key_idle(decoder);
  ASSERT_EQ(esc.count, 1);
  EXPECT_EQ(esc.codes[0], 27);
  EXPECT_FALSE(key_decoder_in_sequence(decoder));
  // Quiet between keys gives nothing.
  EXPECT_EQ(decode_key_idle(decoder).count, 0);
}

// Steps the decoder by hand because decode goes idle only after the last byte. Had the quiet not
// reset the state, the late 'A' would complete Ctrl+Up instead of giving 65.
TEST(KeyDecoderWaiting, QuietDropsUnfinishedSequence) {
  KeyDecoder decoder;
  for (char byte : std::string("\x1b[1;5")) decode_key_byte(decoder, static_cast<uint8_t>(byte));
  EXPECT_EQ(decode_key_idle(decoder).count, 0);
  // The final byte coming late is an ordinary key.
  KeyCodes late = decode_key_byte(decoder, 'A');
  ASSERT_EQ(late.count, 1);
  EXPECT_EQ(late.codes[0], 'A');
}

// The last argument says whether the key is enhanced, which matters because two keys can share a
// scan code. An empty result means that the key gives no code.
TEST(KeyTableLookup, FollowsTheTablesRules) {
  // An enhanced key's pair is used as it stands, even with a second code 0.
  std::optional<KeyCodePair> keypad_enter = lookup_key_pair(28, KEY_PLAIN, true);
  // Stops the test here if there is no pair, as reading through an empty optional is undefined.
  ASSERT_TRUE(keypad_enter);
  EXPECT_EQ(keypad_enter->first, 13);
  EXPECT_EQ(keypad_enter->second, 0);
  // An enhanced key without a row (the right Ctrl key) has none.
  EXPECT_FALSE(lookup_key_pair(29, KEY_PLAIN, true));
  // Keypad 8 without Num Lock is a normal key: 0, then 72.
  std::optional<KeyCodePair> keypad_up = lookup_key_pair(72, KEY_PLAIN, false);
  ASSERT_TRUE(keypad_up);
  EXPECT_EQ(keypad_up->first, 0);
  EXPECT_EQ(keypad_up->second, 72);
  // The top row's only Ctrl pair is on the 2 key.
  EXPECT_TRUE(lookup_key_pair(3, KEY_CTRL, false));
  EXPECT_FALSE(lookup_key_pair(4, KEY_CTRL, false));
  // Letters have a pair only with Alt; Shift, Ctrl, Alt, Caps Lock none.
  EXPECT_FALSE(lookup_key_pair(30, KEY_PLAIN, false));
  // Tries every column, since a modifier key pressed while another is held must not give a code
  // either.
  for (int modifier_key : {29, 42, 54, 56, 58})
    for (int column = KEY_PLAIN; column < KEY_COLUMN_COUNT; ++column)
      EXPECT_FALSE(lookup_key_pair(modifier_key, static_cast<KeyColumn>(column), false))
          << modifier_key;
  // Nothing is looked up beyond the table.
  for (int scan_code : {-1, 89, 90, 255, 65535})
    EXPECT_FALSE(lookup_key_pair(scan_code, KEY_PLAIN, false)) << scan_code;
}

}  // namespace
