// Key codes from the key events of a console that reports each key by its
// scan code and modifier state (the Windows console). The codes and the two
// tables they come from are those of io/key_decoder.h.
//
// Pure code over one event, so that it is tested on every platform; the
// console read itself is in io/console_win32.cpp.
#pragma once

#include <cstdint>

#include "io/key_decoder.h"

// Bits of the modifier state, with the values of the Windows console's
// control-key state.
constexpr uint32_t KEY_STATE_RIGHT_ALT = 0x0001;
constexpr uint32_t KEY_STATE_LEFT_ALT = 0x0002;
constexpr uint32_t KEY_STATE_RIGHT_CTRL = 0x0004;
constexpr uint32_t KEY_STATE_LEFT_CTRL = 0x0008;
constexpr uint32_t KEY_STATE_SHIFT = 0x0010;
constexpr uint32_t KEY_STATE_NUM_LOCK = 0x0020;
constexpr uint32_t KEY_STATE_SCROLL_LOCK = 0x0040;
constexpr uint32_t KEY_STATE_CAPS_LOCK = 0x0080;
constexpr uint32_t KEY_STATE_ENHANCED = 0x0100;  // gray cursor keys, keypad Enter and /

// One key event as the console delivers it. Its repeat count and virtual-key
// code play no part.
struct ConsoleKeyEvent {
  bool key_down = false;
  uint8_t character = 0;  // 0 for a key without one
  uint16_t scan_code = 0;
  uint32_t state = 0;  // KEY_STATE_* bits
};

// What the key event gives: nothing for a key going up or a key without a
// code (Shift, Ctrl, Alt alone, the lock keys); the character when there is
// one; else the pair of the enhanced or the normal key table.
KeyCodes key_codes_of_event(const ConsoleKeyEvent& event);
