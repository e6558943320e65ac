#include "io/key_event.h"

#include <optional>

namespace {

// Alt wins over Ctrl, Ctrl over Shift.
KeyColumn column_of_state(uint32_t state) {
  if (state & (KEY_STATE_LEFT_ALT | KEY_STATE_RIGHT_ALT)) return KEY_ALT;
  if (state & (KEY_STATE_LEFT_CTRL | KEY_STATE_RIGHT_CTRL)) return KEY_CTRL;
  if (state & KEY_STATE_SHIFT) return KEY_SHIFT;
  return KEY_PLAIN;
}

}  // namespace

KeyCodes key_codes_of_event(const ConsoleKeyEvent& event) {
  KeyCodes codes;
  if (!event.key_down) return codes;
  if (event.character != 0) {
    codes.count = 1;
    codes.codes[0] = event.character;
    return codes;
  }
  // The enhanced table's pairs are used as they stand; the normal table's
  // only where usable, and not at all beyond its last row.
  std::optional<KeyCodePair> pair = lookup_key_pair(
      event.scan_code, column_of_state(event.state), (event.state & KEY_STATE_ENHANCED) != 0);
  if (!pair) return codes;
  codes.count = 2;
  codes.codes[0] = pair->first;
  codes.codes[1] = pair->second;
  return codes;
}
