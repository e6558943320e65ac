// The run's tree of matches: the walk's order and depth, what it never
// enters, and the start that a "-r" pattern gives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/run_tree.h"
#include "io/platform.h"
#include "tests/test_support.h"

namespace {

using Paths = std::vector<std::string>;

// Every entry below the top in the walk's order; a passed-over match ends
// in " (passed over)", a folder that could not be listed in " (unlisted)".
Paths walk(const std::string& top, const std::string& name_pattern, const FileIdentity& left_out = {}) {
  RunTree tree;
  if (!list_run_tree({top, name_pattern}, left_out, &tree)) return {"(no tree)"};
  Paths paths;
  for (const TreeEntry& entry : tree.entries) {
    EXPECT_EQ(tree.top, top);
    if (entry.unlisted)
      paths.push_back(folder_path(tree, entry.folder) + " (unlisted)");
    else
      paths.push_back(entry_relative_path(tree, entry) + (entry.match.passed_over ? " (passed over)" : ""));
  }
  return paths;
}

// Own matches first in byte order, then each subfolder in name order, at
// any depth; links to folders are matches passed over, never entered, and
// a folder of the temporaries' form is left out.
TEST(TreeWalk, DepthFirstOwnMatchesFirst) {
  TempDir dir;
  std::string top = dir.path + "/";
  for (const char* folder : {"a", "a/b", "a/b/c", "a/b/c/d", "z", "m n", "\xe5\x90\x8d", ".x.hanswap-AbC123"})
    mkdir(dir.file(folder).c_str(), 0755);
  for (const char* file : {"y.gb", "a/b/c/d/deep.gb", "a/b/two.gb", "a/b/one.gb", "a/top.gb", "z/last.gb",
                           "m n/s p.gb", "\xe5\x90\x8d/\xe5\x90\x8d.gb", ".x.hanswap-AbC123/t.gb", "a/other.hz"})
    write_file(dir.file(file), "x");
  symlink("a", dir.file("alink.gb").c_str());
  symlink("a", dir.file("alink").c_str());
  symlink("y.gb", dir.file("b.gb").c_str());
  mkfifo(dir.file("a/f.gb").c_str(), 0644);
  EXPECT_EQ(walk(top, "*.gb"), (Paths{"alink.gb (passed over)", "b.gb", "y.gb", "a/f.gb (passed over)", "a/top.gb",
                                      "a/b/one.gb", "a/b/two.gb", "a/b/c/d/deep.gb", "m n/s p.gb", "z/last.gb",
                                      "\xe5\x90\x8d/\xe5\x90\x8d.gb"}));
  // A name without wildcards is matched in every folder; folders named so
  // are entered, not matched.
  write_file(dir.file("a/b/c/y.gb"), "x");
  mkdir(dir.file("z/y.gb").c_str(), 0755);
  EXPECT_EQ(walk(top, "y.gb"), (Paths{"y.gb", "a/b/c/y.gb"}));
  EXPECT_EQ(walk(top, "*.b5"), Paths{});
}

// The output folder is never entered, however its path is spelt; a
// folder's own matches are still listed.
TEST(TreeWalk, LeavesOutTheOutputFolder) {
  TempDir dir;
  mkdir(dir.file("in").c_str(), 0755);
  mkdir(dir.file("in/out").c_str(), 0755);
  mkdir(dir.file("in/sub").c_str(), 0755);
  write_file(dir.file("in/a.gb"), "x");
  write_file(dir.file("in/out/a.gb"), "x");
  write_file(dir.file("in/sub/b.gb"), "x");
  symlink("in/out", dir.file("outlink").c_str());
  std::string top = dir.file("in/");
  EXPECT_EQ(walk(top, "*"), (Paths{"a.gb", "out/a.gb", "sub/b.gb"}));
  for (const std::string& spelling : {dir.file("in/out"), dir.file("outlink/"), dir.file("in/sub/../out")}) {
    FileIdentity out = platform_path_identity(spelling.c_str());
    ASSERT_TRUE(out.known) << spelling;
    EXPECT_EQ(walk(top, "*", out), (Paths{"a.gb", "sub/b.gb"})) << spelling;
  }
  // The top itself is the pattern's folder: listed even when it is the output folder.
  EXPECT_EQ(walk(dir.file("in/out/"), "*", platform_path_identity(dir.file("in/out").c_str())), Paths{"a.gb"});
}

TEST(TreeWalk, TopThatIsNoFolder) {
  TempDir dir;
  write_file(dir.file("file"), "x");
  EXPECT_EQ(walk(dir.file("missing/"), "*"), Paths{"(no tree)"});
  EXPECT_EQ(walk(dir.file("file/"), "*"), Paths{"(no tree)"});
}

// A pattern that names a folder, or ends in a separator, is every file of
// that folder; any other keeps its last part as the name to match.
TEST(TreePattern, FolderNamedOrLastPart) {
  TempDir dir;
  mkdir(dir.file("arc").c_str(), 0755);
  write_file(dir.file("a.gb"), "x");
  symlink("arc", dir.file("arclink").c_str());
  const std::string d = dir.path + "/";
  struct Case {
    std::string pattern;
    std::string top;
    std::string name_pattern;
  };
  const Case cases[] = {
      {d + "arc", d + "arc/", "*"},      {d + "arc/", d + "arc/", "*"},         {d + "arclink", d + "arclink/", "*"},
      {d + "arc/*.gb", d + "arc/", "*.gb"}, {d + "a.gb", d, "a.gb"},          {d + "missing", d, "missing"},
      {d + "ar?", d, "ar?"},             {"*", "", "*"},                        {"", "", ""},
      {"/", "/", "*"},
  };
  for (const Case& c : cases) {
    TreePattern split = split_tree_pattern(c.pattern);
    EXPECT_EQ(split.top, c.top) << c.pattern;
    EXPECT_EQ(split.name_pattern, c.name_pattern) << c.pattern;
  }
}

// Without "-r" the tree is the search's one folder, its matches as given.
TEST(TreeWalk, OneFolderTreeKeepsTheMatches) {
  RunTree tree = one_folder_tree("in/", {{"b.gb"}, {"a.gb", true}});
  ASSERT_EQ(tree.folders, Paths{""});
  ASSERT_EQ(tree.entries.size(), 2u);
  EXPECT_EQ(entry_path(tree, tree.entries[0]), "in/b.gb");
  EXPECT_EQ(entry_relative_path(tree, tree.entries[1]), "a.gb");
  EXPECT_TRUE(tree.entries[1].match.passed_over);
}

}  // namespace
