// The codes of console key events (scan code, character, modifier state),
// as the Windows console delivers them to read_key.
#include "io/key_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

struct EventCase {
  const char* key;
  ConsoleKeyEvent event;
  std::vector<int> codes;  // empty: the event gives no code
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.key; }

// A character of 0 stands for a key that produced none, which is what sends the event to the key
// tables. Events of a key going up are written out in full below.
ConsoleKeyEvent down(uint8_t character, uint16_t scan_code, uint32_t state = 0) {
  return {true, character, scan_code, state};
}

constexpr uint32_t ENHANCED = KEY_STATE_ENHANCED;

// A key going up gives nothing, and a nonzero character is the code by itself, so Alt+y is 121
// here. Otherwise the scan code, the enhanced bit and one modifier pick the pair: scan code 72
// gives 224, 72 when enhanced and 0, 72 when not. Alt goes before Ctrl and Ctrl before Shift, so
// F1 with all three gives 0, 104. Num Lock and Caps Lock do not change the choice.
const EventCase EVENT_CASES[] = {
    {"y", down('y', 21), {121}},
    {"Shift+Y", down('Y', 21, KEY_STATE_SHIFT), {89}},
    {"n", down('n', 49), {110}},
    {"Shift+N with Caps Lock", down('N', 49, KEY_STATE_SHIFT | KEY_STATE_CAPS_LOCK), {78}},
    {"Enter", down('\r', 28), {13}},
    {"Esc", down(27, 1), {27}},
    {"Ctrl+C", down(3, 46, KEY_STATE_LEFT_CTRL), {3}},
    {"a character wins over the tables, Alt+y", down('y', 21, KEY_STATE_LEFT_ALT), {121}},
    {"eight-bit character", down(0xB0, 0), {0xB0}},
    {"gray Up", down(0, 72, ENHANCED), {224, 72}},
    {"gray Up with Num Lock", down(0, 72, ENHANCED | KEY_STATE_NUM_LOCK), {224, 72}},
    {"Ctrl+gray Home", down(0, 71, ENHANCED | KEY_STATE_RIGHT_CTRL), {224, 119}},
    {"Alt+gray Delete", down(0, 83, ENHANCED | KEY_STATE_RIGHT_ALT), {0, 163}},
    {"keypad 8 with Num Lock off", down(0, 72), {0, 72}},
    {"Ctrl+keypad 8", down(0, 72, KEY_STATE_LEFT_CTRL), {0, 141}},
    {"F1", down(0, 59), {0, 59}},
    {"Shift+F6", down(0, 64, KEY_STATE_SHIFT), {0, 89}},
    {"F12", down(0, 88), {224, 134}},
    {"Alt+F1", down(0, 59, KEY_STATE_LEFT_ALT), {0, 104}},
    {"Alt wins over Ctrl and Shift (F1)",
     down(0, 59, KEY_STATE_RIGHT_ALT | KEY_STATE_LEFT_CTRL | KEY_STATE_SHIFT), {0, 104}},
    {"Ctrl wins over Shift (F1)", down(0, 59, KEY_STATE_RIGHT_CTRL | KEY_STATE_SHIFT), {0, 94}},
    // An enhanced key's pair is used untested, even with a second code 0.
    {"keypad Enter without a character", down(0, 28, ENHANCED), {13, 0}},
    {"Ctrl+keypad Enter without a character", down(0, 28, ENHANCED | KEY_STATE_LEFT_CTRL),
     {10, 0}},
    {"keypad slash without a character", down(0, 53, ENHANCED), {47, 0}},
    // No code: the event is passed over and the read goes on.
    {"right Ctrl alone (enhanced, no row)", down(0, 29, ENHANCED | KEY_STATE_RIGHT_CTRL), {}},
    {"Shift alone", down(0, 42, KEY_STATE_SHIFT), {}},
    {"Ctrl alone", down(0, 29, KEY_STATE_LEFT_CTRL), {}},
    {"Alt alone", down(0, 56, KEY_STATE_LEFT_ALT), {}},
    {"Caps Lock", down(0, 58, KEY_STATE_CAPS_LOCK), {}},
    {"a letter scan code without a character", down(0, 30), {}},
    {"key going up", {false, 'y', 21, 0}, {}},
    {"F1 going up", {false, 0, 59, 0}, {}},
    {"scan code 120, beyond the normal table", down(0, 120), {}},
    {"scan code 89, just beyond the normal table", down(0, 89), {}},
};

class KeyEvent : public testing::TestWithParam<EventCase> {};

TEST_P(KeyEvent, Codes) {
  const EventCase& c = GetParam();
  KeyCodes codes = key_codes_of_event(c.event);
  // Copies only the entries that count covers. A count of 0 makes an empty vector, which matches
  // the cases that expect no code, while 13, 0 needs a count of 2 for its closing zero to be seen.
  std::vector<int> got(codes.codes, codes.codes + codes.count);
  EXPECT_EQ(got, c.codes);
}

// The empty first argument leaves the tests without a prefix, which works for one instantiation of
// KeyEvent. A second one would need a name of its own.
INSTANTIATE_TEST_SUITE_P(, KeyEvent, testing::ValuesIn(EVENT_CASES),
                         [](const testing::TestParamInfo<EventCase>& case_info) { return test_name_of(case_info.param.key); });

}  // namespace
