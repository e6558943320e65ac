// Raw files on POSIX: open, read, write, rewind, close and identity checks.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/platform.h"

namespace {

int descriptor_of(PlatformFile file) { return static_cast<int>(file); }

// Opens with O_NONBLOCK so that a FIFO without a peer cannot hang the open,
// then switches back to blocking reads and writes.
PlatformFile open_without_blocking(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return NO_PLATFORM_FILE;
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    close(fd);
    return NO_PLATFORM_FILE;
  }
  return fd;
}

bool same_identity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

PlatformFile platform_open_read(const char* path) {
  if (!path) return NO_PLATFORM_FILE;
  PlatformFile fd = open_without_blocking(path, O_RDONLY);
  if (fd == NO_PLATFORM_FILE) return NO_PLATFORM_FILE;
  // Directories open fine for reading on POSIX, and devices or FIFOs would
  // never end; only regular files are inputs.
  struct stat st;
  if (fstat(descriptor_of(fd), &st) != 0 || !S_ISREG(st.st_mode)) {
    platform_close(fd);
    return NO_PLATFORM_FILE;
  }
  return fd;
}

PlatformFile platform_create_write(const char* path) {
  if (!path) return NO_PLATFORM_FILE;
  // Root may open any file for writing, so a file that grants write access
  // to nobody is refused here, before O_TRUNC could empty it.
  struct stat st;
  if (stat(path, &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    errno = EACCES;
    return NO_PLATFORM_FILE;
  }
  return open_without_blocking(path, O_WRONLY | O_CREAT | O_TRUNC);
}

long platform_read(PlatformFile file, void* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(descriptor_of(file), buffer, size);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<long>(got);
}

bool platform_write_all(PlatformFile file, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t put = write(descriptor_of(file), next, count);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing would be retried forever: count it failed.
    if (put <= 0) return false;
    next += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

bool platform_rewind(PlatformFile file) { return lseek(descriptor_of(file), 0, SEEK_SET) == 0; }

// Not retried on EINTR: Linux has released the descriptor by then.
bool platform_close(PlatformFile file) { return close(descriptor_of(file)) == 0; }

bool platform_is_same_file(PlatformFile file, const char* path) {
  struct stat open_stat, path_stat;
  if (!path || fstat(descriptor_of(file), &open_stat) != 0 || stat(path, &path_stat) != 0)
    return false;
  return same_identity(open_stat, path_stat);
}

bool platform_are_same_file(PlatformFile a, PlatformFile b) {
  struct stat a_stat, b_stat;
  if (fstat(descriptor_of(a), &a_stat) != 0 || fstat(descriptor_of(b), &b_stat) != 0) return false;
  return same_identity(a_stat, b_stat);
}
