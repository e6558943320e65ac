// The program's side of the console: formatted messages on standard output
// and standard error, and single key presses read from the terminal.
#pragma once

// Called first thing in the program, before any file is opened: closed
// standard descriptors are opened on the null device, and the buffering of
// each stream is settled. Every other call here starts the console too.
void start_console();

// printf-style with %s conversions only; LF is written as CR LF. Standard
// error, and standard output on a terminal, get each message whole before
// the call returns; standard output on a file or pipe gathers 4096 bytes
// and is written out before every message to standard error. Gives the
// count of bytes produced.
int print_stdout(const char* format, ...);
int print_stderr(const char* format, ...);

// As print_stdout, but on standard error once standard output is stopped:
// a question must be seen wherever the text goes.
int print_question(const char* format, ...);

// From now on nothing more goes to standard output, and what it holds is
// dropped: an output of the run is the file that standard output writes
// to, and a message would land in the converted text.
void stop_standard_output();

// Writes out what the two streams still hold, standard output first.
// Called once at program end; false when any message could not be written
// (a full disk, a closed pipe), which makes the run's status -1.
bool flush_console_streams();

// One key code from the terminal without echo: a character code 1-255; for
// a key without a character a prefix code (0 or 224), its second code at the
// next call; -1 when no key can be read.
int read_key();
