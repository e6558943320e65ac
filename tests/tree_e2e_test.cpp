// End-to-end runs of the binary over folder trees ("-r"): the walk's order
// and depth, what it never enters, the outputs' names and places, the
// summary line, the failures a run goes on past, and the same run whatever
// number of files "-jN" asks to convert at once.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string GB_TEXT = "\xc4\xe3\xba\xc3\n";  // 你好
// UTF-8 outputs have LF line ends on POSIX.
const std::string UTF8_OF_GB = "\xe4\xbd\xa0\xe5\xa5\xbd\n";
const std::string BIG5_OF_GB = "\xa7\x41\xa6\x6e\r\n";
const std::string HZ_TEXT = "~{Dc:C~}\n";
const std::string BIG5_TEXT = "\xc0\x59\xbe\x76\n";  // 頭髮
const std::string PLAIN = "plain ascii\n";
const std::string NAME = "\xe5\x90\x8d";  // 名

using Files = TreeFiles;

// The entries of the snapshot below the folder, by their paths there.
Files below(const Files& files, const std::string& folder) {
  Files inside;
  for (const auto& [path, bytes] : files)
    if (path.rfind(folder, 0) == 0 && path.size() > folder.size()) inside[path.substr(folder.size())] = bytes;
  return inside;
}

// The usage text of a faulty command line: what "-h" shows, but its first line.
std::string short_usage() {
  std::string help = run_hanswap({"-h"}).out;
  return help.substr(help.find('\n') + 1);
}

// ---- The walk ----

// Three levels and more, a folder's own matches before its subfolders (a
// folder that sorts before them too), subfolders in name order, a link to
// a folder not followed and one to a file converted, names with spaces and
// non-ASCII bytes, and the output folder's names: an encoding's extension
// becomes the target's, any other name stays whole.
const Files ARCHIVE = {
    {"arc/", ""},
    {"arc/b.gb", GB_TEXT},
    {"arc/notes.txt", GB_TEXT},
    {"arc/ls.1", GB_TEXT},
    {"arc/12040", GB_TEXT},
    {"arc/README", PLAIN},
    {"arc/a/", ""},
    {"arc/a/mid.hz", HZ_TEXT},
    {"arc/a/deep/", ""},
    {"arc/a/deep/deeper/", ""},
    {"arc/a/deep/deeper/bottom.b5", BIG5_TEXT},
    {"arc/c/", ""},
    {"arc/c/x.gb", GB_TEXT},
    {"arc/docs/", ""},
    {"arc/docs/only plain", PLAIN},
    {"arc/dirlink", "-> c"},
    {"arc/filelink.gb", "-> c/x.gb"},
    {"arc/sp ace/", ""},
    {"arc/sp ace/" + NAME + " 1.gb", GB_TEXT},
};

TEST(TreeRun, OrderDepthAndOutputNames) {
  TempDir dir;
  make_tree(dir.path, ARCHIVE);
  Files before = snapshot(dir.path);
  RunResult r = run_hanswap({"-r", "-u8", "arc", "out/"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, crlf("Converting arc/12040 to out/12040...\n"
                        "Same type or non-encoded input, skipping README\n"
                        "Converting arc/b.gb to out/b.utf8...\n"
                        "Converting arc/filelink.gb to out/filelink.utf8...\n"
                        "Converting arc/ls.1 to out/ls.1...\n"
                        "Converting arc/notes.txt to out/notes.txt...\n"
                        "Converting arc/a/mid.hz to out/a/mid.utf8...\n"
                        "Converting arc/a/deep/deeper/bottom.b5 to out/a/deep/deeper/bottom.utf8...\n"
                        "Converting arc/c/x.gb to out/c/x.utf8...\n"
                        "Same type or non-encoded input, skipping docs/only plain\n"
                        "Converting arc/sp ace/" + NAME + " 1.gb to out/sp ace/" + NAME + " 1.utf8...\n"
                        "9 converted, 2 skipped, 0 refused, 0 failed\n"));
  Files after = snapshot(dir.path);
  EXPECT_EQ(below(after, "arc/"), below(before, "arc/"));
  // No folder is made for a folder without an output ("docs").
  EXPECT_EQ(below(after, "out/"), (Files{{"12040", UTF8_OF_GB},
                                         {"b.utf8", UTF8_OF_GB},
                                         {"filelink.utf8", UTF8_OF_GB},
                                         {"ls.1", UTF8_OF_GB},
                                         {"notes.txt", UTF8_OF_GB},
                                         {"a", "<dir>"},
                                         {"a/mid.utf8", UTF8_OF_GB},
                                         {"a/deep", "<dir>"},
                                         {"a/deep/deeper", "<dir>"},
                                         {"a/deep/deeper/bottom.utf8", "\xe9\xa0\xad\xe9\xab\xae\n"},
                                         {"c", "<dir>"},
                                         {"c/x.utf8", UTF8_OF_GB},
                                         {"sp ace", "<dir>"},
                                         {"sp ace/" + NAME + " 1.utf8", UTF8_OF_GB}}));
}

// Without an output argument each output goes beside its input, named by
// the rule of every run; a single output takes every match in walk order.
TEST(TreeRun, BesideInputsOrIntoOneFile) {
  TempDir dir;
  make_tree(dir.path, ARCHIVE);
  Files before = snapshot(dir.path);
  RunResult r = run_hanswap({"-r", "-v", "-b5", "arc/"}, {.cwd = dir.path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  Files expected = before;
  for (const char* name : {"arc/12040.b5", "arc/b.b5", "arc/filelink.b5", "arc/ls.b5", "arc/notes.b5", "arc/a/mid.b5",
                           "arc/c/x.b5"})
    expected[name] = BIG5_OF_GB;
  expected["arc/sp ace/" + NAME + " 1.b5"] = BIG5_OF_GB;
  EXPECT_EQ(snapshot(dir.path), expected);

  TempDir one;
  make_tree(one.path, ARCHIVE);
  r = run_hanswap({"-r", "-hz", "arc/*.gb", "all.hz"}, {.cwd = one.path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting arc/b.gb to all.hz...\nConverting arc/filelink.gb to all.hz...\n"
                        "Converting arc/c/x.gb to all.hz...\nConverting arc/sp ace/" + NAME + " 1.gb to all.hz...\n"
                        "4 converted, 0 skipped, 0 refused, 0 failed\n"));
  EXPECT_EQ(read_file(one.file("all.hz")), crlf("~{Dc:C~}\n~{Dc:C~}\n~{Dc:C~}\n~{Dc:C~}\n"));
}

// The output folder inside the tree is never searched, however it is
// spelt, so that a rerun converts the same files again and refuses none.
struct InsideCase {
  const char* name;
  std::string output;
  bool made_before = false;  // arc/out is there before the first run
  std::string shown = {};    // the output folder in the messages, when not the argument
};

void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.name; }

class OutputInTree : public testing::TestWithParam<InsideCase> {};

TEST_P(OutputInTree, RerunConvertsTheSame) {
  TempDir dir;
  make_tree(dir.path, {{"arc/", ""}, {"arc/a.gb", GB_TEXT}, {"arc/sub/", ""}, {"arc/sub/b.gb", GB_TEXT},
                   {"outlink", "-> arc/out"}});
  if (GetParam().made_before) mkdir(dir.file("arc/out").c_str(), 0755);
  const std::string& out = GetParam().output;
  const std::string shown = GetParam().shown.empty() ? out : GetParam().shown;
  RunResult first = run_hanswap({"-r", "-u8", "arc/*", out}, {.cwd = dir.path});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out, crlf("Converting arc/a.gb to " + shown + "a.utf8...\nConverting arc/sub/b.gb to " + shown +
                            "sub/b.utf8...\n2 converted, 0 skipped, 0 refused, 0 failed\n"));
  Files after_first = snapshot(dir.path);
  EXPECT_EQ(below(after_first, "arc/out/"),
            (Files{{"a.utf8", UTF8_OF_GB}, {"sub", "<dir>"}, {"sub/b.utf8", UTF8_OF_GB}}));
  RunResult rerun = run_hanswap({"-r", "-u8", "arc/*", out}, {.cwd = dir.path});
  EXPECT_EQ(rerun.status, 0);
  EXPECT_EQ(rerun.err, "");
  EXPECT_EQ(rerun.out, first.out);
  EXPECT_EQ(snapshot(dir.path), after_first);
}

INSTANTIATE_TEST_SUITE_P(Spelt, OutputInTree,
                         testing::Values(InsideCase{"made", "arc/out/"},
                                         InsideCase{"there", "arc/out", true, "arc/out/"},
                                         InsideCase{"link", "outlink/", true},
                                         InsideCase{"dot_dot", "arc/sub/../out/"}),
                         [](const testing::TestParamInfo<InsideCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// Under a low limit of open descriptors a rerun one match at a time still
// converts every file: the replaced files held open for their closing
// never take the descriptors that the inputs and outputs need.
TEST(TreeRun, RerunUnderLowDescriptorLimit) {
  if (hanswap_runner()) GTEST_SKIP() << "the limit is set by a POSIX shell";
  TempDir dir;
  TreeFiles files{{"in/", ""}};
  for (int i = 0; i < 150; ++i) files["in/f" + std::to_string(i) + ".gb"] = GB_TEXT;
  make_tree(dir.path, files);
  ASSERT_EQ(run_hanswap({"-r", "-u8", "in", "out/"}, {.cwd = dir.path}).status, 0);
  CommandResult rerun = run_command("cd '" + dir.path + "' && ulimit -n 20 && '" + hanswap_binary() +
                                    "' -r -j1 -u8 in out/ 2>&1 >/dev/null");
  EXPECT_EQ(rerun.status, 0);
  EXPECT_EQ(rerun.out, "");
  TreeFiles outputs = snapshot(dir.file("out"));
  EXPECT_EQ(outputs.size(), 150u);
  for (const auto& [name, bytes] : outputs) EXPECT_EQ(bytes, UTF8_OF_GB) << name;
}

// A pattern that names a folder (with or without its separator) is every
// file of it; a folder that holds only folders is walked; one whose name
// has the temporaries' form is passed over; a pattern that matches nothing
// in the whole tree is the complaint of every run.
TEST(TreeRun, PatternsAndWhatTheyMatch) {
  TempDir dir;
  make_tree(dir.path, {{"arc/", ""},
                   {"arc/only/", ""},
                   {"arc/only/x/", ""},
                   {"arc/only/x/a.gb", GB_TEXT},
                   {"arc/only/y/", ""},
                   {"arc/only/y/b.txt", GB_TEXT},
                   {"arc/.t.hanswap-AbC123/", ""},
                   {"arc/.t.hanswap-AbC123/c.gb", GB_TEXT},
                   {"empty/", ""},
                   {"empty/e/", ""}});
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::string both = "Converting arc/only/x/a.gb to o/only/x/a.b5...\n"
                           "Converting arc/only/y/b.txt to o/only/y/b.txt...\n"
                           "2 converted, 0 skipped, 0 refused, 0 failed\n";
  const Case cases[] = {
      {{"-r", "arc", "o/"}, 0, both, ""},
      {{"-r", "arc/", "o/"}, 0, both, ""},
      {{"-r", "arc/*", "o/"}, 0, both, ""},
      {{"-r", "arc/only", "o/"}, 0,
       "Converting arc/only/x/a.gb to o/x/a.b5...\nConverting arc/only/y/b.txt to o/y/b.txt...\n"
       "2 converted, 0 skipped, 0 refused, 0 failed\n",
       ""},
      {{"-r", "arc/*.gb", "o/"}, 0,
       "Converting arc/only/x/a.gb to o/only/x/a.b5...\n1 converted, 0 skipped, 0 refused, 0 failed\n", ""},
      {{"-r", "a.gb", "o/"}, 0,
       "Converting arc/only/x/a.gb to o/arc/only/x/a.b5...\n1 converted, 0 skipped, 0 refused, 0 failed\n", ""},
      {{"-r", "arc/*.hz", "o/"}, 255, "", "check 'arc/*.hz' again\n"},
      {{"-r", "empty", "o/"}, 255, "", "check 'empty' again\n"},
      {{"-r", "missing/*", "o/"}, 255, "", "check 'missing/*' again\n"},
      {{"-r", "c.gb", "o/"}, 255, "", "check 'c.gb' again\n"},
  };
  for (const Case& c : cases) {
    remove_tree(dir.file("o"));
    RunResult r = run_hanswap(c.args, {.cwd = dir.path});
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.out, crlf(c.out)) << c.args[1];
    EXPECT_EQ(r.err, crlf(c.err)) << c.args[1];
    if (c.status != 0) {
      EXPECT_FALSE(file_exists(dir.file("o"))) << c.args[1];
    }
  }
}

// ---- The summary line and the failures a run goes on past ----

// One match of each kind: converted, skipped (same type, and plain),
// refused (a twin bound for an output already written), failed (a read
// that fails); entries passed over count in none.
TEST(TreeRun, SummaryCountsOneOfEachKind) {
  TempDir dir;
  make_tree(dir.path, {{"arc/", ""},
                   {"arc/a.gb", GB_TEXT},
                   {"arc/a.hz", HZ_TEXT},
                   {"arc/s/", ""},
                   {"arc/s/b.b5", BIG5_TEXT},
                   {"arc/s/plain", PLAIN},
                   {"arc/s/dangling", "-> nowhere"},
                   {"arc/s/mem.gb", "-> /proc/self/mem"},
                   {"arc/s/t/", ""},
                   {"arc/s/t/z.gb", GB_TEXT}});
  mkfifo(dir.file("arc/fifo.gb").c_str(), 0644);
  RunResult r = run_hanswap({"-r", "-b5", "arc", "out/"}, {.cwd = dir.path, .merge_stderr = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, crlf("Converting arc/a.gb to out/a.b5...\n"
                        "Cannot convert arc/a.hz into out/a.b5, an output of this run\n"
                        "Same type or non-encoded input, skipping s/b.b5\n"
                        "Converting arc/s/mem.gb to out/s/mem.b5...\n"
                        "Failed to read arc/s/mem.gb\n"
                        "Same type or non-encoded input, skipping s/plain\n"
                        "Converting arc/s/t/z.gb to out/s/t/z.b5...\n"
                        "2 converted, 2 skipped, 1 refused, 1 failed\n"));
  EXPECT_EQ(below(snapshot(dir.path), "out/"),
            (Files{{"a.b5", BIG5_OF_GB}, {"s", "<dir>"}, {"s/t", "<dir>"}, {"s/t/z.b5", BIG5_OF_GB}}));

  // "-v" drops the line; a run whose standard output is its output prints
  // none there.
  r = run_hanswap({"-r", "-v", "-b5", "arc", "out/"}, {.cwd = dir.path});
  EXPECT_EQ(r.out, "");
  r = run_hanswap({"-r", "-b5", "arc/s/t", "o.b5"}, {.cwd = dir.path, .stdout_file = dir.file("o.b5")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("o.b5")), BIG5_OF_GB);
}

// A folder that cannot be listed and a match that cannot be opened are
// reported at their places in the walk, the run goes on, and its status
// is -1.
TEST(TreeRun, UnreadableReportedRunGoesOn) {
  if (std::string why = why_cannot_run_as_nobody(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  make_tree(dir.path, {{"arc/", ""},
                   {"arc/1.gb", GB_TEXT},
                   {"arc/2.gb", GB_TEXT},
                   {"arc/3.gb", GB_TEXT},
                   {"arc/locked/", ""},
                   {"arc/locked/x.gb", GB_TEXT},
                   {"arc/m/", ""},
                   {"arc/m/4.gb", GB_TEXT}});
  chmod(dir.file("arc/2.gb").c_str(), 0000);
  chmod(dir.file("arc/locked").c_str(), 0000);
  RunResult r = run_hanswap({"-r", "-u8", "arc/*", "out/"}, {.cwd = dir.path, .as_nobody = true, .merge_stderr = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, crlf("Converting arc/1.gb to out/1.utf8...\n"
                        "Cannot open arc/2.gb\n"
                        "Converting arc/3.gb to out/3.utf8...\n"
                        "Cannot open arc/locked\n"
                        "Converting arc/m/4.gb to out/m/4.utf8...\n"
                        "3 converted, 0 skipped, 0 refused, 1 failed\n"));
  EXPECT_EQ(below(snapshot(dir.path), "out/"),
            (Files{{"1.utf8", UTF8_OF_GB}, {"3.utf8", UTF8_OF_GB}, {"m", "<dir>"}, {"m/4.utf8", UTF8_OF_GB}}));

  // The pattern's own folder is reported the same way.
  for (const char* pattern : {"arc/locked", "arc/locked/*.gb"}) {
    r = run_hanswap({"-r", "-u8", pattern, "new/"}, {.cwd = dir.path, .as_nobody = true, .merge_stderr = true});
    EXPECT_EQ(r.status, 255) << pattern;
    EXPECT_EQ(r.out, crlf("Cannot open arc/locked\n0 converted, 0 skipped, 0 refused, 0 failed\n")) << pattern;
    EXPECT_FALSE(file_exists(dir.file("new"))) << pattern;
  }
}

// A failure to make an output's folder ends the run there, as every
// failure of an output does.
TEST(TreeRun, OutputFolderTakenByAFile) {
  TempDir dir;
  make_tree(dir.path, {{"arc/", ""},
                   {"arc/a.gb", GB_TEXT},
                   {"arc/s/", ""},
                   {"arc/s/b.gb", GB_TEXT},
                   {"arc/t/", ""},
                   {"arc/t/c.gb", GB_TEXT},
                   {"out/", ""},
                   {"out/s", "a file"}});
  RunResult r = run_hanswap({"-r", "arc", "out"}, {.cwd = dir.path, .merge_stderr = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, crlf("Converting arc/a.gb to out/a.b5...\n"
                        "Failed to create out/s\n"
                        "1 converted, 0 skipped, 0 refused, 1 failed\n"));
  EXPECT_EQ(below(snapshot(dir.path), "out/"), (Files{{"a.b5", BIG5_OF_GB}, {"s", "a file"}}));
}

// ---- Options ----

TEST(TreeOptions, AnyOrderAndBadJobCounts) {
  TempDir dir;
  make_tree(dir.path, {{"arc/", ""}, {"arc/a.gb", GB_TEXT}, {"arc/s/", ""}, {"arc/s/b.gb", GB_TEXT}});
  const std::string converted = "Converting arc/a.gb to out/a.utf8...\nConverting arc/s/b.gb to out/s/b.utf8...\n"
                                "2 converted, 0 skipped, 0 refused, 0 failed\n";
  for (std::vector<std::string> args : {std::vector<std::string>{"-r", "-j4", "-u8", "arc", "out/"},
                                        {"arc", "out/", "-u8", "-j16", "-r"},
                                        {"-u8", "-j1", "arc", "-r", "out/"},
                                        {"-j2", "-j3", "-r", "arc", "-u8", "out/"}}) {
    remove_tree(dir.file("out"));
    RunResult r = run_hanswap(args, {.cwd = dir.path});
    EXPECT_EQ(r.status, 0) << args[0] << " " << args[1];
    EXPECT_EQ(r.out, crlf(converted)) << args[0] << " " << args[1];
    EXPECT_EQ(r.err, "");
  }
  // Without "-r" a "-jN" changes nothing.
  RunResult r = run_hanswap({"-j5", "-u8", "arc/*", "one/"}, {.cwd = dir.path});
  EXPECT_EQ(r.out, crlf("Converting arc/a.gb to one/a.utf8...\n"));

  const std::string complaint = crlf("check '-hz|-gb|-b5|-u8' options\n") + short_usage();
  for (const char* bad : {"-j0", "-j", "-jx", "-j17", "-j-3", "-j4x", "-j99999999999999999999", "-J4", "-R"}) {
    remove_tree(dir.file("out"));
    RunResult faulty = run_hanswap({"-r", bad, "-u8", "arc", "out/"}, {.cwd = dir.path});
    EXPECT_EQ(faulty.status, 255) << bad;
    EXPECT_EQ(faulty.out, complaint) << bad;
    EXPECT_EQ(faulty.err, "") << bad;
    EXPECT_FALSE(file_exists(dir.file("out"))) << bad;
  }
  EXPECT_EQ(run_hanswap({"-j0", "-h"}).status, 0);
}

// ---- The same run for every number of files at once ----

// A tree drawn from the seed: twins bound for one output, names with
// spaces and non-ASCII bytes, links to inputs, unreadable files and
// folders (as nobody), reads that fail, folders of plain text only; a
// folder of more matches than are ever in flight, with twins far apart in
// the order; and an output folder that already holds links to inputs and,
// for some seeds, a file where an output's folder should be made (early in
// the order), or a link to standard output as one match's output.
struct DrawnTree {
  Files files;
  std::vector<std::string> locked;  // made mode 0 after they are written
};

void draw_folder(std::mt19937& random, const std::string& folder, int depth, DrawnTree& tree) {
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  const std::vector<std::string> stems = {"a", "b b", NAME, "z9", "x." + NAME};
  for (const std::string& stem : stems) {
    if (!chance(60)) continue;
    switch (random() % 7) {
      case 0:
        tree.files[folder + stem + ".gb"] = GB_TEXT;
        tree.files[folder + stem + ".hz"] = HZ_TEXT;
        break;
      case 1: tree.files[folder + stem + ".b5"] = BIG5_TEXT; break;
      case 2: tree.files[folder + stem] = chance(50) ? GB_TEXT : PLAIN; break;
      case 3:
        tree.files[folder + stem + ".gb"] = GB_TEXT;
        tree.files[folder + stem + " link.gb"] = "-> " + stem + ".gb";
        break;
      case 4:
        tree.files[folder + stem + ".gb"] = GB_TEXT;
        tree.locked.push_back(folder + stem + ".gb");
        break;
      case 5: tree.files[folder + stem + ".gb"] = "-> /proc/self/mem"; break;
      default: tree.files[folder + stem + ".u8"] = UTF8_OF_GB; break;
    }
  }
  if (depth == 3) return;
  for (const std::string& sub : std::vector<std::string>{"d", "s p", "\xe6\x96\x87", "e"}) {
    if (!chance(45)) continue;
    tree.files[folder + sub + "/"] = "";
    draw_folder(random, folder + sub + "/", depth + 1, tree);
    if (chance(15)) tree.locked.push_back(folder + sub);
  }
}

DrawnTree draw_tree(unsigned seed) {
  std::mt19937 random(seed);
  DrawnTree tree;
  tree.files["arc/"] = "";
  draw_folder(random, "arc/", 0, tree);
  tree.files["out/"] = "";
  // An output that is a link to its input, as a rerun finds one.
  for (const auto& [path, bytes] : Files(tree.files)) {
    if (path.size() < 7 || path.compare(path.size() - 3, 3, ".gb") != 0 || bytes.rfind("->", 0) == 0) continue;
    std::string rel = path.substr(4);
    if (rel.find('/') != std::string::npos || random() % 2) continue;
    tree.files["out/" + rel.substr(0, rel.size() - 3) + ".utf8"] = "-> ../" + path;
  }
  // "x.GB", "x.gb" and "x.hz" all become out/m/x.utf8; the other names
  // stay whole.
  tree.files["arc/m/"] = "";
  tree.files["arc/m/x.GB"] = GB_TEXT;
  for (int i = 0; i < 40; ++i) {
    std::string name = "arc/m/x.N" + std::to_string(10 + i);
    tree.files[name] = random() % 4 ? GB_TEXT : random() % 2 ? PLAIN : "-> /proc/self/mem";
    if (random() % 10 == 0) tree.locked.push_back(name);
  }
  tree.files["arc/m/x.gb"] = GB_TEXT;
  tree.files["arc/m/x.hz"] = HZ_TEXT;
  if (seed % 3 == 0) {
    tree.files["out/m/"] = "";
    tree.files["out/m/x.N" + std::to_string(20 + random() % 20)] = "-> ../../arc/m/x.N12";
  }
  if (seed % 3 == 1) {
    tree.files["out/m/"] = "";
    tree.files["out/m/x.N" + std::to_string(10 + random() % 30)] = "-> /dev/stdout";
  }
  if (seed % 2) {
    tree.files["arc/d/"] = "";
    tree.files["arc/d/q.gb"] = GB_TEXT;
    tree.files["out/d"] = "where a folder would be made";
  }
  return tree;
}

struct TreeRun {
  RunResult result;
  Files files;
};

TreeRun run_over(const DrawnTree& tree, const std::vector<std::string>& args, bool as_nobody) {
  TempDir dir;
  make_tree(dir.path, tree.files);
  chmod(dir.file("out").c_str(), 0777);
  for (const std::string& path : tree.locked) chmod(dir.file(path).c_str(), 0000);
  TreeRun run;
  run.result = run_hanswap(args, {.cwd = dir.path, .as_nobody = as_nobody});
  for (const std::string& path : tree.locked) chmod(dir.file(path).c_str(), 0755);
  run.files = snapshot(dir.path);
  return run;
}

class EveryJobCount : public testing::TestWithParam<unsigned> {};

// Every run leaves the same tree, prints the same messages and ends with
// the same status, whatever "-jN" asks for: into an output folder, beside
// the inputs, into a single output, with "-p" (which has no terminal here).
TEST_P(EveryJobCount, SameTreeMessagesStatus) {
  bool as_nobody = why_cannot_run_as_nobody().empty();
  DrawnTree tree = draw_tree(GetParam());
  for (const std::vector<std::string>& base : {std::vector<std::string>{"-r", "-u8", "arc", "out/"},
                                               {"-r", "-gb", "arc"},
                                               {"-r", "-b5", "arc", "out/all.b5"},
                                               {"-u8", "arc/m/*", "out/"},
                                               {"-r", "-p", "-u8", "arc", "out/"}}) {
    SCOPED_TRACE(base.back());
    TreeRun one_at_a_time = run_over(tree, base, as_nobody);
    ASSERT_NE(one_at_a_time.result.out + one_at_a_time.result.err, "");
    for (const char* jobs : {"-j1", "-j2", "-j7", "-j16"}) {
      std::vector<std::string> args = base;
      args.insert(args.begin() + 1, jobs);
      TreeRun run = run_over(tree, args, as_nobody);
      EXPECT_EQ(run.result.status, one_at_a_time.result.status) << jobs;
      EXPECT_EQ(run.result.out, one_at_a_time.result.out) << jobs;
      EXPECT_EQ(run.result.err, one_at_a_time.result.err) << jobs;
      EXPECT_EQ(run.files, one_at_a_time.files) << jobs;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, EveryJobCount, testing::Range(1u, 13u));

}  // namespace
