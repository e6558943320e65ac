// Key codes from the bytes a terminal sends. The codes are those of a PC
// console: a key with a character gives its byte; a key without one gives
// a pair of codes (0 or 224 and a second code) from two constant tables,
// looked up by the key's scan code and the column its modifiers choose.
//
// The decoder is pure: it is fed one byte at a time, and told when no byte
// followed within a short wait (the only way to tell the Esc key from the
// start of an escape sequence).
#pragma once

#include <cstdint>
#include <optional>

// Alt wins over Ctrl, Ctrl over Shift.
enum KeyColumn { KEY_PLAIN, KEY_SHIFT, KEY_CTRL, KEY_ALT, KEY_COLUMN_COUNT };

struct KeyCodePair {
  uint8_t first;
  uint8_t second;
};

// The keys that carry the enhanced-key flag and have an entry, in the order
// they are searched.
struct EnhancedKeyRow {
  uint16_t scan_code;
  KeyCodePair pairs[KEY_COLUMN_COUNT];
};
constexpr int ENHANCED_KEY_ROW_COUNT = 12;
extern const EnhancedKeyRow enhanced_key_table[ENHANCED_KEY_ROW_COUNT];

// Every other key, indexed by scan code. A cell holds a usable pair only if
// its first code is 0 or 224 and its second code is not 0.
struct NormalKeyRow {
  KeyCodePair pairs[KEY_COLUMN_COUNT];
};
constexpr int NORMAL_KEY_ROW_COUNT = 89;
extern const NormalKeyRow normal_key_table[NORMAL_KEY_ROW_COUNT];

// The pair of a key that has no character. An enhanced key's pair is used
// as the table holds it; a normal key's only when usable; a scan code
// beyond the normal table has none.
std::optional<KeyCodePair> lookup_key_pair(int scan_code, KeyColumn column, bool enhanced);

// What one key press gives: no code, one character code (1-255), or a
// pair whose second code comes at the next read.
struct KeyCodes {
  int count = 0;
  uint8_t codes[2] = {0, 0};
};

enum KeyDecoderPhase {
  KEY_GROUND,     // between keys
  KEY_ESCAPE,     // after ESC
  KEY_CSI,        // after ESC [
  KEY_SS3,        // after ESC O
  KEY_LINUX_FN,   // after ESC [ [ (F1-F5 of the Linux console)
};

// Longest parameter string kept; longer sequences are read to their end
// and dropped.
constexpr int KEY_SEQUENCE_PARAMETER_SIZE = 16;

struct KeyDecoder {
  KeyDecoderPhase phase = KEY_GROUND;
  bool malformed = false;  // the sequence can match no key: drop it at its end
  int parameter_length = 0;
  char parameters[KEY_SEQUENCE_PARAMETER_SIZE] = {};
};

// Feeds one byte; gives the key it completes, if any. A sequence broken by a
// byte that cannot belong to it is dropped and the byte read afresh.
KeyCodes decode_key_byte(KeyDecoder& decoder, uint8_t byte);

// No byte came within the wait: a pending ESC is the Esc key (and ESC [ or
// ESC O is Alt with that key); any other unfinished sequence is dropped.
KeyCodes decode_key_idle(KeyDecoder& decoder);

// True while a sequence is unfinished, so that the reader waits only briefly
// before calling decode_key_idle.
inline bool key_decoder_in_sequence(const KeyDecoder& decoder) {
  return decoder.phase != KEY_GROUND;
}
