// Raw files on Windows: open, read, write, rewind, close, identity checks,
// and outputs that replace their file only once they are complete. Files
// are opened in binary; the text-mode translation is TextFile's. Every open
// lets other openers read and write the same file: nothing is locked.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <string>

#include "io/platform.h"
#include "io/search_win32.h"
#include "io/signal_cleanup.h"
#include "io/temporary_names.h"

namespace {

constexpr DWORD SHARE_READ_WRITE = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The most bytes handed to one ReadFile or WriteFile call.
constexpr size_t LARGEST_REQUEST = 1u << 30;

HANDLE handle_of(PlatformFile file) { return reinterpret_cast<HANDLE>(file); }

// The reason of the latest failure, for platform_error().
int saved_error = 0;

// Keeps GetLastError() as the reason of a failure and gives false.
bool failed() {
  DWORD reason = GetLastError();
  saved_error = reason != 0 ? static_cast<int>(reason) : ERROR_GEN_FAILURE;
  return false;
}

// Gives the handle as *file, or false when it is INVALID_HANDLE_VALUE.
bool file_from(HANDLE handle, PlatformFile* file) {
  if (handle == INVALID_HANDLE_VALUE) return failed();
  *file = reinterpret_cast<PlatformFile>(handle);
  return true;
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

// The outputs now being written through a temporary file; the signal
// cleanup's console ctrl handler removes them when the console is closed
// or Ctrl+C ends the program.
constexpr int REPLACEMENT_SLOTS = 4;

struct Replacement {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string final_path;
  std::string temp_path;
  int cleanup_slot = -1;
};

Replacement replacements[REPLACEMENT_SLOTS];

// The outputs written in place, by their paths: their stamps are looked
// at by the path once they are closed.
struct InPlaceOutput {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string path;
};
InPlaceOutput in_place_outputs[REPLACEMENT_SLOTS];

// The longest name of a component on NTFS and FAT.
constexpr size_t NAME_LIMIT = 255;

// A new temporary file beside path, or INVALID_HANDLE_VALUE.
HANDLE create_replacement(const char* path) {
  int slot = 0;
  while (slot < REPLACEMENT_SLOTS && replacements[slot].handle != INVALID_HANDLE_VALUE) ++slot;
  if (slot == REPLACEMENT_SLOTS) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }

  static uint64_t state = GetTickCount64() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
  std::string whole(path);
  size_t separator = whole.find_last_of("\\/:");
  size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  std::string stem = whole.substr(0, name_start) + temporary_name_stem(whole.substr(name_start), NAME_LIMIT);
  std::string temp;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temp = stem;
    append_temporary_suffix(temp, state);
    handle = CreateFileA(temp.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
  }
  if (handle == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;

  install_signal_cleanup();
  replacements[slot].handle = handle;
  replacements[slot].final_path = path;
  replacements[slot].temp_path = temp;
  replacements[slot].cleanup_slot = register_temporary_file(replacements[slot].temp_path.c_str());
  return handle;
}

}  // namespace

int platform_error() { return saved_error; }

bool platform_open_read(const char* path, PlatformFile* file, InputFacts* facts) {
  // Not looked at here: the identity is asked when it is wanted, and the end
  // is a read that gives no bytes.
  *facts = InputFacts{};
  if (!path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return failed();
  }
  // A directory fails here: it opens only with FILE_FLAG_BACKUP_SEMANTICS.
  // A name that ends in "." or " " opens as it stands, not without that end.
  std::string literal = literal_win32_path(path);
  return file_from(CreateFileA(literal.c_str(), GENERIC_READ, SHARE_READ_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr),
                   file);
}

bool platform_create_write(const char* path, PlatformFile* file) {
  if (!path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return failed();
  }
  // Windows refuses to write a read-only file itself; the check keeps that
  // promise where the file system does not enforce the attribute (wine run
  // by root), before CREATE_ALWAYS could empty the file.
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return failed();
  }
  if (!*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return failed();
  }
  if (is_replaceable(path)) {
    HANDLE replacement = create_replacement(path);
    // An existing file is never emptied in place: without a temporary file
    // beside it, it stays as it was.
    if (replacement != INVALID_HANDLE_VALUE || attributes != INVALID_FILE_ATTRIBUTES)
      return file_from(replacement, file);
  }
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, SHARE_READ_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // CREATE_ALWAYS is refused for an existing hidden or system file, whose
  // attributes it would have to drop; such a file is emptied in place.
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    handle = CreateFileA(path, GENERIC_WRITE, SHARE_READ_WRITE, nullptr, TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    for (InPlaceOutput& output : in_place_outputs) {
      if (output.handle != INVALID_HANDLE_VALUE) continue;
      output.handle = handle;
      output.path = path;
      break;
    }
  }
  return file_from(handle, file);
}

bool platform_read(PlatformFile file, void* buffer, size_t size, size_t* got) {
  DWORD wanted = static_cast<DWORD>(size < LARGEST_REQUEST ? size : LARGEST_REQUEST);
  DWORD read_now = 0;
  if (!ReadFile(handle_of(file), buffer, wanted, &read_now, nullptr)) {
    // A pipe whose writer has gone is at its end, not broken.
    if (GetLastError() != ERROR_BROKEN_PIPE) return failed();
    read_now = 0;
  }
  *got = read_now;
  return true;
}

bool platform_write_all(PlatformFile file, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    DWORD wanted = static_cast<DWORD>(count < LARGEST_REQUEST ? count : LARGEST_REQUEST);
    DWORD put = 0;
    // A write that takes nothing would be retried forever: count it failed.
    if (!WriteFile(handle_of(file), next, wanted, &put, nullptr)) return failed();
    if (put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return failed();
    }
    next += put;
    count -= put;
  }
  return true;
}

// Written at once: the Windows build has no thread for it.
bool platform_write_start(PlatformFile file, const void* bytes, size_t count) {
  return platform_write_all(file, bytes, count);
}

bool platform_write_wait(PlatformFile) { return true; }

bool platform_rewind(PlatformFile file) {
  // Position 0 is also what SetFilePointer gives back on success.
  return SetFilePointer(handle_of(file), 0, nullptr, FILE_BEGIN) == 0 || failed();
}

bool platform_close(PlatformFile file) { return CloseHandle(handle_of(file)) != 0 || failed(); }

// The last write time is settled only once every handle that wrote the
// file is closed: an output's stamp is looked at by its path afterwards.
bool platform_finish_write(PlatformFile file, bool keep, FileStamp* written) {
  if (written) *written = FileStamp{};
  for (int slot = 0; slot < REPLACEMENT_SLOTS; ++slot) {
    Replacement& replacement = replacements[slot];
    if (replacement.handle != handle_of(file)) continue;
    bool ok = platform_close(file);
    const char* temp = replacement.temp_path.c_str();
    if (keep && ok)
      ok = MoveFileExA(temp, replacement.final_path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0 || failed();
    if (!keep || !ok) DeleteFileA(temp);
    if (keep && ok && written) *written = path_file_stamp(replacement.final_path.c_str());
    withdraw_temporary_file(replacement.cleanup_slot);
    replacement = Replacement{};
    return ok;
  }
  bool ok = platform_close(file);
  for (InPlaceOutput& output : in_place_outputs) {
    if (output.handle != handle_of(file)) continue;
    if (keep && ok && written) *written = path_file_stamp(output.path.c_str());
    output = InPlaceOutput{};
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

namespace {

bool duplicate_standard(DWORD which, PlatformFile* file) {
  HANDLE standard = GetStdHandle(which);
  HANDLE own = INVALID_HANDLE_VALUE;
  if (!standard || standard == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return failed();
  *file = reinterpret_cast<PlatformFile>(own);
  return true;
}

}  // namespace

bool platform_standard_input(PlatformFile* file) { return duplicate_standard(STD_INPUT_HANDLE, file); }

bool platform_standard_output(PlatformFile* file) { return duplicate_standard(STD_OUTPUT_HANDLE, file); }

bool platform_error_is_broken_pipe(int error) { return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE; }

// Windows runs convert one match at a time (io/workers_win32.cpp): no
// output is ever left pending there.
bool platform_create_through_temporary(const char*, PlatformFile*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return failed();
}

bool platform_close_pending(PlatformFile file, PendingOutput*, FileStamp*) {
  platform_finish_write(file, false);
  SetLastError(ERROR_NOT_SUPPORTED);
  return failed();
}

bool platform_finish_pending(PendingOutput, bool) { return false; }

void platform_close_deferred() {}

void platform_set_outputs_on_threads(bool) {}
