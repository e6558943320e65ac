// What the console layer needs of the platform: the two standard streams
// and the terminal's key presses. Implemented per platform
// (io/console_posix.cpp).
#pragma once

#include <cstddef>

#include "io/key_decoder.h"

enum ConsoleStream { CONSOLE_STDOUT, CONSOLE_STDERR };

// Called once, before the first message: a reader that has gone away must
// cost the message, not the run.
void console_platform_start();

// True when the stream is attached to a terminal.
bool console_stream_is_terminal(ConsoleStream stream);

// Writes all of the bytes; a failed write is dropped without notice.
void console_stream_write(ConsoleStream stream, const char* bytes, size_t size);

// Waits for one key press on the terminal, without echo and with Ctrl+C
// delivered as a key; the terminal's mode is the caller's again on return.
// No codes when no key can be read: there is no terminal (from then on for
// good), or the read failed or met the end.
KeyCodes console_read_key_press();
