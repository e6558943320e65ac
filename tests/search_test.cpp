// The POSIX wildcard search, the path attribute queries and the folders made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "io/platform.h"
#include "tests/test_support.h"

namespace {

// Runs the file search, the path queries and the folder making on real entries in temporary
// directories that each test fills for itself, and compares the results with literal expectations.
// search() flattens the matches into two parallel vectors, so one assertion can check a whole
// listing including its order. Tests that need the raw matches or their identities call find_files
// or list_folder directly. Several tests add entries between queries, so their statements depend
// on their order.
struct Found {
  std::vector<std::string> names;
  std::vector<bool> passed_over;
  bool started = false;
};

Found search(const std::string& pattern) {
  Found found;
  std::vector<FileMatch> matches;
  // A failed search and a successful one without matches both leave started false, so the tests
  // built on this helper do not tell them apart.
  if (!find_files(pattern.c_str(), &matches) || matches.empty()) return found;
  found.started = true;
  for (const FileMatch& match : matches) {
    found.names.push_back(match.name);
    found.passed_over.push_back(match.passed_over);
  }
  return found;
}

using Names = std::vector<std::string>;

TEST(WildcardSearch, MatchesNamePartInByteOrder) {
  TempDir dir;
  // A.GB and a.gb must be two files here, so the temporary directory has to lie on a
  // case-sensitive file system.
  for (const char* name : {"b.gb", "a.gb", "A.GB", "ab.gb", ".hidden.gb", "c.hz", "\xB0\xA1.gb", "a.gbx"})
    write_file(dir.file(name), "x");
  mkdir(dir.file("sub.gb").c_str(), 0755);

  struct Case {
    std::string pattern;
    Names expected;
  };
  // The order is by unsigned byte: '.' (0x2E), 'A' (0x41), 'a' (0x61), then 0xB0 last, which a
  // signed comparison would put first. "?" takes one byte, so "?.gb" leaves out the two-byte name
  // \xB0\xA1.gb, while "*" also takes a leading dot and, as in "a.gb*", nothing at all.
  const Case cases[] = {
      {"*.gb", {".hidden.gb", "a.gb", "ab.gb", "b.gb", "sub.gb", "\xB0\xA1.gb"}},
      {"?.gb", {"a.gb", "b.gb"}},
      {"*", {".hidden.gb", "A.GB", "a.gb", "a.gbx", "ab.gb", "b.gb", "c.hz", "sub.gb", "\xB0\xA1.gb"}},
      {"a*", {"a.gb", "a.gbx", "ab.gb"}},
      {"*.GB", {"A.GB"}},
      {"a.gb", {"a.gb"}},
      {"*b*.g?", {"ab.gb", "b.gb", "sub.gb"}},
      {"**.hz", {"c.hz"}},
      {"a.gb*", {"a.gb", "a.gbx"}},
  };
  for (const Case& c : cases) {
    Found found = search(dir.path + "/" + c.pattern);
    EXPECT_EQ(found.names, c.expected) << c.pattern;
  }
}

TEST(WildcardSearch, NothingMatchesOrCannotList) {
  TempDir dir;
  write_file(dir.file("a.gb"), "x");
  EXPECT_FALSE(search(dir.path + "/*.hz").started);
  EXPECT_FALSE(search(dir.path + "/missing.gb").started);
  EXPECT_FALSE(search(dir.path + "/nodir/*.gb").started);
  // The part after the last slash is empty, so there is no name to look for.
  EXPECT_FALSE(search(dir.path + "/").started);
  // A wildcard never yields "." or "..".
  TempDir empty;
  EXPECT_FALSE(search(empty.path + "/*").started);
  // As a plain pattern ".*" fits both "." and "..", so this holds only if those entries are left
  // out apart from the matching.
  EXPECT_FALSE(search(empty.path + "/.*").started);
}

TEST(WildcardSearch, DirectoryPartIsLiteral) {
  TempDir dir;
  mkdir(dir.file("d*").c_str(), 0755);
  mkdir(dir.file("dx").c_str(), 0755);
  write_file(dir.file("d*/in.gb"), "x");
  write_file(dir.file("dx/other.gb"), "x");
  // Were the directory part expanded, "d*" would also reach dx and bring in other.gb.
  EXPECT_EQ(search(dir.path + "/d*/*.gb").names, Names{"in.gb"});
  EXPECT_FALSE(search(dir.path + "/d?/*.gb").started);
}

TEST(WildcardSearch, AttributesMarkNonRegularFiles) {
  TempDir dir;
  write_file(dir.file("file"), "x");
  mkdir(dir.file("dir").c_str(), 0755);
  mkfifo(dir.file("fifo").c_str(), 0644);
  // A relative link target is resolved from the directory that holds the link, so the test's
  // working directory does not matter.
  symlink("file", dir.file("link").c_str());
  symlink("dir", dir.file("linkdir").c_str());
  Found found = search(dir.path + "/*");
  // Stops the test on a mismatch, because the flags below are compared by position and mean
  // nothing for other names.
  ASSERT_EQ(found.names, (Names{"dir", "fifo", "file", "link", "linkdir"}));
  // Links are judged by their target: link leads to a file and is kept, linkdir leads to a
  // directory and is passed over.
  EXPECT_EQ(found.passed_over, (std::vector<bool>{true, true, false, false, true}));
  // A name without wildcards is meant to be converted: a directory, a FIFO
  // or a dangling link there is no match; a link to a file is.
  symlink("nowhere", dir.file("dangling").c_str());
  for (const char* name : {"dir", "fifo", "linkdir", "dangling"})
    EXPECT_EQ(search(dir.file(name)).names, Names{}) << name;
  EXPECT_EQ(search(dir.file("link")).names, Names{"link"});
}

// The temporary file that a killed run left beside its output is never a
// match of a wildcard; names that only look alike are.
TEST(WildcardSearch, PassesOverLeftoverTemporaries) {
  TempDir dir;
  // The first two names have the full shape: a leading dot, then ".hanswap-" and six letters or
  // digits at the end. The others each miss it in one point: five characters (12345), no leading
  // dot, an underscore among the six, or seven characters (iLg8050).
  for (const char* name : {".a.b5.hanswap-iLg805", ".x.hanswap-000000", "a.gb", ".a.hanswap-12345",
                           "a.b5.hanswap-iLg805", ".a.b5.hanswap-iLg80_", ".a.b5.hanswap-iLg8050"})
    write_file(dir.file(name), "x");
  EXPECT_EQ(search(dir.path + "/*").names,
            (Names{".a.b5.hanswap-iLg8050", ".a.b5.hanswap-iLg80_", ".a.hanswap-12345", "a.b5.hanswap-iLg805",
                   "a.gb"}));
}

TEST(WildcardSearch, SnapshotTakenAtStart) {
  TempDir dir;
  write_file(dir.file("a.gb"), "x");
  write_file(dir.file("b.gb"), "x");
  std::vector<FileMatch> matches;
  ASSERT_TRUE(find_files((dir.path + "/*.gb").c_str(), &matches));
  write_file(dir.file("c.gb"), "x");  // created during the run
  Names names;
  // The matches are read only after c.gb exists, so a listing that was still being fetched at this
  // point could show it.
  for (const FileMatch& match : matches) names.push_back(match.name);
  EXPECT_EQ(names, (Names{"a.gb", "b.gb"}));
}

TEST(PathIsDirectory, FollowsLinks) {
  TempDir dir;
  write_file(dir.file("file"), "x");
  // The link leads back to the directory that holds it; the removal of the tree does not follow
  // links, so this loop does no harm there.
  symlink(dir.path.c_str(), dir.file("link").c_str());
  EXPECT_TRUE(path_is_directory(dir.path.c_str()));
  EXPECT_TRUE(path_is_directory(dir.file("link").c_str()));
  EXPECT_FALSE(path_is_directory(dir.file("file").c_str()));
  EXPECT_FALSE(path_is_directory(dir.file("missing").c_str()));
}

TEST(PathAttributes, RegularFileAndStandardOutput) {
  TempDir dir;
  write_file(dir.file("file"), "x");
  symlink("file", dir.file("link").c_str());
  symlink("missing", dir.file("dangling").c_str());
  mkfifo(dir.file("fifo").c_str(), 0644);
  EXPECT_TRUE(path_is_regular_file(dir.file("file").c_str()));
  EXPECT_TRUE(path_is_regular_file(dir.file("link").c_str()));
  // "file/" fails although the file exists, because a trailing slash makes the path lookup require
  // a directory.
  for (const std::string& other : {dir.path, dir.file("dangling"), dir.file("fifo"), dir.file("missing"),
                                   std::string("/dev/null"), dir.file("file/")})
    EXPECT_FALSE(path_is_regular_file(other.c_str())) << other;
  EXPECT_TRUE(path_is_standard_output("/proc/self/fd/1"));
  EXPECT_FALSE(path_is_standard_output(dir.file("file").c_str()));
  EXPECT_FALSE(path_is_standard_output(dir.file("missing").c_str()));
}

// Every missing part is made; an existing one must be a directory, and a
// dangling link is never followed into making one elsewhere.
TEST(MakeDirectories, MissingPartsAndWhatStopsThem) {
  TempDir dir;
  write_file(dir.file("file"), "x");
  symlink("elsewhere/x", dir.file("dangling").c_str());
  mkdir(dir.file("d").c_str(), 0755);
  symlink("d", dir.file("dlink").c_str());
  // The cases share one directory and run in order. "d" exists already and still counts as made,
  // and "dlink/h/" goes through a link to a real directory, so h ends up inside d.
  const std::pair<const char*, bool> cases[] = {
      {"a", true},       {"b/c/d/", true},    {"e//f/./g", true}, {"d", true},
      {"dlink/h/", true}, {"file", false},    {"file/", false},   {"file/i/", false},
      {"dangling", false}, {"dangling/j/", false},
  };
  for (auto [path, made] : cases) {
    EXPECT_EQ(make_directories(dir.file(path).c_str()), made) << path;
    if (made) {
      EXPECT_TRUE(path_is_directory(dir.file(path).c_str())) << path;
    }
  }
  // Following the dangling link would have had to make this folder first, as the link's target is
  // elsewhere/x.
  EXPECT_FALSE(file_exists(dir.file("elsewhere")));
  EXPECT_TRUE(path_is_directory(dir.file("d/h").c_str()));
  EXPECT_FALSE(make_directories(""));
}

// One folder of a tree: folders apart from the matches, each with its
// identity; a link to a folder is a match passed over, as a wildcard's.
TEST(ListFolder, SubfoldersApartFromMatches) {
  TempDir dir;
  for (const char* name : {"b.gb", "a.hz", ".x.gb.hanswap-AbC123"}) write_file(dir.file(name), "x");
  // z.gb fits the pattern and d does not, yet both belong among the subfolders; the third has the
  // name of a leftover temporary and must appear in neither list.
  for (const char* name : {"z.gb", "d", ".d.hanswap-AbC123"}) mkdir(dir.file(name).c_str(), 0755);
  symlink("d", dir.file("dl.gb").c_str());
  symlink("b.gb", dir.file("bl.gb").c_str());
  symlink("nowhere", dir.file("dangling.gb").c_str());
  mkfifo(dir.file("f.gb").c_str(), 0644);
  FolderListing listing;
  ASSERT_TRUE(list_folder(dir.path + "/", "*.gb", &listing));
  Names names;
  std::vector<bool> passed_over;
  for (const FileMatch& match : listing.matches) {
    names.push_back(match.name);
    passed_over.push_back(match.passed_over);
    // The dangling link has no target to identify, so nothing is required of its identity.
    if (match.name != "dangling.gb") {
      EXPECT_TRUE(match.identity.known) << match.name;
    }
  }
  EXPECT_EQ(names, (Names{"b.gb", "bl.gb", "dangling.gb", "dl.gb", "f.gb"}));
  EXPECT_EQ(passed_over, (std::vector<bool>{false, false, true, true, true}));
  // Entry 1 is the link bl.gb, whose identity must be that of its target b.gb; this is how one
  // file reached by two names can be recognised.
  EXPECT_TRUE(same_file_identity(listing.matches[1].identity, platform_path_identity(dir.file("b.gb").c_str())));
  // Stops before the indexing below if there are not exactly two subfolders.
  ASSERT_EQ(listing.subfolders.size(), 2u);
  EXPECT_EQ(listing.subfolders[0].name, "d");
  EXPECT_EQ(listing.subfolders[1].name, "z.gb");
  EXPECT_TRUE(same_file_identity(listing.subfolders[1].identity, platform_path_identity(dir.file("z.gb").c_str())));
  FolderListing missing;
  EXPECT_FALSE(list_folder(dir.file("missing/"), "*", &missing));
  EXPECT_FALSE(list_folder(dir.file("b.gb/"), "*", &missing));
}

}  // namespace
