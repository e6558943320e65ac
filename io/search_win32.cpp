// Wildcard search and path attributes on Windows.
//
// The system's own search matches the pattern: "*" and "?" as Windows
// matches them (without regard to letter case, and against the short names
// too), with "\" or "/" before the file-name part. Matches come in the order
// the search yields them, each with its attribute word as it stands, so that
// the run loop's attribute filter sees what the file system says.
//
// The whole search runs when it starts and its matches are kept: a file
// system may or may not show files created while a search is open, and the
// outputs that a run creates beside its inputs must never become inputs.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <vector>

#include "io/platform.h"
#include "io/search_platform.h"

// The C runtime of mingw-w64 can be built to expand wildcards in the
// argument vector before main; the search does that here, so the pattern
// must arrive as the user typed it.
extern "C" {
int _dowildcard = 0;
}

namespace {

// "." and ".." are the directory itself and its parent, never matches.
bool is_dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

bool list_platform_matches(const char* pattern, std::vector<FileMatch>* matches) {
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA(pattern, &data);
  if (handle == INVALID_HANDLE_VALUE) return false;
  do {
    if (!is_dot_entry(data.cFileName)) matches->push_back({data.cFileName, data.dwFileAttributes});
  } while (FindNextFileA(handle, &data));
  FindClose(handle);
  return true;
}

bool path_is_directory(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
