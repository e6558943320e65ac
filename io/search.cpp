// The search over a snapshot of matches: the platform lists them when the
// search starts, so files that the run creates are never picked up.
#include <vector>

#include "io/platform.h"
#include "io/search_platform.h"

struct FileSearch {
  std::vector<FileMatch> matches;
  size_t next = 0;
};

FileSearch* find_first_file(const char* pattern, FileMatch* match) {
  if (!pattern) return nullptr;
  auto* search = new FileSearch;
  if (!list_platform_matches(pattern, &search->matches) || search->matches.empty()) {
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
