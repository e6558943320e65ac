// Formatted messages on the two standard streams, and the key read with its
// pending second code. The platform part is in console_platform.h.
//
// Each stream gathers a message's bytes in its 4096-byte buffer. Standard
// output on a terminal, and standard error always, are written out at the
// end of every message, so that a prompt without a line end is on the
// screen before the key read. Standard output on a file or a pipe is
// written out when full, before anything goes to standard error (so that a
// log of both keeps the order of events), at program end, and by the
// signal cleanup.
#include "io/console.h"

#include <cstdarg>
#include <cstring>

#include "io/console_platform.h"
#include "io/signal_cleanup.h"
#include "util/line_ends.h"

namespace {

constexpr size_t CONSOLE_BUFFER_SIZE = 4096;

struct ConsoleBuffer {
  ConsoleStream stream;
  bool written_per_message = false;
  size_t used = 0;
  char bytes[CONSOLE_BUFFER_SIZE] = {};
};

ConsoleBuffer standard_output{CONSOLE_STDOUT};
ConsoleBuffer standard_error{CONSOLE_STDERR};
bool console_started = false;
bool standard_output_stopped = false;
bool a_write_failed = false;

// Writes the gathered bytes with every LF as CR LF. The count is cleared
// only after the write: the signal cleanup, which may run at any moment,
// then never loses a message (at worst it writes one piece twice).
void write_out(ConsoleBuffer& buffer) {
  size_t used = buffer.used;
  if (used == 0) return;
  char expanded[2 * CONSOLE_BUFFER_SIZE];
  char* end = expand_line_ends(buffer.bytes, buffer.bytes + used, expanded);
  if (!console_stream_write(buffer.stream, expanded, static_cast<size_t>(end - expanded)))
    a_write_failed = true;
  buffer.used = 0;
}

// Standard output's buffered messages, written by the signal cleanup.
void write_out_standard_output_at_signal() {
  if (!standard_output_stopped) write_out(standard_output);
}

void append(ConsoleBuffer& buffer, const char* bytes, size_t size) {
  while (size > 0) {
    if (buffer.used == CONSOLE_BUFFER_SIZE) write_out(buffer);
    size_t take = CONSOLE_BUFFER_SIZE - buffer.used;
    if (take > size) take = size;
    std::memcpy(buffer.bytes + buffer.used, bytes, take);
    buffer.used += take;
    bytes += take;
    size -= take;
  }
}

// Expands the format: "%s" is the argument's bytes up to its zero byte,
// "%%" is "%", and any other "%" is written as it stands.
int print_to(ConsoleBuffer& buffer, const char* format, va_list arguments) {
  start_console();
  if (&buffer == &standard_output && standard_output_stopped) return 0;
  if (&buffer == &standard_error) write_out(standard_output);
  size_t produced = 0;
  const char* run = format;
  const char* p = format;
  while (*p) {
    if (p[0] != '%' || (p[1] != 's' && p[1] != '%')) {
      ++p;
      continue;
    }
    append(buffer, run, static_cast<size_t>(p - run));
    produced += static_cast<size_t>(p - run);
    if (p[1] == '%') {
      append(buffer, "%", 1);
      produced += 1;
    } else {
      const char* argument = va_arg(arguments, const char*);
      if (!argument) argument = "(null)";
      size_t length = std::strlen(argument);
      append(buffer, argument, length);
      produced += length;
    }
    p += 2;
    run = p;
  }
  append(buffer, run, static_cast<size_t>(p - run));
  produced += static_cast<size_t>(p - run);
  if (buffer.written_per_message) write_out(buffer);
  return static_cast<int>(produced);
}

// The second code of the last key that gave two, not yet returned; -1: none.
int pending_key_code = -1;

}  // namespace

void start_console() {
  if (console_started) return;
  console_started = true;
  console_platform_start();
  standard_output.written_per_message = console_stream_is_terminal(CONSOLE_STDOUT);
  standard_error.written_per_message = true;
  set_signal_flush(write_out_standard_output_at_signal);
}

int print_stdout(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int produced = print_to(standard_output, format, arguments);
  va_end(arguments);
  return produced;
}

int print_stderr(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int produced = print_to(standard_error, format, arguments);
  va_end(arguments);
  return produced;
}

int print_question(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int produced = print_to(standard_output_stopped ? standard_error : standard_output, format, arguments);
  va_end(arguments);
  return produced;
}

void stop_standard_output() {
  standard_output_stopped = true;
  standard_output.used = 0;
}

bool flush_console_streams() {
  start_console();
  if (!standard_output_stopped) write_out(standard_output);
  write_out(standard_error);
  return !a_write_failed;
}

int read_key() {
  if (pending_key_code >= 0) {
    int code = pending_key_code;
    pending_key_code = -1;
    return code;
  }
  KeyCodes key = console_read_key_press();
  if (key.count == 0) return -1;
  if (key.count == 2) pending_key_code = key.codes[1];
  return key.codes[0];
}
