// End-to-end runs of the binary: arguments, messages, exit statuses, output
// names and places, skips, and the failure paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Runs the built converter as a child process and compares what it leaves behind, to the byte:
// exit status, both output streams and the files on disk. Most tests fill a fresh temporary
// folder, run the program there with relative names and read the results back, so no test depends
// on another. Expected texts are written with plain LF and passed through crlf(), since messages
// and GB or HZ outputs carry CR LF ends. A status of 255 stands for -1, of which the system keeps
// the low eight bits. Complaints about the command line are expected on standard output, failures
// met during a run on standard error.
const std::string SHORT_USAGE =
    "usage:\t hanswap [-h] [-v] [-p] [-r] [-jN] [-c] [-lf|-crlf] [-bom] [-fgb|-fb5|-fhz|-fu8] "
    "[-hz|-gb|-b5|-u8] input [output]\n"
    "  -h\t\toptional, show this message\n"
    "  -v\t\toptional, turn off the progress messages\n"
    "  -p\t\toptional, prompt for comfirmation\n"
    "  -r\t\toptional, also convert the matching files of every folder\n"
    "\t\tbelow the input's\n"
    "  -jN\t\toptional, convert N files at once (without it, as many as\n"
    "\t\tthere are processors)\n"
    "  -c\t\toptional, write every output to standard output, one after\n"
    "\t\tthe other, converting or copying every match\n"
    "  -lf|-crlf\toptional, write LF or CR LF line ends; without either,\n"
    "\t\tUTF-8 outputs take the system's own and the others CR LF\n"
    "  -bom\t\toptional, start every UTF-8 output with a byte order mark\n"
    "  -fgb|-fb5|-fhz|-fu8\n"
    "\t\toptional, read every input as GB, BIG5, HZ or UTF-8, whatever\n"
    "\t\tits name or content\n"
    "  -hz|-gb|-b5\toptional, specify encoding type to be converted to. If this\n"
    "\t\targument is not specified, either gb or b5 is picked\n"
    "\t\tdepending on the input file type\n"
    "  -u8\t\toptional, convert to UTF-8; a UTF-8 input is converted\n"
    "\t\tonly when -hz, -gb or -b5 is given\n"
    "  input\t\tspecify input which may contain wildcards * and ? in the file\n"
    "\t\tnames, not in the PATH; - reads standard input\n"
    "  output\toptional, if the input contains wildcard, then outfile can\n"
    "\t\tonly specify a PATH if presents\n";
// Built from SHORT_USAGE, which must stay defined above it: globals of one source file are
// initialised in the order they are written.
const std::string FULL_USAGE =
    "Program converts HZ, GB, BIG5 and UTF-8 encoded files to the specified encoding format\n" +
    SHORT_USAGE;

// HZ text and the GB2312 text it stands for (no mapping involved).
const std::string HZ_TEXT = "a ~{<!=!~} b\n~~\n";
// In HZ, ~{ and ~} enclose two-byte characters whose bytes are the GB ones less 0x80, and ~~ is
// one tilde. So "<!" (3C 21) becomes BC A1, "=!" (3D 21) becomes BD A1, and the second line
// shrinks to a single ~.
const std::string GB_OF_HZ = "a \xBC\xA1\xBD\xA1 b\n~\n";
// The escape \xA1 ends where it should because y is no hex digit; a letter from a to f there would
// be read as part of it.
const std::string GB_TEXT = "x\xB0\xA1y\n";
// GB_TEXT the other way round: B0 A1 less 0x80 is 30 21, the characters "0!", wrapped in the shift
// marks.
const std::string HZ_OF_GB = "x~{0!~}y\n";

// The folder becomes the current directory of the run, so relative inputs are looked up in it and
// outputs named without a PATH land in it.
RunResult run_in(const TempDir& dir, std::vector<std::string> args) {
  return run_hanswap(args, {.cwd = dir.path});
}

TEST(Arguments, MissingArguments) {
  RunResult r = run_hanswap({});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, crlf("missing arguments\n" + SHORT_USAGE));
  EXPECT_EQ(r.err, "");
}

// Each line pairs a help option with a fault that is refused when it stands alone: an unknown
// option, three positionals, two encoding options. Help must therefore be decided before any of
// these checks. The first element spells out its type because a list of bare braces gives the loop
// nothing to deduce from.
TEST(Arguments, HelpWinsOverEveryFault) {
  for (std::vector<std::string> args : {std::vector<std::string>{"-h"},
                                        {"--help"},
                                        {"-v", "--help", "-x"},
                                        {"-?", "a", "b", "c"},
                                        {"-gb", "-b5", "-h"},
                                        {"-x", "-y", "-?", "in"}}) {
    RunResult r = run_hanswap(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, crlf(FULL_USAGE)) << args[0];
  }
}

// The version of the package, as CMakeLists.txt names it, whatever else
// the command line holds.
TEST(Arguments, VersionOnStandardOutput) {
  std::string project = read_file(std::string(HANSWAP_SOURCE_DIR) + "/CMakeLists.txt");
  size_t at = project.find("project(hanswap VERSION ");
  // Ends the test here, because npos plus the 24 characters of the prefix would wrap round to 23
  // and the version would be cut from an unrelated place.
  ASSERT_NE(at, std::string::npos);
  at += std::string("project(hanswap VERSION ").size();
  // The version runs up to the next space, so in CMakeLists.txt it has to be followed by one on
  // the same line, not by a closing parenthesis or a line end.
  std::string version = project.substr(at, project.find(' ', at) - at);
  for (std::vector<std::string> args : {std::vector<std::string>{"--version"}, {"--version", "-x", "a", "b", "c"}}) {
    RunResult r = run_hanswap(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, crlf("hanswap " + version + "\n"));
    EXPECT_EQ(r.err, "");
  }
}

// Each complaint with the short usage, status -1 and nothing converted. A
// mistyped option ("--hz", "-HZ") is a faulty command line alone as well as
// beside an encoding option.
TEST(Arguments, Complaints) {
  // One folder serves all the cases: a refused run creates nothing, and the listing at the end of
  // each round proves that the next one starts from a.hz alone.
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string options = "check '-hz|-gb|-b5|-u8' options\n";
  const std::string positionals = "check 'infiles [outfile]' arguments\n";
  // Giving the same option twice is refused like giving two different ones, and so are two source
  // or two line end options. The positional complaint covers no input at all, a third name, and an
  // output beside -c, which already sends everything to standard output.
  const Case cases[] = {
      {{"-gb", "-b5", "a.hz"}, options},
      {{"-gb", "-x", "a.hz"}, options},
      {{"-x", "-HZ", "a.hz"}, options},
      {{"-hz", "-hz", "a.hz"}, options},
      {{"-u8", "-gb", "a.hz"}, options},
      {{"-u8", "-U8", "a.hz"}, options},
      {{"-lf", "-crlf", "a.hz"}, options},
      {{"-crlf", "-crlf", "a.hz"}, options},
      {{"-LF", "a.hz"}, options},
      {{"-version", "a.hz"}, options},
      {{"--hz", "a.hz"}, options},
      {{"-HZ", "a.hz"}, options},
      {{"-x", "a.hz"}, options},
      {{"-gb5", "a.hz"}, options},
      {{"--", "a.hz"}, options},
      {{"-fgb", "-fb5", "a.hz"}, options},
      {{"-fu8", "-fu8", "a.hz"}, options},
      {{"-fGB", "a.hz"}, options},
      {{"a.hz", "-v5"}, options},
      {{"-v"}, positionals},
      {{"-v", "-p", "-gb"}, positionals},
      {{"a", "b", "c"}, positionals},
      {{"-c", "a.hz", "out"}, positionals},
      {{"-c", "-", "out"}, positionals},
  };
  for (const Case& c : cases) {
    RunResult r = run_in(dir, c.args);
    EXPECT_EQ(r.status, 255) << c.args[0];
    EXPECT_EQ(r.out, crlf(c.message + SHORT_USAGE)) << c.args[0];
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_names(dir.path), std::vector<std::string>{"a.hz"}) << c.args[0];
  }
}

TEST(Search, NoMatchIsReportedAndCreatesNothing) {
  TempDir dir;
  RunResult r = run_in(dir, {"*.gb", "out"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("check '*.gb' again\n"));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(file_exists(dir.file("out")));
  // A folder that does not exist is reported in the same words as a pattern without a match, with
  // the argument quoted as it was given.
  r = run_in(dir, {"nodir/x.gb"});
  EXPECT_EQ(r.err, crlf("check 'nodir/x.gb' again\n"));
}

// A wildcard passes over directories and FIFOs without a word; named
// whole, they are no match.
TEST(Search, DirectoriesAndFifosPassedOverOrRefused) {
  TempDir dir;
  mkdir(dir.file("d.gb").c_str(), 0755);
  mkfifo(dir.file("f.gb").c_str(), 0644);
  RunResult r = run_in(dir, {"-hz", "*.gb"});
  // Unlike a pattern that matches nothing, which ends with 255, one that matches only things that
  // cannot be converted is a success with nothing to do.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // Refusal has to come before opening or reading: opening a FIFO that has no writer blocks, and
  // /dev/zero never reaches an end, so a run that tried either would hang instead of failing.
  for (const char* name : {"d.gb", "f.gb", ".", "/dev/zero"}) {
    r = run_in(dir, {"-hz", name});
    EXPECT_EQ(r.status, 255) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, crlf("check '" + std::string(name) + "' again\n")) << name;
  }
}

TEST(Convert, HzToGbAndGbToHzWithProgress) {
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  write_file(dir.file("b.gb"), GB_TEXT);
  RunResult r = run_in(dir, {"-gb", "a.hz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting a.hz to a.gb...\n"));
  EXPECT_EQ(read_file(dir.file("a.gb")), crlf(GB_OF_HZ));

  // The second run names b.gb in full, because a wildcard would also pick up the a.gb that the
  // first run left in the folder.
  r = run_in(dir, {"-hz", "b.gb"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting b.gb to b.hz...\n"));
  EXPECT_EQ(read_file(dir.file("b.hz")), crlf(HZ_OF_GB));
}

TEST(Convert, CrLfInputAndLastLineWithoutLineEnd) {
  TempDir dir;
  // Line ends that are CR LF already must not gain a second CR, and the last line must not gain a
  // line end it never had. The pair "<!" becomes BC A1 as in GB_OF_HZ.
  write_file(dir.file("a.hz"), "one\r\n~{<!~}\r\nlast");
  RunResult r = run_in(dir, {"-gb", "-v", "a.hz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.file("a.gb")), "one\r\n\xBC\xA1\r\nlast");
}

TEST(Skip, SameTypeOrPlainInput) {
  TempDir dir;
  // The inputs lie one folder down while outputs go to the current directory, so an a.gb found
  // there could only be a wrongly written output, not the input.
  mkdir(dir.file("in").c_str(), 0755);
  write_file(dir.file("in/a.gb"), GB_TEXT);
  write_file(dir.file("in/README"), "plain ascii\n");
  RunResult r = run_in(dir, {"-gb", "in/a.gb"});
  EXPECT_EQ(r.status, 0);
  // The skip message gives the bare file name, whereas the progress message repeats the input with
  // its PATH.
  EXPECT_EQ(r.out, crlf("Same type or non-encoded input, skipping a.gb\n"));
  EXPECT_FALSE(file_exists(dir.file("a.gb")));
  r = run_in(dir, {"in/README"});
  EXPECT_EQ(r.out, crlf("Same type or non-encoded input, skipping README\n"));
  // No target was given, so both names that an automatic choice between b5 and gb could have
  // produced are checked.
  EXPECT_FALSE(file_exists(dir.file("README.b5")));
  EXPECT_FALSE(file_exists(dir.file("README.gb")));
  r = run_in(dir, {"-v", "-gb", "in/a.gb"});
  EXPECT_EQ(r.out, "");
}

// Without an encoding option GB and HZ inputs go to b5 and BIG5 inputs to gb. Only the last
// extension is replaced, whatever its case: "a.b.Big5" gives "a.b.gb", and the base name keeps its
// capitals, as "Letter.b5" shows.
TEST(Names, AfterTheMatchInTheCurrentDirectory) {
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> options;
    std::string output;
  };
  const Case cases[] = {
      {"Letter.GB", GB_TEXT, {}, "Letter.b5"},
      {"a.b.Big5", "\xA4\x40\n", {}, "a.b.gb"},
      {"a.b.Big5", "\xA4\x40\n", {"-hz"}, "a.b.hz"},
      {"x.B5", "\xA4\x40\n", {}, "x.gb"},
      {"n.hz", HZ_TEXT, {}, "n.b5"},
      {"n.hz", HZ_TEXT, {"-gb"}, "n.gb"},
      {"n.hz", HZ_TEXT, {"-b5"}, "n.b5"},
      {"g.gb", GB_TEXT, {"-b5"}, "g.b5"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, because two of them expect n.b5 and the second would otherwise
    // pass on the file left by the first.
    TempDir dir;
    mkdir(dir.file("in").c_str(), 0755);
    write_file(dir.file("in/" + c.name), c.content);
    std::vector<std::string> args = c.options;
    args.push_back("in/" + c.name);
    RunResult r = run_in(dir, args);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out, crlf("Converting in/" + c.name + " to " + c.output + "...\n")) << c.name;
    EXPECT_TRUE(file_exists(dir.file(c.output))) << c.name << " -> " << c.output;
  }
}

TEST(Places, OutputDirectoryWithOrWithoutClosingSlash) {
  for (std::string out : {"out", "out/"}) {
    TempDir dir;
    mkdir(dir.file("out").c_str(), 0755);
    write_file(dir.file("a.hz"), HZ_TEXT);
    write_file(dir.file("b.hz"), HZ_TEXT);
    // The pattern has to reach the program unexpanded: spelled out as a.hz and b.hz, it would make
    // three positionals together with the output, which is a faulty command line.
    RunResult r = run_in(dir, {"-gb", "*.hz", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, crlf("Converting a.hz to out/a.gb...\nConverting b.hz to out/b.gb...\n"));
    EXPECT_EQ(read_file(dir.file("out/a.gb")), crlf(GB_OF_HZ));
    EXPECT_EQ(read_file(dir.file("out/b.gb")), crlf(GB_OF_HZ));
  }
}

TEST(Places, SingleOutputHoldsEveryMatchInOrder) {
  TempDir dir;
  // Written in the order b, a, c so that the result shows sorting by name and not the order of
  // creation.
  write_file(dir.file("b.gb"), "second\xB0\xA1\n");
  write_file(dir.file("a.gb"), "first\n");
  // The last match has no line end, and neither has the joined output.
  write_file(dir.file("c.gb"), "third");
  write_file(dir.file("all.hz"), "old content that is replaced\n");
  // "?" stands for exactly one character, so the pattern takes the three inputs and cannot take a
  // longer name. The plain ASCII a.gb is converted rather than skipped, as its extension already
  // says GB.
  RunResult r = run_in(dir, {"-hz", "?.gb", "all.hz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Converting a.gb to all.hz...\nConverting b.gb to all.hz...\n"
                        "Converting c.gb to all.hz...\n"));
  EXPECT_EQ(read_file(dir.file("all.hz")), crlf("first\nsecond~{0!~}\nthird"));

  // A path that does not exist yet becomes the one output, without an extension added.
  r = run_in(dir, {"-hz", "?.gb", "new"});
  EXPECT_EQ(read_file(dir.file("new")), crlf("first\nsecond~{0!~}\nthird"));
}

TEST(Places, SingleOutputNotCreatedIfAllSkipped) {
  TempDir dir;
  write_file(dir.file("a.gb"), GB_TEXT);
  write_file(dir.file("b.txt"), "ascii only\n");
  // a.gb is skipped for being GB already, b.txt for holding nothing but ASCII under an extension
  // that names no encoding. With no match left to convert, even an empty out.gb would be wrong.
  RunResult r = run_in(dir, {"-gb", "*", "out.gb"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, crlf("Same type or non-encoded input, skipping a.gb\n"
                        "Same type or non-encoded input, skipping b.txt\n"));
  EXPECT_FALSE(file_exists(dir.file("out.gb")));
}

// Two matches bound for one output (a.gb and a.hz both make a.b5, b.GB and
// b.gb both make b.b5): the first is written, the second is refused and
// the run goes on, ending with -1. A link named like an output that leads
// to an output already written is refused too.
TEST(Places, AnOutputOfThisRunIsNeverReplaced) {
  TempDir dir;
  // The contents differ so that the output tells which of the two inputs was written.
  write_file(dir.file("a.gb"), "from gb\n");
  write_file(dir.file("a.hz"), "from hz\n");
  RunResult r = run_in(dir, {"-b5", "a.*"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, crlf("Converting a.gb to a.b5...\n"));
  EXPECT_EQ(r.err, crlf("Cannot convert a.hz into a.b5, an output of this run\n"));
  EXPECT_EQ(read_file(dir.file("a.b5")), crlf("from gb\n"));

  mkdir(dir.file("out").c_str(), 0755);
  // The a.b5 made by the first run now matches a.* as well; being BIG5 already, it adds no line to
  // standard error.
  r = run_in(dir, {"-b5", "a.*", "out"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Cannot convert a.hz into out/a.b5, an output of this run\n"));
  EXPECT_EQ(read_file(dir.file("out/a.b5")), crlf("from gb\n"));

  TempDir cases;
  // "G" (47) sorts before "g" (67), so b.GB is converted first and b.gb is the one refused.
  write_file(cases.file("b.GB"), "upper\n");
  write_file(cases.file("b.gb"), "lower\n");
  write_file(cases.file("c.gb"), "c\n");
  write_file(cases.file("d.gb"), "d\n");
  mkdir(cases.file("out").c_str(), 0755);
  // The target is relative to the link's own folder, so out/d.b5 leads to out/b.b5 and dangles
  // until b.GB has been converted. Comparing output names alone would miss the clash.
  ASSERT_EQ(symlink("b.b5", cases.file("out/d.b5").c_str()), 0);
  r = run_hanswap({"*", "out"}, {.cwd = cases.path});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Cannot convert b.gb into out/b.b5, an output of this run\n"
                        "Cannot convert d.gb into out/d.b5, an output of this run\n"));
  EXPECT_EQ(read_file(cases.file("out/b.b5")), crlf("upper\n"));
  // c.gb comes after the refused b.gb, so its output shows that a refusal does not end the run.
  EXPECT_EQ(read_file(cases.file("out/c.b5")), crlf("c\n"));

  // A single output takes every match, as before.
  r = run_in(dir, {"-b5", "a.*", "all.b5"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("all.b5")), crlf("from gb\nfrom hz\n"));
}

TEST(Failures, InputNotOpenedEndsTheRunWithMinusOne) {
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  write_file(dir.file("b.hz"), HZ_TEXT);
  write_file(dir.file("c.hz"), HZ_TEXT);
  chmod(dir.file("b.hz").c_str(), 0000);
  // Root reads a file whatever its mode, so the failure appears only when the program runs as an
  // unprivileged user; where that cannot be arranged, the test is skipped.
  if (std::string why = why_cannot_run_as_nobody(); !why.empty()) GTEST_SKIP() << why;
  RunResult r = run_hanswap({"-gb", "*.hz"}, {.cwd = dir.path, .as_nobody = true});
  EXPECT_EQ(r.status, 255);
  // b.hz gets no progress line, so the message is printed only once the input is open. c.hz is
  // never reached: unlike a refused match, an input that cannot be opened stops the run.
  EXPECT_EQ(r.out, crlf("Converting a.hz to a.gb...\n"));
  EXPECT_EQ(r.err, crlf("Cannot open b.hz\n"));
  EXPECT_EQ(read_file(dir.file("a.gb")), crlf(GB_OF_HZ));
  EXPECT_FALSE(file_exists(dir.file("b.gb")));
  EXPECT_FALSE(file_exists(dir.file("c.gb")));

  // A single output is put in place only by a run that no failure ended:
  // the earlier file stays as it was, and without one none is made.
  r = run_hanswap({"-gb", "*.hz", "all.gb"}, {.cwd = dir.path, .as_nobody = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_FALSE(file_exists(dir.file("all.gb")));
  write_file(dir.file("all.gb"), "earlier");
  // Writable for everyone, so that the unreadable b.hz is the only thing that can fail and the
  // check on "earlier" is not met merely through a protected output.
  chmod(dir.file("all.gb").c_str(), 0666);
  r = run_hanswap({"-gb", "*.hz", "all.gb"}, {.cwd = dir.path, .as_nobody = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Cannot open b.hz\n"));
  EXPECT_EQ(read_file(dir.file("all.gb")), "earlier");
}

TEST(Failures, OutputNotCreatedEndsTheRunWithMinusOne) {
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  // Folders missing above a single output are not made on the way, and the failure comes before
  // any progress line.
  RunResult r = run_in(dir, {"-gb", "a.hz", "no/such/dir/out.gb"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to create no/such/dir/out.gb\n"));
  EXPECT_EQ(r.out, "");

  // Mode 0555 allows listing but no new files, and again binds only an unprivileged user. The
  // checks above stand before the skip, so they run everywhere.
  mkdir(dir.file("ro").c_str(), 0555);
  if (std::string why = why_cannot_run_as_nobody(); !why.empty()) GTEST_SKIP() << why;
  r = run_hanswap({"-gb", "a.hz", "ro"}, {.cwd = dir.path, .as_nobody = true});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to create ro/a.gb\n"));
}

TEST(Failures, ReadOnlyOutputIsLeftUntouched) {
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  write_file(dir.file("a.gb"), "keep me");
  // Mode 0444 alone would not protect the file: renaming another file over it needs write
  // permission on the folder only, and root may open it regardless. The program has to heed the
  // mode itself.
  chmod(dir.file("a.gb").c_str(), 0444);
  RunResult r = run_in(dir, {"-gb", "a.hz"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to create a.gb\n"));
  EXPECT_EQ(read_file(dir.file("a.gb")), "keep me");
}

TEST(Failures, OutputThatIsTheInputIsNeverWritten) {
  // The single output is matched by the pattern: the match is refused as
  // the output itself, every other match as an input of this run.
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  write_file(dir.file("b.hz"), "b\n");
  RunResult r = run_in(dir, {"-gb", "*.hz", "b.hz"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, crlf("Cannot convert a.hz into b.hz, an input of this run\n"
                        "Cannot convert b.hz into itself\n"));
  // Converting a.hz first would have destroyed b.hz before its turn to be read, which is why a.hz
  // is refused too.
  EXPECT_EQ(read_file(dir.file("b.hz")), "b\n");

  // The built output name is a link to the input.
  TempDir dir3;
  write_file(dir3.file("x.hz"), HZ_TEXT);
  write_file(dir3.file("y.hz"), HZ_TEXT);
  symlink("x.hz", dir3.file("x.gb").c_str());
  // A hard link has no target to follow: y.gb and y.hz are two equal names of one file. Resolving
  // paths tells them apart, so only the identity of the file itself reveals the clash that the
  // symbolic link above shows through its target.
  link(dir3.file("y.hz").c_str(), dir3.file("y.gb").c_str());
  r = run_in(dir3, {"-gb", "*.hz"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Cannot convert x.hz into itself\nCannot convert y.hz into itself\n"));
  EXPECT_EQ(read_file(dir3.file("x.hz")), HZ_TEXT);
  EXPECT_EQ(read_file(dir3.file("y.hz")), HZ_TEXT);
}

TEST(Failures, FailedWriteIsReportedWithStatusMinusOne) {
  TempDir dir;
  write_file(dir.file("a.hz"), HZ_TEXT);
  write_file(dir.file("b.hz"), HZ_TEXT);
  // /dev/full opens normally and fails every write as a full disk does. Two inputs are bound for
  // it, yet one message is expected.
  RunResult r = run_in(dir, {"-gb", "*.hz", "/dev/full"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to write /dev/full\n"));
}

TEST(Failures, FailedReadIsReportedWithStatusMinusOne) {
  // Reading /proc/self/mem from its first byte fails, as a bad disk would.
  RunResult r = run_hanswap({"-gb", "/proc/self/mem"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to read /proc/self/mem\n"));
  r = run_hanswap({"/proc/self/mem"});  // read during detection
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, crlf("Failed to read /proc/self/mem\n"));
}

TEST(Paths, LongPathsAreNotTruncated) {
  TempDir dir;
  std::string deep = dir.path;
  // Twelve levels of 41 characters, slash included, add 492 to the path: more than a buffer of 256
  // or 260 could hold, while each name stays well below the usual limit of 255. Every level is
  // made in turn because mkdir creates only the last part of a path.
  for (int i = 0; i < 12; ++i) {
    deep += "/" + std::string(40, static_cast<char>('a' + i));
    mkdir(deep.c_str(), 0755);
  }
  write_file(deep + "/in.hz", HZ_TEXT);
  RunResult r = run_hanswap({"-gb", deep + "/*.hz", deep});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(deep + "/in.gb"), crlf(GB_OF_HZ));
}

}  // namespace
