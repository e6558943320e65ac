// Wildcard search, path attributes and folders on POSIX.
//
// The directory part of a pattern is taken literally and listed once, when
// the search starts; the matches come in ascending byte order.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "io/file_identity_posix.h"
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

// Whether a match is a regular file, and its identity, links followed.
// Rule: no output may replace an input of the run, by any name: every
// match's identity is known from the listing on.
static void look_at(const std::string& path, FileMatch* match) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // A dangling link (or one in a loop) is no file to convert. Any other
    // failure is left for the open to report.
    match->passed_over = errno == ENOENT || errno == ELOOP;
    return;
  }
  match->identity = identity_of_stat(st);
  match->passed_over = !S_ISREG(st.st_mode);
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
    FileMatch match{name_pattern};
    look_at(dir + name_pattern, &match);
    if (match.identity.known && !match.passed_over) matches->push_back(match);
    return true;
  }
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return false;
  while (struct dirent* entry = readdir(listing)) {
    std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    // The temporary file of an output that a killed run left behind.
    if (is_temporary_name(name)) continue;
    if (wildcard_match(name_pattern, name)) matches->push_back({name});
  }
  closedir(listing);
  std::sort(matches->begin(), matches->end(),
            [](const FileMatch& a, const FileMatch& b) { return a.name < b.name; });
  for (auto& m : *matches) look_at(dir + m.name, &m);
  return true;
}

// Whether a match of a listing is a regular file, and its identity, links
// followed, as look_at finds out; the lstat of an entry whose type the
// listing did not give serves where it found no link. The rule as for
// look_at.
static void look_at_entry(int folder, const char* name, const struct stat* unfollowed, FileMatch* match) {
  struct stat st;
  if (unfollowed && !S_ISLNK(unfollowed->st_mode)) {
    st = *unfollowed;
  } else if (fstatat(folder, name, &st, 0) != 0) {
    match->passed_over = errno == ENOENT || errno == ELOOP;
    return;
  }
  match->identity = identity_of_stat(st);
  match->passed_over = !S_ISREG(st.st_mode);
}

bool list_folder(const std::string& folder, const std::string& name_pattern, FolderListing* listing) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  int descriptor = dirfd(dir);
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::string whole_name(name);
    if (is_temporary_name(whole_name)) continue;
    // The listing's type spares a stat of every entry but the matches and
    // the folders; a file system that gives none is asked with lstat.
    struct stat st;
    bool looked = false;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      looked = fstatat(descriptor, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      is_folder = looked && S_ISDIR(st.st_mode);
    }
    if (is_folder) {
      FolderListing::Subfolder subfolder{whole_name, {}};
      if (looked || fstatat(descriptor, name, &st, AT_SYMLINK_NOFOLLOW) == 0) subfolder.identity = identity_of_stat(st);
      listing->subfolders.push_back(std::move(subfolder));
      continue;
    }
    if (!wildcard_match(name_pattern, whole_name)) continue;
    FileMatch match{whole_name};
    look_at_entry(descriptor, name, looked ? &st : nullptr, &match);
    listing->matches.push_back(std::move(match));
  }
  closedir(dir);
  std::sort(listing->matches.begin(), listing->matches.end(),
            [](const FileMatch& a, const FileMatch& b) { return a.name < b.name; });
  std::sort(listing->subfolders.begin(), listing->subfolders.end(),
            [](const FolderListing::Subfolder& a, const FolderListing::Subfolder& b) { return a.name < b.name; });
  return true;
}

bool path_is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_is_regular_file(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool path_is_standard_output(const char* path) {
  struct stat st, out;
  return stat(path, &st) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
         same_file_identity(identity_of_stat(st), identity_of_stat(out));
}

// path_file_stamp is in io/file_posix.cpp, beside the outputs that take its look.

// One part of the path: made, or already a directory. mkdir never follows
// a link in the last part: a dangling one there is EEXIST, and stat fails.
static bool make_directory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

bool make_directories(const char* path) {
  std::string whole(path);
  if (whole.empty()) return false;
  // Each part up to a separator, then the whole path; "/" and the empty
  // parts of "a//b" are no directories to make.
  for (size_t end = 1; end <= whole.size(); ++end) {
    if (end < whole.size() && whole[end] != '/') continue;
    if (whole[end - 1] == '/') continue;
    if (!make_directory(whole.substr(0, end))) return false;
  }
  return true;
}
