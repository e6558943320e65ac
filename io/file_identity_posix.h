// The identity of a file on POSIX, from what stat(2) gives: its device and
// inode. Shared by the raw files and the search.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "io/platform.h"

inline FileIdentity identity_of_stat(const struct stat& st) {
  return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}
