// Key codes from terminal byte sequences: the xterm, VT220, rxvt and Linux
// console forms of the cursor block and the function keys, with their
// modifiers, Alt sent as an ESC prefix, and plain bytes.
#include "io/key_decoder.h"

namespace {

constexpr KeyCodePair NO_PAIR = {0, 0};

}  // namespace

const EnhancedKeyRow enhanced_key_table[ENHANCED_KEY_ROW_COUNT] = {
    // scan code, then plain, shift, ctrl, alt
    {28, {{13, 0}, {13, 0}, {10, 0}, {0, 166}}},         // keypad Enter
    {53, {{47, 0}, {63, 0}, {0, 149}, {0, 164}}},        // keypad /
    {71, {{224, 71}, {224, 71}, {224, 119}, {0, 151}}},  // Home
    {72, {{224, 72}, {224, 72}, {224, 141}, {0, 152}}},  // Up
    {73, {{224, 73}, {224, 73}, {224, 132}, {0, 153}}},  // Page Up
    {75, {{224, 75}, {224, 75}, {224, 115}, {0, 155}}},  // Left
    {77, {{224, 77}, {224, 77}, {224, 116}, {0, 157}}},  // Right
    {79, {{224, 79}, {224, 79}, {224, 117}, {0, 159}}},  // End
    {80, {{224, 80}, {224, 80}, {224, 145}, {0, 160}}},  // Down
    {81, {{224, 81}, {224, 81}, {224, 118}, {0, 161}}},  // Page Down
    {82, {{224, 82}, {224, 82}, {224, 146}, {0, 162}}},  // Insert
    {83, {{224, 83}, {224, 83}, {224, 147}, {0, 163}}},  // Delete
};

const NormalKeyRow normal_key_table[NORMAL_KEY_ROW_COUNT] = {
    // plain, shift, ctrl, alt; by scan code and the key at that place
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 0 (none)
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 1}}},  // 1 Esc
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 120}}},  // 2 1
    {{NO_PAIR, NO_PAIR, {0, 3}, {0, 121}}},  // 3 2
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 122}}},  // 4 3
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 123}}},  // 5 4
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 124}}},  // 6 5
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 125}}},  // 7 6
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 126}}},  // 8 7
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 127}}},  // 9 8
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 128}}},  // 10 9
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 129}}},  // 11 0
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 130}}},  // 12 -
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 131}}},  // 13 =
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 14}}},  // 14 Backspace
    {{NO_PAIR, {0, 15}, {0, 148}, {0, 15}}},  // 15 Tab
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 16}}},  // 16 q
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 17}}},  // 17 w
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 18}}},  // 18 e
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 19}}},  // 19 r
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 20}}},  // 20 t
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 21}}},  // 21 y
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 22}}},  // 22 u
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 23}}},  // 23 i
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 24}}},  // 24 o
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 25}}},  // 25 p
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 26}}},  // 26 [
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 27}}},  // 27 ]
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 28}}},  // 28 Enter
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 29 Ctrl
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 30}}},  // 30 a
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 31}}},  // 31 s
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 32}}},  // 32 d
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 33}}},  // 33 f
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 34}}},  // 34 g
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 35}}},  // 35 h
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 36}}},  // 36 j
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 37}}},  // 37 k
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 38}}},  // 38 l
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 39}}},  // 39 ;
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 40}}},  // 40 '
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 41}}},  // 41 `
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 42 left Shift
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 43 backslash
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 44}}},  // 44 z
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 45}}},  // 45 x
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 46}}},  // 46 c
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 47}}},  // 47 v
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 48}}},  // 48 b
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 49}}},  // 49 n
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 50}}},  // 50 m
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 51}}},  // 51 ,
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 52}}},  // 52 .
    {{NO_PAIR, NO_PAIR, NO_PAIR, {0, 53}}},  // 53 /
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 54 right Shift
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 55 keypad *
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 56 Alt
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 57 space
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 58 Caps Lock
    {{{0, 59}, {0, 84}, {0, 94}, {0, 104}}},  // 59 F1
    {{{0, 60}, {0, 85}, {0, 95}, {0, 105}}},  // 60 F2
    {{{0, 61}, {0, 86}, {0, 96}, {0, 106}}},  // 61 F3
    {{{0, 62}, {0, 87}, {0, 97}, {0, 107}}},  // 62 F4
    {{{0, 63}, {0, 88}, {0, 98}, {0, 108}}},  // 63 F5
    {{{0, 64}, {0, 89}, {0, 99}, {0, 109}}},  // 64 F6
    {{{0, 65}, {0, 90}, {0, 100}, {0, 110}}},  // 65 F7
    {{{0, 66}, {0, 91}, {0, 101}, {0, 111}}},  // 66 F8
    {{{0, 67}, {0, 92}, {0, 102}, {0, 112}}},  // 67 F9
    {{{0, 68}, {0, 93}, {0, 103}, {0, 113}}},  // 68 F10
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 69 Num Lock
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 70 Scroll Lock
    {{{0, 71}, NO_PAIR, {0, 119}, NO_PAIR}},  // 71 keypad 7 Home
    {{{0, 72}, NO_PAIR, {0, 141}, NO_PAIR}},  // 72 keypad 8 Up
    {{{0, 73}, NO_PAIR, {0, 132}, NO_PAIR}},  // 73 keypad 9 Page Up
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 74 keypad -
    {{{0, 75}, NO_PAIR, {0, 115}, NO_PAIR}},  // 75 keypad 4 Left
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 76 keypad 5
    {{{0, 77}, NO_PAIR, {0, 116}, NO_PAIR}},  // 77 keypad 6 Right
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 78 keypad +
    {{{0, 79}, NO_PAIR, {0, 117}, NO_PAIR}},  // 79 keypad 1 End
    {{{0, 80}, NO_PAIR, {0, 145}, NO_PAIR}},  // 80 keypad 2 Down
    {{{0, 81}, NO_PAIR, {0, 118}, NO_PAIR}},  // 81 keypad 3 Page Down
    {{{0, 82}, NO_PAIR, {0, 146}, NO_PAIR}},  // 82 keypad 0 Insert
    {{{0, 83}, NO_PAIR, {0, 147}, NO_PAIR}},  // 83 keypad . Delete
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 84 (none)
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 85 (none)
    {{NO_PAIR, NO_PAIR, NO_PAIR, NO_PAIR}},  // 86 (none)
    {{{224, 133}, {224, 135}, {224, 137}, {224, 139}}},  // 87 F11
    {{{224, 134}, {224, 136}, {224, 138}, {224, 140}}},  // 88 F12
};

std::optional<KeyCodePair> lookup_key_pair(int scan_code, KeyColumn column, bool enhanced) {
  if (enhanced) {
    for (const EnhancedKeyRow& row : enhanced_key_table)
      if (row.scan_code == scan_code) return row.pairs[column];
    return std::nullopt;
  }
  if (scan_code < 0 || scan_code >= NORMAL_KEY_ROW_COUNT) return std::nullopt;
  KeyCodePair pair = normal_key_table[scan_code].pairs[column];
  if ((pair.first != 0 && pair.first != 224) || pair.second == 0) return std::nullopt;
  return pair;
}

namespace {

constexpr uint8_t ESC = 0x1B;

// Modifier bits as xterm counts them: its parameter is 1 + these bits.
constexpr int MOD_SHIFT = 1;
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;
constexpr int MOD_META = 8;

// A key as the decoder recognised it. character is what the key types
// (0 for the cursor block and the function keys); a key with neither a
// scan code nor a character is no key.
struct TerminalKey {
  uint8_t scan_code = 0;
  bool enhanced = false;
  uint8_t character = 0;
  int forced_modifiers = 0;  // implied by the sequence itself (rxvt, Shift+Tab)
};

constexpr bool is_key(TerminalKey key) { return key.scan_code != 0 || key.character != 0; }

constexpr TerminalKey gray(uint8_t scan_code, int modifiers = 0) {
  return {scan_code, true, 0, modifiers};
}
constexpr TerminalKey function_key(int number, int modifiers = 0) {
  // F1-F10 have scan codes 59-68, F11 and F12 87 and 88.
  return {static_cast<uint8_t>(number <= 10 ? 58 + number : 76 + number), false, 0, modifiers};
}
constexpr TerminalKey typing(uint8_t scan_code, uint8_t character, bool enhanced = false) {
  return {scan_code, enhanced, character, 0};
}

// The scan code of the key that types each ASCII byte on a US keyboard, for
// the Alt column. Control bytes belong to the key that sends them with Ctrl.
struct ScanCodeOfByte {
  uint8_t codes[128] = {};
  constexpr ScanCodeOfByte() {
    place("1234567890-=", "!@#$%^&*()_+", 2);
    place("qwertyuiop[]", "QWERTYUIOP{}", 16);
    place("asdfghjkl;'`", "ASDFGHJKL:\"~", 30);
    place("\\", "|", 43);
    place("zxcvbnm,./", "ZXCVBNM<>?", 44);
    codes[static_cast<unsigned char>(' ')] = 57;
    for (int letter = 1; letter <= 26; ++letter) codes[letter] = codes['a' + letter - 1];
    codes[0x00] = 3;   // Ctrl+2
    codes[0x08] = 14;  // Backspace
    codes[0x7F] = 14;
    codes[0x09] = 15;  // Tab
    codes[0x0A] = 28;  // Enter
    codes[0x0D] = 28;
    codes[ESC] = 1;
    codes[0x1C] = 43;  // Ctrl+backslash
    codes[0x1D] = 27;  // Ctrl+]
    codes[0x1E] = 7;   // Ctrl+6 (Ctrl+^)
    codes[0x1F] = 12;  // Ctrl+- (Ctrl+_)
  }
  constexpr void place(const char* plain, const char* shifted, uint8_t first_scan_code) {
    for (int i = 0; plain[i]; ++i) {
      codes[static_cast<uint8_t>(plain[i])] = static_cast<uint8_t>(first_scan_code + i);
      codes[static_cast<uint8_t>(shifted[i])] = static_cast<uint8_t>(first_scan_code + i);
    }
  }
};
constexpr ScanCodeOfByte scan_code_of_byte;

// The key a single byte stands for. Enter may come as CR or LF, Backspace as
// DEL or BS; NUL is Ctrl+2, which has no character.
TerminalKey key_of_byte(uint8_t byte) {
  uint8_t scan_code = byte < 0x80 ? scan_code_of_byte.codes[byte] : 0;
  switch (byte) {
    case 0x00: return {scan_code, false, 0, MOD_CTRL};
    case 0x0A:
    case 0x0D: return typing(scan_code, 13);
    case 0x08:
    case 0x7F: return typing(scan_code, 8);
    default: return typing(scan_code, byte);
  }
}

KeyCodes codes_of_pair(KeyCodePair pair) {
  KeyCodes codes;
  codes.count = 2;
  codes.codes[0] = pair.first;
  codes.codes[1] = pair.second;
  return codes;
}

KeyCodes codes_of_character(uint8_t character) {
  KeyCodes codes;
  codes.count = 1;
  codes.codes[0] = character;
  return codes;
}

KeyColumn column_for(int modifiers) {
  if (modifiers & (MOD_ALT | MOD_META)) return KEY_ALT;
  if (modifiers & MOD_CTRL) return KEY_CTRL;
  if (modifiers & MOD_SHIFT) return KEY_SHIFT;
  return KEY_PLAIN;
}

// A key with a character gives it, except with Alt where the table holds a
// pair for it (the terminal has applied Shift and Ctrl to the character
// already). A key without a character gives its pair, or nothing.
KeyCodes resolve(TerminalKey key, int modifiers) {
  if (!is_key(key)) return {};
  KeyColumn column = column_for(modifiers | key.forced_modifiers);
  if (key.character != 0 && column != KEY_ALT) return codes_of_character(key.character);
  std::optional<KeyCodePair> pair = lookup_key_pair(key.scan_code, column, key.enhanced);
  if (pair) return codes_of_pair(*pair);
  if (key.character != 0) return codes_of_character(key.character);
  return {};
}

// xterm's modifier parameter; Meta counts as Alt.
int modifiers_of_parameter(int parameter) {
  if (parameter < 2) return 0;
  int bits = (parameter - 1) & 15;
  return (bits & (MOD_SHIFT | MOD_ALT | MOD_CTRL)) | ((bits & MOD_META) ? MOD_ALT : 0);
}

// The keys of "ESC [ number ~" (VT220, xterm, rxvt and the Linux console).
// 25-34 are F13-F20, which rxvt and the Linux console send for Shift+F3 to
// Shift+F10; their Shift+F1 and Shift+F2 look like F11 and F12.
TerminalKey key_of_number(int number) {
  switch (number) {
    case 1: return gray(71);   // Home
    case 2: return gray(82);   // Insert
    case 3: return gray(83);   // Delete
    case 4: return gray(79);   // End
    case 5: return gray(73);   // Page Up
    case 6: return gray(81);   // Page Down
    case 7: return gray(71);   // Home (rxvt)
    case 8: return gray(79);   // End (rxvt)
    case 11: return function_key(1);
    case 12: return function_key(2);
    case 13: return function_key(3);
    case 14: return function_key(4);
    case 15: return function_key(5);
    case 17: return function_key(6);
    case 18: return function_key(7);
    case 19: return function_key(8);
    case 20: return function_key(9);
    case 21: return function_key(10);
    case 23: return function_key(11);
    case 24: return function_key(12);
    case 25: return function_key(3, MOD_SHIFT);
    case 26: return function_key(4, MOD_SHIFT);
    case 28: return function_key(5, MOD_SHIFT);
    case 29: return function_key(6, MOD_SHIFT);
    case 31: return function_key(7, MOD_SHIFT);
    case 32: return function_key(8, MOD_SHIFT);
    case 33: return function_key(9, MOD_SHIFT);
    case 34: return function_key(10, MOD_SHIFT);
    default: return {};
  }
}

// The keys of "ESC [ letter" and "ESC O letter". The cursor keys of the
// keypad without Num Lock send the same as the gray ones, and are taken as
// those.
TerminalKey key_of_letter(uint8_t final_byte, bool ss3) {
  switch (final_byte) {
    case 'A': return gray(72);  // Up
    case 'B': return gray(80);  // Down
    case 'C': return gray(77);  // Right
    case 'D': return gray(75);  // Left
    case 'H': return gray(71);  // Home
    case 'F': return gray(79);  // End
    case 'P': return function_key(1);
    case 'Q': return function_key(2);
    case 'R': return function_key(3);
    case 'S': return function_key(4);
    default: break;
  }
  if (!ss3) {
    switch (final_byte) {
      case 'Z': return {15, false, 0, MOD_SHIFT};  // Shift+Tab
      // rxvt's Shift with the arrows.
      case 'a': return gray(72, MOD_SHIFT);
      case 'b': return gray(80, MOD_SHIFT);
      case 'c': return gray(77, MOD_SHIFT);
      case 'd': return gray(75, MOD_SHIFT);
      default: return {};
    }
  }
  if (final_byte >= 'p' && final_byte <= 'y') {
    // The keypad digits in application mode: 0 1 2 3 4 5 6 7 8 9.
    static constexpr uint8_t digit_scan_codes[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    int digit = final_byte - 'p';
    return typing(digit_scan_codes[digit], static_cast<uint8_t>('0' + digit));
  }
  switch (final_byte) {
    // rxvt's Ctrl with the arrows.
    case 'a': return gray(72, MOD_CTRL);
    case 'b': return gray(80, MOD_CTRL);
    case 'c': return gray(77, MOD_CTRL);
    case 'd': return gray(75, MOD_CTRL);
    // The rest of the keypad in application mode.
    case 'M': return typing(28, 13, true);   // Enter
    case 'o': return typing(53, '/', true);
    case 'j': return typing(55, '*');
    case 'm': return typing(74, '-');
    case 'k': return typing(78, '+');
    case 'n': return typing(83, '.');
    case 'l': return typing(0, ',');
    case 'X': return typing(0, '=');
    default: return {};
  }
}

// Splits the parameter string into numbers at ";". False when it holds
// anything else (private markers, sub-parameters) or too many numbers.
constexpr int MOST_PARAMETERS = 4;
bool parse_parameters(const KeyDecoder& decoder, int numbers[MOST_PARAMETERS], int& count) {
  count = 0;
  if (decoder.parameter_length == 0) return true;
  int value = 0;
  for (int i = 0; i <= decoder.parameter_length; ++i) {
    char c = i < decoder.parameter_length ? decoder.parameters[i] : ';';
    if (c == ';') {
      if (count == MOST_PARAMETERS) return false;
      numbers[count++] = value;
      value = 0;
    } else if (c >= '0' && c <= '9') {
      if (value < 10000) value = value * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

KeyCodes finish_sequence(const KeyDecoder& decoder, uint8_t final_byte) {
  if (decoder.malformed) return {};
  if (decoder.phase == KEY_LINUX_FN) {
    if (decoder.parameter_length != 0 || final_byte < 'A' || final_byte > 'E') return {};
    return resolve(function_key(final_byte - 'A' + 1), 0);
  }
  int numbers[MOST_PARAMETERS] = {};
  int count = 0;
  if (!parse_parameters(decoder, numbers, count) || count > 2) return {};
  bool ss3 = decoder.phase == KEY_SS3;
  if (!ss3 && (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@')) {
    // rxvt marks Ctrl and Shift by the final byte.
    int modifiers = count == 2 ? modifiers_of_parameter(numbers[1]) : 0;
    if (final_byte == '^') modifiers |= MOD_CTRL;
    if (final_byte == '$') modifiers |= MOD_SHIFT;
    if (final_byte == '@') modifiers |= MOD_CTRL | MOD_SHIFT;
    return resolve(key_of_number(count > 0 ? numbers[0] : 0), modifiers);
  }
  // "ESC [ 1 ; 5 A" and the older "ESC O 5 P" carry the modifier last.
  int modifiers = count > 0 ? modifiers_of_parameter(numbers[count - 1]) : 0;
  return resolve(key_of_letter(final_byte, ss3), modifiers);
}

bool is_plain_number(const KeyDecoder& decoder) {
  if (decoder.malformed || decoder.parameter_length == 0) return false;
  for (int i = 0; i < decoder.parameter_length; ++i)
    if (decoder.parameters[i] < '0' || decoder.parameters[i] > '9') return false;
  return true;
}

void start_sequence(KeyDecoder& decoder, KeyDecoderPhase phase) {
  decoder.phase = phase;
  decoder.malformed = false;
  decoder.parameter_length = 0;
}

KeyCodes decode_ground_byte(KeyDecoder& decoder, uint8_t byte) {
  if (byte == ESC) {
    start_sequence(decoder, KEY_ESCAPE);
    return {};
  }
  return resolve(key_of_byte(byte), 0);
}

// A byte inside ESC [ ..., ESC O ... or ESC [ [ ...
KeyCodes decode_sequence_byte(KeyDecoder& decoder, uint8_t byte) {
  if (byte >= 0x30 && byte <= 0x3F) {  // parameter bytes
    if (decoder.parameter_length < KEY_SEQUENCE_PARAMETER_SIZE)
      decoder.parameters[decoder.parameter_length++] = static_cast<char>(byte);
    else
      decoder.malformed = true;
    return {};
  }
  if (byte >= 0x20 && byte <= 0x2F) {  // intermediate bytes: no key has them
    decoder.malformed = true;
    return {};
  }
  if (byte >= 0x40 && byte <= 0x7E) {  // the final byte
    KeyCodes codes = finish_sequence(decoder, byte);
    decoder.phase = KEY_GROUND;
    return codes;
  }
  // A control byte, DEL or a high byte cannot be part of a sequence: what
  // came so far is dropped and the byte is a key of its own (or a new ESC).
  decoder.phase = KEY_GROUND;
  return decode_ground_byte(decoder, byte);
}

}  // namespace

KeyCodes decode_key_byte(KeyDecoder& decoder, uint8_t byte) {
  switch (decoder.phase) {
    case KEY_GROUND:
      return decode_ground_byte(decoder, byte);
    case KEY_ESCAPE:
      if (byte == '[') {
        start_sequence(decoder, KEY_CSI);
        return {};
      }
      if (byte == 'O') {
        start_sequence(decoder, KEY_SS3);
        return {};
      }
      if (byte == ESC) {
        // Two ESCs: the first was the Esc key, the second may start a
        // sequence.
        start_sequence(decoder, KEY_ESCAPE);
        return codes_of_character(ESC);
      }
      decoder.phase = KEY_GROUND;
      return resolve(key_of_byte(byte), MOD_ALT);
    case KEY_CSI:
      if (byte == '[' && decoder.parameter_length == 0 && !decoder.malformed) {
        start_sequence(decoder, KEY_LINUX_FN);
        return {};
      }
      // rxvt ends "ESC [ number $" (Shift) with what is otherwise an
      // intermediate byte.
      if (byte == '$' && is_plain_number(decoder)) {
        KeyCodes codes = finish_sequence(decoder, byte);
        decoder.phase = KEY_GROUND;
        return codes;
      }
      return decode_sequence_byte(decoder, byte);
    case KEY_SS3:
    case KEY_LINUX_FN:
      return decode_sequence_byte(decoder, byte);
  }
  return {};
}

KeyCodes decode_key_idle(KeyDecoder& decoder) {
  KeyDecoderPhase phase = decoder.phase;
  bool bare = decoder.parameter_length == 0 && !decoder.malformed;
  decoder.phase = KEY_GROUND;
  switch (phase) {
    case KEY_ESCAPE: return codes_of_character(ESC);
    // Nothing followed ESC [ or ESC O: Alt with "[" or with Shift+O.
    case KEY_CSI: return bare ? resolve(key_of_byte('['), MOD_ALT) : KeyCodes{};
    case KEY_SS3: return bare ? resolve(key_of_byte('O'), MOD_ALT) : KeyCodes{};
    default: return {};
  }
}
