// Placeholder: terminal key input lands with the console work.
#include "io/console.h"

int read_key() { return -1; }
