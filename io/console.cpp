// Placeholder: plain %s expansion with LF written as CR LF, unbuffered.
#include "io/console.h"

#include <unistd.h>

#include <cstdarg>
#include <string>

static int print_to(int fd, const char* format, va_list args) {
  std::string text;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      const char* arg = va_arg(args, const char*);
      text += arg ? arg : "(null)";
      ++p;
    } else {
      text += *p;
    }
  }
  std::string translated;
  for (char c : text) {
    if (c == '\n') translated += '\r';
    translated += c;
  }
  if (::write(fd, translated.data(), translated.size()) < 0) return 0;
  return static_cast<int>(translated.size());
}

int print_stdout(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = print_to(1, format, args);
  va_end(args);
  return n;
}

int print_stderr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = print_to(2, format, args);
  va_end(args);
  return n;
}

void flush_console_streams() {}
