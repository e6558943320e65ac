// Placeholder: raw POSIX file operations land with the text file streams.
#include "io/platform.h"

PlatformFile platform_open_read(const char*) { return NO_PLATFORM_FILE; }
PlatformFile platform_create_write(const char*) { return NO_PLATFORM_FILE; }
long platform_read(PlatformFile, void*, size_t) { return -1; }
bool platform_write_all(PlatformFile, const void*, size_t) { return false; }
bool platform_rewind(PlatformFile) { return false; }
bool platform_close(PlatformFile) { return false; }
bool platform_is_same_file(PlatformFile, const char*) { return false; }
bool platform_are_same_file(PlatformFile, PlatformFile) { return false; }
