// Raw files on Windows: open, read, write, rewind, close, identity checks,
// and outputs that replace their file only once they are complete. Files
// are opened in binary; the text-mode translation is TextFile's. Every open
// lets other openers read and write the same file: nothing is locked.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <string>

#include "io/platform.h"
#include "io/search_win32.h"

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

FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
  return {true, info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool identity_of_path(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  // Opened for no access at all, only to read its identity; a directory too.
  // A name that ends in "." or " " is looked up as it stands.
  std::string literal = literal_win32_path(path);
  HANDLE handle = CreateFileA(literal.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = identity_of(handle, info);
  CloseHandle(handle);
  return known;
}

bool is_standard_output(const BY_HANDLE_FILE_INFORMATION& info) {
  BY_HANDLE_FILE_INFORMATION out;
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle && handle != INVALID_HANDLE_VALUE && identity_of(handle, &out) &&
         same_identity(info, out);
}

// True when the path is free, or names a plain file on a disk (not a link,
// a directory, a device, or standard output): the cases that are written
// through a temporary file.
bool is_replaceable(const char* path) {
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  BY_HANDLE_FILE_INFORMATION info;
  bool plain = GetFileType(handle) == FILE_TYPE_DISK && identity_of(handle, &info) &&
               (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
               !is_standard_output(info);
  CloseHandle(handle);
  return plain;
}

// ---- Outputs written through a temporary file ----

// The outputs now being written through a temporary file. The console ctrl
// handler runs on a thread of its own: it only reads the published paths.
constexpr int REPLACEMENT_SLOTS = 4;

struct Replacement {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string final_path;
  std::string temp_path;
};

Replacement replacements[REPLACEMENT_SLOTS];
std::atomic<const char*> pending_temp_paths[REPLACEMENT_SLOTS];
bool ctrl_handler_installed = false;

// Ctrl+C, Ctrl+Break and closing the console: the temporary files go (they
// were opened with FILE_SHARE_DELETE, so they vanish as the process ends),
// and the default handling then ends the program.
BOOL WINAPI remove_temporaries(DWORD) {
  for (auto& slot : pending_temp_paths)
    if (const char* temp = slot.load()) DeleteFileA(temp);
  return FALSE;
}

// ".NAME.hanswap-" in the directory of the path, before the suffix.
std::string temp_path_stem(const std::string& path) {
  size_t separator = path.find_last_of("\\/:");
  size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  return path.substr(0, name_start) + "." + path.substr(name_start) + ".hanswap-";
}

PlatformFile create_replacement(const char* path) {
  int slot = 0;
  while (slot < REPLACEMENT_SLOTS && replacements[slot].handle != INVALID_HANDLE_VALUE) ++slot;
  if (slot == REPLACEMENT_SLOTS) return NO_PLATFORM_FILE;

  static unsigned counter = GetTickCount() ^ (GetCurrentProcessId() << 16);
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string stem = temp_path_stem(path);
  std::string temp;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    counter = counter * 1103515245u + 12345u;
    temp = stem;
    for (int i = 0, bits = counter; i < 6; ++i, bits /= 36) temp += letters[(bits & 0x7FFFFFFF) % 36];
    handle = CreateFileA(temp.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return NO_PLATFORM_FILE;
  }
  if (handle == INVALID_HANDLE_VALUE) return NO_PLATFORM_FILE;

  if (!ctrl_handler_installed) ctrl_handler_installed = SetConsoleCtrlHandler(remove_temporaries, TRUE) != 0;
  replacements[slot].handle = handle;
  replacements[slot].final_path = path;
  replacements[slot].temp_path = temp;
  pending_temp_paths[slot].store(replacements[slot].temp_path.c_str());
  return platform_file_of(handle);
}

}  // namespace

PlatformFile platform_open_read(const char* path) {
  if (!path) return NO_PLATFORM_FILE;
  // A directory fails here: it opens only with FILE_FLAG_BACKUP_SEMANTICS.
  // A name that ends in "." or " " opens as it stands, not without that end.
  std::string literal = literal_win32_path(path);
  return platform_file_of(CreateFileA(literal.c_str(), GENERIC_READ, SHARE_READ_WRITE, nullptr,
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
  if (is_replaceable(path)) {
    PlatformFile replacement = create_replacement(path);
    if (replacement != NO_PLATFORM_FILE) return replacement;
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

bool platform_finish_write(PlatformFile file, bool keep) {
  bool ok = platform_close(file);
  for (int slot = 0; slot < REPLACEMENT_SLOTS; ++slot) {
    Replacement& replacement = replacements[slot];
    if (replacement.handle != handle_of(file)) continue;
    const char* temp = replacement.temp_path.c_str();
    if (keep && ok)
      ok = MoveFileExA(temp, replacement.final_path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!keep || !ok) DeleteFileA(temp);
    pending_temp_paths[slot].store(nullptr);
    replacement = Replacement{};
    return ok;
  }
  return ok;
}

FileIdentity platform_file_identity(PlatformFile file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!identity_of(handle_of(file), &info)) return {};
  return identity_from(info);
}

bool platform_is_standard_output(PlatformFile file) {
  BY_HANDLE_FILE_INFORMATION info;
  return identity_of(handle_of(file), &info) && is_standard_output(info);
}

FileIdentity platform_path_identity(const char* path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!path || !identity_of_path(path, &info)) return {};
  return identity_from(info);
}
