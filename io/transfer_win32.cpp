// Transfers beside the caller on Windows: none are offered, so text streams
// read and write in line with their caller.
#include "io/platform.h"

PlatformTransfer* platform_start_transfer() { return nullptr; }

void platform_begin_read(PlatformTransfer*, PlatformFile, void*, size_t) {}

void platform_begin_write(PlatformTransfer*, PlatformFile, const void*, size_t) {}

long platform_end_transfer(PlatformTransfer*) { return -1; }

void platform_stop_transfer(PlatformTransfer*) {}
