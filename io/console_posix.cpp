// The console on POSIX: the standard streams are file descriptors 1 and 2,
// and key presses are read from the controlling terminal (/dev/tty), never
// from standard input, in a raw mode set for each read.
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "io/console_platform.h"

namespace {

int descriptor_of(ConsoleStream stream) {
  return stream == CONSOLE_STDOUT ? STDOUT_FILENO : STDERR_FILENO;
}

// How long the rest of an escape sequence may take to come after its ESC;
// a lone ESC is the Esc key.
constexpr int ESCAPE_WAIT_MS = 50;

enum TerminalState { TERMINAL_NOT_OPENED, TERMINAL_OPEN, TERMINAL_UNAVAILABLE };

TerminalState terminal_state = TERMINAL_NOT_OPENED;
int terminal = -1;
KeyDecoder decoder;

// The mode to put back. Written before the handlers below are installed and
// only read by them.
struct termios saved_mode;

// The signals that end the program by default: while a read waits, their
// handler puts the saved mode back before the program ends.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];
struct sigaction previous_actions[ENDING_SIGNAL_COUNT];
bool handler_installed[ENDING_SIGNAL_COUNT];

void restore_mode_and_end(int signal_number) {
  int saved_errno = errno;
  tcsetattr(terminal, TCSANOW, &saved_mode);
  // The action from before the read goes back (the default, or the file
  // layer's removal of its temporary files): the signal, raised again and
  // delivered as this handler returns, then does what it would have done
  // without this handler.
  for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i)
    if (ENDING_SIGNALS[i] == signal_number) sigaction(signal_number, &previous_actions[i], nullptr);
  raise(signal_number);
  errno = saved_errno;
}

void install_ending_handlers() {
  struct sigaction action = {};
  action.sa_handler = restore_mode_and_end;
  sigemptyset(&action.sa_mask);
  for (int signal_number : ENDING_SIGNALS) sigaddset(&action.sa_mask, signal_number);
  for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
    handler_installed[i] = false;
    if (sigaction(ENDING_SIGNALS[i], nullptr, &previous_actions[i]) != 0) continue;
    // A signal ignored by whoever started the program (nohup) stays ignored.
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    handler_installed[i] = sigaction(ENDING_SIGNALS[i], &action, nullptr) == 0;
  }
}

void remove_ending_handlers() {
  for (int i = 0; i < ENDING_SIGNAL_COUNT; ++i)
    if (handler_installed[i]) sigaction(ENDING_SIGNALS[i], &previous_actions[i], nullptr);
}

bool set_mode(const struct termios& mode) {
  int result;
  do {
    result = tcsetattr(terminal, TCSANOW, &mode);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// No echo, no line editing, no signals from Ctrl+C, Ctrl+\ or Ctrl+Z, no
// flow control (Ctrl+S, Ctrl+Q), CR not turned into LF, Ctrl+V not special,
// eight-bit bytes kept; output processing is left as it is.
struct termios raw_mode_of(const struct termios& mode) {
  struct termios raw = mode;
  raw.c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool open_terminal() {
  do {
    terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (terminal < 0 && errno == EINTR);
  if (terminal < 0) return false;
  struct termios mode;
  if (tcgetattr(terminal, &mode) != 0) {
    close(terminal);
    terminal = -1;
    return false;
  }
  return true;
}

// Reads bytes until they make a key. A sequence under way gets a short wait
// for its next byte; after that the decoder is told that none came.
KeyCodes wait_for_key() {
  for (;;) {
    struct pollfd ready = {terminal, POLLIN, 0};
    int timeout = key_decoder_in_sequence(decoder) ? ESCAPE_WAIT_MS : -1;
    int polled = poll(&ready, 1, timeout);
    if (polled < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    if (polled == 0) {
      KeyCodes codes = decode_key_idle(decoder);
      if (codes.count > 0) return codes;
      continue;
    }
    unsigned char byte;
    ssize_t got = read(terminal, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return {};  // a failure, or the terminal hung up
    KeyCodes codes = decode_key_byte(decoder, byte);
    if (codes.count > 0) return codes;
  }
}

}  // namespace

void console_platform_start() {
  // A message to a closed pipe is lost (EPIPE) instead of ending the run.
  signal(SIGPIPE, SIG_IGN);
}

bool console_stream_is_terminal(ConsoleStream stream) { return isatty(descriptor_of(stream)) == 1; }

void console_stream_write(ConsoleStream stream, const char* bytes, size_t size) {
  int descriptor = descriptor_of(stream);
  while (size > 0) {
    ssize_t put = write(descriptor, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
}

KeyCodes console_read_key_press() {
  if (terminal_state == TERMINAL_UNAVAILABLE) return {};
  if (terminal_state == TERMINAL_NOT_OPENED) {
    if (!open_terminal()) {
      terminal_state = TERMINAL_UNAVAILABLE;
      return {};
    }
    terminal_state = TERMINAL_OPEN;
  }
  // The mode is saved afresh for every read: someone else may have changed
  // it in between.
  struct termios mode;
  if (tcgetattr(terminal, &mode) != 0) return {};
  saved_mode = mode;
  // The handlers go in before the mode changes, so that no moment is left
  // in which a signal would end the program in raw mode.
  install_ending_handlers();
  KeyCodes codes;
  if (set_mode(raw_mode_of(mode))) {
    codes = wait_for_key();
    if (codes.count == 0) decoder = KeyDecoder{};  // drop a half-read sequence
  }
  set_mode(saved_mode);
  remove_ending_handlers();
  return codes;
}
