// Transfers beside the caller on Windows: none are offered, so text streams
// read and write in line with their caller.
#include "io/platform.h"

PlatformTransfer* platform_start_transfer() { return nullptr; }

void platform_begin_transfer(PlatformTransfer*, long (*)(void*), void*) {}

long platform_end_transfer(PlatformTransfer*) { return -1; }

void platform_stop_transfer(PlatformTransfer*) {}
