#include "cli/run.h"
#include "io/console.h"
#include "io/signal_cleanup.h"

int main(int argc, char** argv) {
  // Before any file is opened: closed standard descriptors are filled, and
  // a signal finds the cleanup in place from the first output and prompt on.
  start_console();
  install_signal_cleanup();
  int status = run_program(argc, argv);
  // A message that could not be written fails the run, as it does in GNU
  // tools; the conversions themselves are done.
  if (!flush_console_streams()) status = -1;
  return status;
}
