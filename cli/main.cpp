#include "cli/run.h"
#include "io/console.h"

int main(int argc, char** argv) {
  int status = run_program(argc, argv);
  flush_console_streams();
  return status;
}
