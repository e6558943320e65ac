// The program's side of the console: formatted messages on standard output
// and standard error, and single key presses read from the terminal.
#pragma once

// printf-style with %s conversions only; LF is written as CR LF. On a
// terminal each message is written whole before the call returns; a file or
// pipe gets a 4096-byte buffer that is written when full and at exit,
// standard output before standard error. Gives the count of bytes produced.
int print_stdout(const char* format, ...);
int print_stderr(const char* format, ...);

// Writes out what the two streams still hold, standard output first.
// Called once at normal program end.
void flush_console_streams();

// One key code from the terminal without echo: a character code 1-255; for
// a key without a character a prefix code (0 or 224), its second code at the
// next call; -1 when no key can be read.
int read_key();
