// What the console layer needs of the platform: the two standard streams
// and the terminal's key presses. Implemented per platform
// (io/console_posix.cpp).
#pragma once

#include <cstddef>

#include "io/key_decoder.h"

enum ConsoleStream { CONSOLE_STDOUT, CONSOLE_STDERR };

// Called once, first thing in the program: a standard descriptor that was
// closed (0, 1 or 2, as under cron or a daemon) is opened on the null
// device, so that no output file can take its number and receive the
// messages; and a reader that has gone away costs the message (a failed
// write), not the run.
void console_platform_start();

// True when the stream is attached to a terminal.
bool console_stream_is_terminal(ConsoleStream stream);

// Writes all of the bytes; false when a write failed (the rest is dropped).
// Safe in a signal handler.
bool console_stream_write(ConsoleStream stream, const char* bytes, size_t size);

// Waits for one key press on the terminal, without echo and with Ctrl+C
// delivered as a key; the terminal's mode is the caller's again on return.
// No codes when no key can be read: there is no terminal (from then on for
// good), or the read failed or met the end.
KeyCodes console_read_key_press();
