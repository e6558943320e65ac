// Where the benchmarks put their files: /dev/shm when it can be written, so
// that the disk stays out of the figures, else $TMPDIR or /tmp.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

inline std::string bench_path(const std::string& name) {
  const char* tmpdir = std::getenv("TMPDIR");
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmpdir ? tmpdir : "/tmp");
  return std::string(dir) + "/hanswap-bench-" + std::to_string(getpid()) + "-" + name;
}
