// Wildcard search and path attributes on POSIX.
//
// The directory part of a pattern is taken literally and listed once, when
// the search starts; the matches come in ascending byte order.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "io/platform.h"
#include "io/temporary_names.h"

// "*" matches any run of bytes (also empty), "?" exactly one byte; every other
// byte matches itself, case-sensitively.
static bool wildcard_match(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0;
  size_t star = std::string::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The attributes and the identity of a match, links followed.
static void look_at(const std::string& path, FileMatch* match) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // A dangling link (or one in a loop) is no file to convert: passed over
    // like the other entries that are not regular files. Any other failure
    // is left for the open to report.
    match->attributes = errno == ENOENT || errno == ELOOP ? FILE_ATTR_DEVICE : 0;
    return;
  }
  match->identity = {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  if (S_ISDIR(st.st_mode))
    match->attributes = FILE_ATTR_DIRECTORY;
  else
    match->attributes = S_ISREG(st.st_mode) ? 0 : FILE_ATTR_DEVICE;
}

bool find_files(const char* pattern, std::vector<FileMatch>* matches) {
  std::string whole(pattern);
  size_t slash = whole.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : whole.substr(0, slash + 1);
  std::string name_pattern = slash == std::string::npos ? whole : whole.substr(slash + 1);
  if (name_pattern.empty()) return true;

  if (name_pattern.find_first_of("*?") == std::string::npos) {
    // A name given whole is meant to be converted: a directory, a FIFO, a
    // device or a dangling link there is no match at all (links followed).
    FileMatch match{name_pattern, 0};
    look_at(dir + name_pattern, &match);
    if (match.identity.known && match.attributes == 0) matches->push_back(match);
    return true;
  }
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return false;
  while (struct dirent* entry = readdir(listing)) {
    std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    // The temporary file of an output that a killed run left behind.
    if (is_temporary_name(name)) continue;
    if (wildcard_match(name_pattern, name)) matches->push_back({name, 0});
  }
  closedir(listing);
  std::sort(matches->begin(), matches->end(),
            [](const FileMatch& a, const FileMatch& b) { return a.name < b.name; });
  for (auto& m : *matches) look_at(dir + m.name, &m);
  return true;
}

bool path_is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
