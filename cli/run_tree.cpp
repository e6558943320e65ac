#include "cli/run_tree.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "cli/paths.h"

namespace {

void add_entry(RunTree& tree, uint32_t folder, bool unlisted, const FileMatch& match) {
  TreeEntry entry;
  entry.folder = folder;
  entry.name_at = static_cast<uint32_t>(tree.names.size());
  entry.unlisted = unlisted;
  entry.match = {match.identity, match.passed_over};
  tree.names.append(match.name);
  tree.names.push_back('\0');
  tree.entries.push_back(entry);
}

struct Walk {
  const TreePattern& pattern;
  const FileIdentity& left_out;
  RunTree* tree;
  std::vector<FileIdentity> ancestors;  // of the folder being listed, the top first
};

bool is_ancestor(const Walk& walk, const FileIdentity& identity) {
  return std::any_of(walk.ancestors.begin(), walk.ancestors.end(),
                     [&](const FileIdentity& ancestor) { return same_file_identity(ancestor, identity); });
}

// Lists one folder into the tree, then walks its subfolders; false when
// the folder cannot be listed.
bool walk_folder(Walk& walk, const std::string& folder) {
  RunTree& tree = *walk.tree;
  uint32_t index = static_cast<uint32_t>(tree.folders.size());
  tree.folders.push_back(folder);
  FolderListing listing;
  if (!list_folder(walk.pattern.top + folder, walk.pattern.name_pattern, &listing)) {
    add_entry(tree, index, true, FileMatch{});
    return false;
  }
  for (const FileMatch& match : listing.matches) add_entry(tree, index, false, match);
  for (const FolderListing::Subfolder& subfolder : listing.subfolders) {
    if (same_file_identity(subfolder.identity, walk.left_out) || is_ancestor(walk, subfolder.identity)) continue;
    walk.ancestors.push_back(subfolder.identity);
    walk_folder(walk, folder + subfolder.name + PATH_SEPARATOR);
    walk.ancestors.pop_back();
  }
  return true;
}

}  // namespace

TreePattern split_tree_pattern(const std::string& input_pattern) {
  std::string top = input_dir_prefix(input_pattern);
  std::string last = input_pattern.substr(top.size());
  if (!input_pattern.empty() && last.empty()) return {top, "*"};
  if (!holds_wildcard(last) && path_is_directory(input_pattern.c_str()))
    return {input_pattern + PATH_SEPARATOR, "*"};
  return {top, last};
}

bool list_run_tree(const TreePattern& pattern, const FileIdentity& left_out, RunTree* tree) {
  tree->top = pattern.top;
  Walk walk{pattern, left_out, tree, {}};
  walk.ancestors.push_back(platform_path_identity(pattern.top.empty() ? "." : pattern.top.c_str()));
  // A top that is a folder but cannot be listed is reported as any other.
  if (walk_folder(walk, "") || path_is_directory(pattern.top.empty() ? "." : pattern.top.c_str())) return true;
  tree->folders.clear();
  tree->entries.clear();
  return false;
}

RunTree one_folder_tree(const std::string& top, std::vector<FileMatch> matches) {
  RunTree tree;
  tree.top = top;
  tree.folders.push_back("");
  tree.entries.reserve(matches.size());
  for (const FileMatch& match : matches) add_entry(tree, 0, false, match);
  return tree;
}

std::string_view entry_name(const RunTree& tree, const TreeEntry& entry) {
  return tree.names.c_str() + entry.name_at;
}

std::string entry_path(const RunTree& tree, const TreeEntry& entry) {
  return tree.top + tree.folders[entry.folder] + std::string(entry_name(tree, entry));
}

std::string entry_relative_path(const RunTree& tree, const TreeEntry& entry) {
  return tree.folders[entry.folder] + std::string(entry_name(tree, entry));
}

std::string folder_path(const RunTree& tree, uint32_t folder) {
  std::string path = tree.top + tree.folders[folder];
  if (path.empty()) return ".";
  // "/" stays itself.
  if (path.size() > 1 && std::string_view(PATH_SEPARATORS).find(path.back()) != std::string_view::npos)
    path.pop_back();
  return path;
}
