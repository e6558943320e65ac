// Wildcard search and path attributes on POSIX.
//
// The directory part of a pattern is taken literally and listed once, when
// the search starts; the names found then are the matches, in ascending byte
// order, so files created during the run are never picked up.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "io/platform.h"

struct FileSearch {
  std::vector<FileMatch> matches;
  size_t next = 0;
};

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

static uint32_t attributes_of(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;  // a dangling link: the open will say so
  if (S_ISDIR(st.st_mode)) return FILE_ATTR_DIRECTORY;
  if (!S_ISREG(st.st_mode)) return FILE_ATTR_DEVICE;
  return 0;
}

FileSearch* find_first_file(const char* pattern, FileMatch* match) {
  std::string whole(pattern);
  size_t slash = whole.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : whole.substr(0, slash + 1);
  std::string name_pattern = slash == std::string::npos ? whole : whole.substr(slash + 1);
  if (name_pattern.empty()) return nullptr;

  auto* search = new FileSearch;
  if (name_pattern.find_first_of("*?") == std::string::npos) {
    struct stat st;
    if (lstat((dir + name_pattern).c_str(), &st) == 0)
      search->matches.push_back({name_pattern, attributes_of(dir + name_pattern)});
  } else {
    DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
    if (!listing) {
      delete search;
      return nullptr;
    }
    while (struct dirent* entry = readdir(listing)) {
      std::string name(entry->d_name);
      if (name == "." || name == "..") continue;
      if (wildcard_match(name_pattern, name)) search->matches.push_back({name, 0});
    }
    closedir(listing);
    std::sort(search->matches.begin(), search->matches.end(),
              [](const FileMatch& a, const FileMatch& b) { return a.name < b.name; });
    for (auto& m : search->matches) m.attributes = attributes_of(dir + m.name);
  }
  if (search->matches.empty()) {
    delete search;
    return nullptr;
  }
  *match = search->matches[0];
  search->next = 1;
  return search;
}

bool find_next_file(FileSearch* search, FileMatch* match) {
  if (search->next >= search->matches.size()) return false;
  *match = search->matches[search->next++];
  return true;
}

void find_close(FileSearch* search) { delete search; }

bool path_is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
