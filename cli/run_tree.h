// The matches of a run, in the order the run takes them: one folder's, or
// with "-r" those of a folder tree, listed once when the run starts so that
// no output written during the run becomes an input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/platform.h"

// What the listing found of a match, but its name.
struct TreeMatch {
  FileIdentity identity;
  bool passed_over = false;  // as FileMatch::passed_over
};

// A match in one of the tree's folders, or a folder that could not be
// listed (reported at its place in the walk). A run may have many
// thousands: the names are kept apart, one after another.
struct TreeEntry {
  uint32_t folder = 0;    // the folder's place in RunTree::folders
  uint32_t name_at = 0;   // where its name starts in RunTree::names
  bool unlisted = false;  // the folder itself could not be listed; no match
  TreeMatch match;
};

struct RunTree {
  std::string top;                   // the input's folder prefix: empty or ending in a separator
  std::vector<std::string> folders;  // below top, each ending in a separator; "" (top itself) first
  std::vector<TreeEntry> entries;    // in the walk's order
  std::string names;                 // the matches' names, each ended by a zero byte
};

// Where a walk starts and what it matches in each folder.
struct TreePattern {
  std::string top;
  std::string name_pattern;
};

// The input pattern of a "-r" run: its folder prefix and last part; a
// pattern that names a folder, or ends in a separator, stands for every
// file in that folder.
TreePattern split_tree_pattern(const std::string& input_pattern);

// Walks the tree depth first: a folder's own matches in the order of the
// search, then each subfolder in name order, the same way. Links to folders
// are not followed; the left_out folder (the run's output folder, by
// identity) and a folder that is one of its own ancestors (a loop of bind
// mounts) are not entered. False when the top is no folder; a top that
// cannot be listed is an entry, as any other folder.
bool list_run_tree(const TreePattern& pattern, const FileIdentity& left_out, RunTree* tree);

// The tree of a run without "-r": the matches of the pattern's one folder.
RunTree one_folder_tree(const std::string& top, std::vector<FileMatch> matches);

// The entry's name (empty for a folder that could not be listed).
std::string_view entry_name(const RunTree& tree, const TreeEntry& entry);

// The entry's path as the run spells it: top, folder and name.
std::string entry_path(const RunTree& tree, const TreeEntry& entry);

// The entry's path below top: its folder and name.
std::string entry_relative_path(const RunTree& tree, const TreeEntry& entry);

// A folder's path as the run spells it, without the closing separator
// ("." for the current folder).
std::string folder_path(const RunTree& tree, uint32_t folder);
