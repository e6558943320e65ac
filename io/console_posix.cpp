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
#include "io/signal_cleanup.h"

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
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    // open gives the lowest free number, which is this one.
    int null_device = open("/dev/null", O_RDWR);
    if (null_device >= 0 && null_device != descriptor) close(null_device);
  }
  // A message to a closed pipe fails (EPIPE) instead of ending the run.
  signal(SIGPIPE, SIG_IGN);
}

bool console_stream_is_terminal(ConsoleStream stream) { return isatty(descriptor_of(stream)) == 1; }

bool console_stream_write(ConsoleStream stream, const char* bytes, size_t size) {
  int descriptor = descriptor_of(stream);
  while (size > 0) {
    ssize_t put = write(descriptor, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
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
  // it in between. The switch to raw mode and back happens with the ending
  // signals held, and the signal cleanup knows the mode to put back from
  // before the switch to after the restore.
  struct termios mode;
  if (tcgetattr(terminal, &mode) != 0) return {};
  KeyCodes codes;
  hold_ending_signals();
  note_terminal_changed(terminal, mode);
  bool raw = set_mode(raw_mode_of(mode));
  release_ending_signals();
  if (raw) {
    codes = wait_for_key();
    if (codes.count == 0) decoder = KeyDecoder{};  // drop a half-read sequence
  }
  hold_ending_signals();
  set_mode(mode);
  note_terminal_restored();
  release_ending_signals();
  return codes;
}
