// What is put right when a signal ends the program (on POSIX every signal
// whose default action ends it and that a handler can catch, from SIGINT
// and SIGTERM to SIGXCPU, SIGSEGV and the real-time ones, but for SIGPIPE
// and SIGXFSZ, which the program ignores; on Windows the console's ctrl
// events): a terminal left in raw mode gets its mode back, the temporary
// files of outputs not yet in place are removed, and what standard output
// still holds is written out; then the signal ends the program as it would
// have without a handler, so that the shell sees it.
//
// One handler does it all, installed once before the first output and the
// first prompt; on POSIX it runs on a stack of its own, so that it runs
// after a stack overflow too. The state it reads changes only while the
// ending signals are held, so no signal ever finds it half-changed: on the
// main thread they are blocked then, and the handler waits for other
// threads (which block every signal) to release their holds before it
// looks; a thread that comes to a hold after that waits there for the end.
#pragma once

// Installs the handler; also makes a write beyond the file size limit fail
// (EFBIG) instead of ending the program. A signal ignored by whoever
// started the program (nohup) stays ignored. Called once, early.
void install_signal_cleanup();

// Holds the ending signals back (blocked) until the matching release; a
// signal that arrives meanwhile is handled at the release. Pairs nest.
void hold_ending_signals();
void release_ending_signals();

// Brackets a change of the temporary files' registrations, on any thread,
// without holding the signals back and without a system call: a handler
// that has begun waits (a little) for the change to end, and a thread that
// comes to one after the handler began waits there for the end. For a
// temporary file's name that only the program makes: it is registered
// before the file is made and withdrawn after the file is renamed or
// removed, so that a handler that comes in between finds at most a name
// with no file (or another run's temporary file that took the same name).
// Pairs nest.
void begin_temporary_change();
void end_temporary_change();

// Registers a temporary file to be removed by the handler; the path (on
// POSIX the name within an open folder, removed with unlinkat) is not
// copied and must stay valid, and the folder open, until it is withdrawn.
// Call with the signals held, right after the file is made, or within a
// temporary change, right before. A slot number, or -1 when every slot is
// taken. On POSIX only the process that registered a file removes it: a
// forked child leaves the parent's alone.
#ifdef _WIN32
int register_temporary_file(const char* path);
#else
int register_temporary_file(int folder, const char* name);
#endif
void withdraw_temporary_file(int slot);

// Ends the program as a write to a closed pipe would have without the
// program's ignoring SIGPIPE: by SIGPIPE's default action, so that the shell
// sees it. Called after the program has cleaned up. Returns only where
// there is no such signal (Windows).
void end_by_broken_pipe();

// The function that writes out standard output's buffered messages from
// the handler; it must be safe to call there (write(2) only).
void set_signal_flush(void (*flush)());

#ifndef _WIN32
struct termios;
// The terminal is about to be put in raw mode; `saved` is the mode to put
// back. Call with the signals held, as also for the restore.
void note_terminal_changed(int terminal, const struct termios& saved);
void note_terminal_restored();
#endif
