// Wildcard search and path attributes on Windows.
//
// The system's own search matches the pattern: "*" and "?" as Windows
// matches them (without regard to letter case, and against the short names
// too), with "\" or "/" before the file-name part. Matches come in the order
// the search yields them, each with its attribute word as it stands, so that
// the run loop's attribute filter sees what the file system says.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

#include "io/platform.h"

// The C runtime of mingw-w64 can be built to expand wildcards in the
// argument vector before main; the search does that here, so the pattern
// must arrive as the user typed it.
extern "C" {
int _dowildcard = 0;
}

struct FileSearch {
  HANDLE handle;
};

namespace {

// "." and ".." are the directory itself and its parent, never matches.
bool is_dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

void take_match(const WIN32_FIND_DATAA& data, FileMatch* match) {
  match->name = data.cFileName;
  match->attributes = data.dwFileAttributes;
}

// Steps past "." and ".."; false when no other entry is left.
bool next_real_entry(HANDLE handle, WIN32_FIND_DATAA* data) {
  while (is_dot_entry(data->cFileName))
    if (!FindNextFileA(handle, data)) return false;
  return true;
}

}  // namespace

FileSearch* find_first_file(const char* pattern, FileMatch* match) {
  if (!pattern) return nullptr;
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA(pattern, &data);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!next_real_entry(handle, &data)) {
    FindClose(handle);
    return nullptr;
  }
  auto* search = new FileSearch{handle};
  take_match(data, match);
  return search;
}

bool find_next_file(FileSearch* search, FileMatch* match) {
  WIN32_FIND_DATAA data;
  if (!FindNextFileA(search->handle, &data) || !next_real_entry(search->handle, &data))
    return false;
  take_match(data, match);
  return true;
}

void find_close(FileSearch* search) {
  FindClose(search->handle);
  delete search;
}

bool path_is_directory(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
