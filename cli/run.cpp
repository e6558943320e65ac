#include "cli/run.h"
int run_program(int, const char* const*) { return 0; }
