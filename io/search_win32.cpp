// Wildcard search, path attributes and folders on Windows.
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
//
// Names that end in "." or " " are listed as the file system holds them;
// they are searched for and opened through literal_win32_path, since
// Windows would drop that last character from a plain path.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/platform.h"
#include "io/temporary_names.h"
#include "io/search_win32.h"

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

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The last part of the path: after its last separator, or after the "X:" of
// a path relative to a drive's current directory.
const char* last_part(const char* path) {
  const char* part = path;
  if (std::strlen(path) >= 2 && path[1] == ':') part = path + 2;
  for (const char* c = part; *c; ++c)
    if (is_separator(*c)) part = c + 1;
  return part;
}

// The full form of a directory part ("" is the current directory), ending
// in a backslash; empty when Windows cannot give it.
std::string full_directory(const std::string& directory) {
  const char* relative = directory.empty() ? "." : directory.c_str();
  DWORD size = GetFullPathNameA(relative, 0, nullptr, nullptr);
  if (size == 0) return {};
  std::string full(size, '\0');
  DWORD length = GetFullPathNameA(relative, size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  if (!is_separator(full.back())) full += '\\';
  return full;
}

// Opens the path for no access at all, links followed, to look at what it
// names; a directory too. INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE open_to_look_at(const char* path) {
  std::string literal = literal_win32_path(path);
  return CreateFileA(literal.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// One part of the path: made, or already a directory.
bool make_directory(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  DWORD reason = GetLastError();
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  SetLastError(reason);
  return false;
}

}  // namespace

std::string literal_win32_path(const char* path) {
  const char* name = last_part(path);
  size_t length = std::strlen(name);
  if (length == 0 || (name[length - 1] != '.' && name[length - 1] != ' ') || is_dot_entry(name))
    return path;
  // Already literal ("\\?\") or a device path ("\\.\"): as it stands.
  if (is_separator(path[0]) && is_separator(path[1]) && (path[2] == '?' || path[2] == '.'))
    return path;
  std::string directory = full_directory(std::string(path, name - path));
  if (directory.empty()) return path;
  // A share's path, \\server\share\..., takes the form \\?\UNC\server\share\...
  if (is_separator(directory[0]) && is_separator(directory[1]))
    return "\\\\?\\UNC\\" + directory.substr(2) + name;
  return "\\\\?\\" + directory + name;
}

namespace {

// The matches of a pattern in the system's own search. A folder named whole
// is no match; a wildcard's folders are passed over, or with folders_apart
// left out unless they are links or junctions (reparse points), which a
// tree's walk never enters. False when the search cannot start, and
// *none_found then tells whether that is because nothing matched.
bool search_matches(const char* pattern, bool folders_apart, std::vector<FileMatch>* matches, bool* none_found) {
  // A name without wildcards is looked for as it stands; a wildcard pattern
  // keeps the system's own reading, in which "*." has a meaning of its own.
  std::string search_path = pattern;
  bool whole_name = !std::strpbrk(last_part(pattern), "*?");
  if (whole_name) search_path = literal_win32_path(pattern);
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA(search_path.c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD reason = GetLastError();
    *none_found = reason == ERROR_FILE_NOT_FOUND || reason == ERROR_NO_MORE_FILES;
    return false;
  }
  do {
    if (is_dot_entry(data.cFileName)) continue;
    DWORD attributes = data.dwFileAttributes;
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A directory named whole is no match; a wildcard passes over the
    // temporary file of an output that a killed run left behind.
    if (whole_name && folder) continue;
    if (folders_apart && folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) continue;
    if (!whole_name && is_temporary_name(data.cFileName)) continue;
    constexpr DWORD PASSED_OVER = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY |
                                  FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_OFFLINE;
    matches->push_back({data.cFileName, (attributes & PASSED_OVER) != 0});
  } while (FindNextFileA(handle, &data));
  FindClose(handle);
  return true;
}

FileIdentity identity_of_folder(const std::string& path) {
  HANDLE handle = open_to_look_at(path.c_str());
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  FileIdentity identity;
  if (GetFileInformationByHandle(handle, &info))
    identity = {true, info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  CloseHandle(handle);
  return identity;
}

}  // namespace

bool find_files(const char* pattern, std::vector<FileMatch>* matches) {
  bool none_found = false;
  return search_matches(pattern, false, matches, &none_found);
}

bool list_folder(const std::string& folder, const std::string& name_pattern, FolderListing* listing) {
  // The folders first, from a search of every name; then the matches, from
  // the system's search of the pattern, so that they match as find_files's.
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA((folder + "*").c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) return false;
  do {
    DWORD attributes = data.dwFileAttributes;
    if (is_dot_entry(data.cFileName) || is_temporary_name(data.cFileName)) continue;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    listing->subfolders.push_back({data.cFileName, identity_of_folder(folder + data.cFileName)});
  } while (FindNextFileA(handle, &data));
  FindClose(handle);
  std::sort(listing->subfolders.begin(), listing->subfolders.end(),
            [](const FolderListing::Subfolder& a, const FolderListing::Subfolder& b) { return a.name < b.name; });
  bool none_found = false;
  return search_matches((folder + name_pattern).c_str(), true, &listing->matches, &none_found) || none_found;
}

bool path_is_directory(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool path_is_regular_file(const char* path) {
  HANDLE handle = open_to_look_at(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                 (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(handle);
  return regular;
}

bool path_is_standard_output(const char* path) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION out_info;
  if (!out || out == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(out, &out_info)) return false;
  HANDLE handle = open_to_look_at(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool same = GetFileInformationByHandle(handle, &info) && same_file(info, out_info);
  CloseHandle(handle);
  return same;
}

FileStamp path_file_stamp(const char* path) {
  HANDLE handle = open_to_look_at(path);
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  FileStamp stamp;
  if (GetFileInformationByHandle(handle, &info)) {
    stamp.identity = {true, info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    // FILETIME counts 100 ns from 1601.
    uint64_t ticks = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                     info.ftLastWriteTime.dwLowDateTime;
    stamp.modified_ns = static_cast<int64_t>(ticks - 116444736000000000ull) * 100;
  }
  CloseHandle(handle);
  return stamp;
}

bool make_directories(const char* path) {
  std::string whole(path);
  if (whole.empty()) return false;
  // The parts that are no directories to make: a drive ("C:"), the server
  // and share of "\\server\share", and a leading separator.
  size_t first = 0;
  if (whole.size() >= 2 && is_separator(whole[0]) && is_separator(whole[1])) {
    int separators = 0;
    for (first = 2; first < whole.size() && separators < 2; ++first)
      if (is_separator(whole[first])) ++separators;
  } else if (whole.size() >= 2 && whole[1] == ':') {
    first = 2;
  }
  for (size_t end = first + 1; end <= whole.size(); ++end) {
    if (end < whole.size() && !is_separator(whole[end])) continue;
    if (is_separator(whole[end - 1])) continue;
    if (!make_directory(whole.substr(0, end))) return false;
  }
  return true;
}
