// The console on Windows: the standard streams are the process's standard
// handles, and key presses are read as key events from the console input
// ("CONIN$"), never from standard input, with its mode set to 0 for each read.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "io/console_platform.h"
#include "io/key_event.h"

static_assert(KEY_STATE_RIGHT_ALT == RIGHT_ALT_PRESSED && KEY_STATE_LEFT_ALT == LEFT_ALT_PRESSED &&
              KEY_STATE_RIGHT_CTRL == RIGHT_CTRL_PRESSED &&
              KEY_STATE_LEFT_CTRL == LEFT_CTRL_PRESSED && KEY_STATE_SHIFT == SHIFT_PRESSED &&
              KEY_STATE_NUM_LOCK == NUMLOCK_ON && KEY_STATE_SCROLL_LOCK == SCROLLLOCK_ON &&
              KEY_STATE_CAPS_LOCK == CAPSLOCK_ON && KEY_STATE_ENHANCED == ENHANCED_KEY);

namespace {

enum ConsoleInputState { INPUT_NOT_OPENED, INPUT_OPEN, INPUT_UNAVAILABLE };

ConsoleInputState input_state = INPUT_NOT_OPENED;
HANDLE console_input = INVALID_HANDLE_VALUE;

HANDLE handle_of(ConsoleStream stream) {
  return GetStdHandle(stream == CONSOLE_STDOUT ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

ConsoleKeyEvent key_event_of(const KEY_EVENT_RECORD& record) {
  ConsoleKeyEvent event;
  event.key_down = record.bKeyDown != 0;
  event.character = static_cast<uint8_t>(record.uChar.AsciiChar);
  event.scan_code = record.wVirtualScanCode;
  event.state = record.dwControlKeyState;
  return event;
}

// Reads events until one gives codes. Mouse, window, focus and menu events,
// keys going up and keys without a code are passed over. No codes when the
// read fails or delivers nothing.
KeyCodes wait_for_key() {
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputA(console_input, &record, 1, &read) || read == 0) return {};
    if (record.EventType != KEY_EVENT) continue;
    KeyCodes codes = key_codes_of_event(key_event_of(record.Event.KeyEvent));
    if (codes.count > 0) return codes;
  }
}

}  // namespace

void console_platform_start() {}

// The console is a character device whose mode can be read; the NUL device
// is a character device too, but has no console mode and is written like a
// file.
bool console_stream_is_terminal(ConsoleStream stream) {
  HANDLE handle = handle_of(stream);
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

bool console_stream_write(ConsoleStream stream, const char* bytes, size_t size) {
  HANDLE handle = handle_of(stream);
  // A process started without the stream has nowhere to write it.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(handle, bytes, static_cast<DWORD>(size), &put, nullptr) || put == 0) return false;
    bytes += put;
    size -= put;
  }
  return true;
}

KeyCodes console_read_key_press() {
  if (input_state == INPUT_UNAVAILABLE) return {};
  if (input_state == INPUT_NOT_OPENED) {
    console_input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (console_input == INVALID_HANDLE_VALUE) {
      input_state = INPUT_UNAVAILABLE;
      return {};
    }
    input_state = INPUT_OPEN;
  }
  // Mode 0 for the read: no line editing, no echo, and Ctrl+C comes as the
  // character 3 instead of ending the program. A mode that cannot be read
  // could not be put back: no key then.
  DWORD saved_mode;
  if (!GetConsoleMode(console_input, &saved_mode)) return {};
  SetConsoleMode(console_input, 0);
  KeyCodes codes = wait_for_key();
  SetConsoleMode(console_input, saved_mode);
  return codes;
}
