// Raw files on Windows: open, read, write, rewind, close and identity checks.
// Files are opened in binary; the text-mode translation is TextFile's. Every
// open lets other openers read and write the same file: nothing is locked.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "io/platform.h"

namespace {

constexpr DWORD SHARE_READ_WRITE = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The most bytes handed to one ReadFile or WriteFile call.
constexpr size_t LARGEST_REQUEST = 1u << 30;

HANDLE handle_of(PlatformFile file) { return reinterpret_cast<HANDLE>(file); }

PlatformFile platform_file_of(HANDLE handle) {
  // INVALID_HANDLE_VALUE is -1, the same as NO_PLATFORM_FILE.
  return handle == INVALID_HANDLE_VALUE ? NO_PLATFORM_FILE : reinterpret_cast<PlatformFile>(handle);
}

bool identity_of(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileInformationByHandle(handle, info) != 0;
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

PlatformFile platform_open_read(const char* path) {
  if (!path) return NO_PLATFORM_FILE;
  // A directory fails here: it opens only with FILE_FLAG_BACKUP_SEMANTICS.
  return platform_file_of(CreateFileA(path, GENERIC_READ, SHARE_READ_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

PlatformFile platform_create_write(const char* path) {
  if (!path) return NO_PLATFORM_FILE;
  // Windows refuses to write a read-only file itself; the check keeps that
  // promise where the file system does not enforce the attribute (wine run
  // by root), before CREATE_ALWAYS could empty the file.
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return NO_PLATFORM_FILE;
  }
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, SHARE_READ_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // CREATE_ALWAYS is refused for an existing hidden or system file, whose
  // attributes it would have to drop; such a file is emptied in place.
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    handle = CreateFileA(path, GENERIC_WRITE, SHARE_READ_WRITE, nullptr, TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return platform_file_of(handle);
}

long platform_read(PlatformFile file, void* buffer, size_t size) {
  DWORD wanted = static_cast<DWORD>(size < LARGEST_REQUEST ? size : LARGEST_REQUEST);
  DWORD got = 0;
  if (!ReadFile(handle_of(file), buffer, wanted, &got, nullptr)) {
    // A pipe whose writer has gone is at its end, not broken.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<long>(got);
}

bool platform_write_all(PlatformFile file, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    DWORD wanted = static_cast<DWORD>(count < LARGEST_REQUEST ? count : LARGEST_REQUEST);
    DWORD put = 0;
    // A write that takes nothing would be retried forever: count it failed.
    if (!WriteFile(handle_of(file), next, wanted, &put, nullptr) || put == 0) return false;
    next += put;
    count -= put;
  }
  return true;
}

bool platform_rewind(PlatformFile file) {
  // Position 0 is also what SetFilePointer gives back on success.
  return SetFilePointer(handle_of(file), 0, nullptr, FILE_BEGIN) == 0;
}

bool platform_close(PlatformFile file) { return CloseHandle(handle_of(file)) != 0; }

bool platform_is_same_file(PlatformFile file, const char* path) {
  if (!path) return false;
  // Opened for no access at all, only to read its identity; a directory too.
  HANDLE other = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION open_info, path_info;
  bool same = identity_of(handle_of(file), &open_info) && identity_of(other, &path_info) &&
              same_identity(open_info, path_info);
  CloseHandle(other);
  return same;
}

bool platform_are_same_file(PlatformFile a, PlatformFile b) {
  BY_HANDLE_FILE_INFORMATION a_info, b_info;
  return identity_of(handle_of(a), &a_info) && identity_of(handle_of(b), &b_info) &&
         same_identity(a_info, b_info);
}
