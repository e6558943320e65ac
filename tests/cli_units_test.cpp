// The command-line parser, the path and name rules and the mapper choice.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/paths.h"
#include "tests/test_support.h"

namespace {

// Feeds made-up command lines to the parser and calls the path functions directly, without
// starting the program. The parser refuses nothing by itself: it records values, counts and flags,
// from which its caller judges the command line, so the tests read those fields even for faulty
// input. The path functions are checked in the order a run needs them, from the folder of the
// input pattern through the split name and its encoding to the output's place. Only
// resolve_output_arg depends on what exists on disk, hence the temporary folders in its tests.
RunOptions parse(std::vector<const char*> args) {
  // Stands in for argv[0], the program's own name. No null pointer closes the array as it would in
  // a real argv, so the parser has to go by the count.
  args.insert(args.begin(), "hanswap");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(ParseCommandLine, OptionsAndPositionalsInAnyOrder) {
  RunOptions o = parse({"in*.gb", "-v", "-hz", "out", "-p"});
  EXPECT_EQ(o.target, ENC_HZ);
  EXPECT_FALSE(o.verbose);
  EXPECT_TRUE(o.prompt);
  EXPECT_FALSE(o.help);
  EXPECT_EQ(o.input_pattern, "in*.gb");
  EXPECT_EQ(o.output_arg, "out");
  // Only -hz is counted; -v and -p set their flags and leave the count alone.
  EXPECT_EQ(o.encoding_option_count, 1);
  EXPECT_EQ(o.positional_count, 2);
}

TEST(ParseCommandLine, Defaults) {
  RunOptions o = parse({"x"});
  EXPECT_EQ(o.target, ENC_AUTO);
  EXPECT_TRUE(o.verbose);
  EXPECT_FALSE(o.prompt);
  EXPECT_FALSE(o.output_arg.has_value());
}

// An unrecognised option raises the encoding count but leaves the target at ENC_AUTO, so beside a
// real encoding option the count comes to two. Options are compared whole and by case: "-hzz" is
// not "-hz", nor is "-HZ".
TEST(ParseCommandLine, EachOptionAndTheUnrecognised) {
  struct Case {
    const char* arg;
    EncodingType target;
    int encoding_options;
    bool help;
  };
  const Case cases[] = {
      {"-h", ENC_AUTO, 0, true},   {"-?", ENC_AUTO, 0, true},  {"-hz", ENC_HZ, 1, false},
      {"-gb", ENC_GB, 1, false},   {"-b5", ENC_BIG5, 1, false}, {"-HZ", ENC_AUTO, 1, false},
      {"-H", ENC_AUTO, 1, false},  {"-x", ENC_AUTO, 1, false},  {"--", ENC_AUTO, 1, false},
      {"-hzz", ENC_AUTO, 1, false}, {"-vv", ENC_AUTO, 1, false},
  };
  for (const Case& c : cases) {
    RunOptions o = parse({c.arg});
    EXPECT_EQ(o.target, c.target) << c.arg;
    EXPECT_EQ(o.encoding_option_count, c.encoding_options) << c.arg;
    EXPECT_EQ(o.help, c.help) << c.arg;
    EXPECT_EQ(o.positional_count, 0) << c.arg;
  }
}

// "-" alone is standard input as the input, or a name as the output;
// "-c", "-lf", "-crlf", "-bom" and the source options are counted apart
// from the encoding options.
TEST(ParseCommandLine, DashAndPipeOptions) {
  RunOptions o = parse({"-c", "-", "-fb5", "-lf", "-bom", "-u8"});
  EXPECT_EQ(o.input_pattern, "-");
  EXPECT_EQ(o.positional_count, 1);
  EXPECT_TRUE(o.to_standard_output);
  EXPECT_EQ(o.source, ENC_BIG5);
  EXPECT_EQ(o.source_option_count, 1);
  EXPECT_EQ(o.line_ends, LineEnds::LF);
  EXPECT_TRUE(o.byte_order_mark);
  EXPECT_EQ(o.target, ENC_UTF8);
  EXPECT_EQ(o.encoding_option_count, 1);
  EXPECT_FALSE(o.unknown_option);
  // Contradicting options are not refused here: the later source replaces the earlier, and the
  // count of 2 is what gives the contradiction away.
  o = parse({"-fgb", "-fu8", "-crlf", "-lf", "a", "-"});
  EXPECT_EQ(o.source, ENC_UTF8);
  EXPECT_EQ(o.source_option_count, 2);
  EXPECT_EQ(o.line_end_option_count, 2);
  EXPECT_EQ(o.output_arg, "-");
  EXPECT_EQ(o.encoding_option_count, 0);
}

TEST(ParseCommandLine, SlashStartsAPathNotAnOption) {
  RunOptions o = parse({"/p", "/?"});
  EXPECT_FALSE(o.prompt);
  EXPECT_FALSE(o.help);
  EXPECT_EQ(o.positional_count, 2);
  EXPECT_EQ(o.input_pattern, "/p");
}

TEST(ParseCommandLine, LaterPositionalsOnlyCounted) {
  // The third name is stored nowhere and shows only in the count, which has to go on past 2 for
  // the caller to notice it.
  RunOptions o = parse({"a", "b", "c", "-gb", "-b5"});
  EXPECT_EQ(o.positional_count, 3);
  EXPECT_EQ(o.input_pattern, "a");
  EXPECT_EQ(o.output_arg, "b");
  EXPECT_EQ(o.encoding_option_count, 2);
  EXPECT_EQ(o.target, ENC_BIG5);  // the last one wins, though the run refuses both
}

// Everything up to and including the last slash, so that a file name can be appended directly;
// without a slash the prefix is empty. A backslash is an ordinary character in a name.
TEST(Paths, InputDirPrefix) {
  const std::pair<const char*, const char*> cases[] = {
      {"*.gb", ""},         {"dir/*.gb", "dir/"}, {"/a/b/c*.hz", "/a/b/"},
      {"/x.gb", "/"},       {"a/b/", "a/b/"},     {"a\\b.gb", ""},
  };
  for (auto [pattern, prefix] : cases) EXPECT_EQ(input_dir_prefix(pattern), prefix) << pattern;
}

TEST(Paths, SplitFileName) {
  struct Case {
    const char* name;
    const char* base;
    const char* extension;  // nullptr: none
  };
  // The split is at the last dot, unless that dot opens the name: ".gb" is all base, while "..b5"
  // splits into "." and "b5". A closing dot gives an empty extension, which is not the same as
  // none. Only ASCII letters are lowered: the bytes C4 E3 stay as they are, and Z becomes z.
  const Case cases[] = {
      {"Letter.GB", "Letter", "gb"},   {"a.b.Big5", "a.b", "big5"}, {"notes.", "notes", ""},
      {".gb", ".gb", nullptr},         {"README", "README", nullptr}, {"x", "x", nullptr},
      {".", ".", nullptr},             {"..b5", ".", "b5"},         {"A.\xC4\xE3Z", "A", "\xC4\xE3z"},
      {"MiXeD.Hz", "MiXeD", "hz"},
  };
  for (const Case& c : cases) {
    SplitName split = split_file_name(c.name);
    EXPECT_EQ(split.base_name, c.base) << c.name;
    // A std::string cannot be built from a null pointer, so names without an extension are checked
    // separately.
    if (c.extension)
      EXPECT_EQ(split.extension, std::string(c.extension)) << c.name;
    else
      EXPECT_FALSE(split.extension.has_value()) << c.name;
  }
}

TEST(Paths, EncodingByExtensionAndBack) {
  // Extensions come lower-cased from split_file_name; the table checks that
  // route too, so "GBK" and "HkScS" count as the names they spell.
  const std::pair<const char*, std::optional<EncodingType>> cases[] = {
      {"x.hz", ENC_HZ},         {"x.gb", ENC_GB},      {"x.gbk", ENC_GB},      {"x.GBK", ENC_GB},
      {"x.gb18030", ENC_GB},    {"x.GB18030", ENC_GB}, {"x.big5", ENC_BIG5},   {"x.b5", ENC_BIG5},
      {"x.hkscs", ENC_BIG5},    {"x.HkScS", ENC_BIG5}, {"x.utf8", ENC_UTF8},   {"x.U8", ENC_UTF8},
      {"x.", std::nullopt},     {"x.txt", std::nullopt}, {"x.gb2312", std::nullopt}, {"x.g", std::nullopt},
      {"x.big", std::nullopt},  {"x.gb1803", std::nullopt}, {"x.gbk2", std::nullopt}, {"x.hkscs2", std::nullopt},
      {"x.big5hkscs", std::nullopt}, {"x.cp950", std::nullopt}, {"gbk", std::nullopt},
  };
  for (const auto& [name, encoding] : cases)
    EXPECT_EQ(encoding_by_extension(split_file_name(name).extension), encoding) << name;
  EXPECT_FALSE(encoding_by_extension(std::nullopt).has_value());
  EXPECT_STREQ(extension_for(ENC_HZ), "hz");
  EXPECT_STREQ(extension_for(ENC_GB), "gb");
  // Of the extensions read as BIG5, outputs get the short one, so a file read as "big5" does not
  // lead back to the same spelling.
  EXPECT_STREQ(extension_for(ENC_BIG5), "b5");
  // The folder is put in front as it stands, so it has to bring its own closing slash, as
  // input_dir_prefix and resolve_output_arg provide.
  EXPECT_EQ(build_output_path("out/", "a.b", "gb"), "out/a.b.gb");
  EXPECT_EQ(build_output_path("", "README", "b5"), "README.b5");
}

TEST(Paths, ResolveOutputArg) {
  TempDir dir;
  write_file(dir.file("file"), "x");
  OutputPlace none = resolve_output_arg(std::nullopt);
  EXPECT_EQ(none.output_dir, "");
  EXPECT_FALSE(none.single_output);

  OutputPlace bare = resolve_output_arg(dir.path);
  EXPECT_EQ(bare.output_dir, dir.path + "/");
  EXPECT_FALSE(bare.single_output);
  // A slash already there is not doubled.
  OutputPlace slashed = resolve_output_arg(dir.path + "/");
  EXPECT_EQ(slashed.output_dir, dir.path + "/");

  // Whatever is not an existing folder and has no closing slash counts as one output file, even
  // below folders that do not exist; that fault surfaces only when the file is created.
  for (const std::string& path : {dir.file("file"), dir.file("missing"), dir.file("no/such/dir")}) {
    OutputPlace single = resolve_output_arg(path);
    EXPECT_TRUE(single.single_output) << path;
    EXPECT_EQ(single.output_dir, "") << path;
  }
}

// An argument that ends in a separator names a folder, made later when it
// is missing; a file there is no folder either, and fails when it is made.
TEST(Paths, SeparatorAtTheEndNamesAFolder) {
  TempDir dir;
  write_file(dir.file("file"), "x");
  for (const std::string& path : {dir.file("missing/"), dir.file("no/such/dir/"), dir.file("file/")}) {
    OutputPlace place = resolve_output_arg(path);
    EXPECT_FALSE(place.single_output) << path;
    EXPECT_TRUE(place.output_dir_missing) << path;
    EXPECT_EQ(place.output_dir, path);
  }
  // Existing folders are not reported as missing, with or without the closing slash.
  EXPECT_FALSE(resolve_output_arg(dir.path + "/").output_dir_missing);
  EXPECT_FALSE(resolve_output_arg(dir.path).output_dir_missing);
}

// "-r" and "-jN" beside the others; a bad N is a faulty command line.
TEST(ParseCommandLine, RecursionAndJobs) {
  RunOptions o = parse({"-j7", "in", "-r", "-u8", "out/"});
  EXPECT_TRUE(o.recursive);
  EXPECT_EQ(o.jobs, 7);
  EXPECT_EQ(o.encoding_option_count, 1);
  EXPECT_FALSE(o.unknown_option);
  EXPECT_EQ(o.positional_count, 2);
  EXPECT_FALSE(parse({"in"}).recursive);
  // Zero means that no number was asked for.
  EXPECT_EQ(parse({"in"}).jobs, 0);
  // N is plain decimal digits from 1 to 16. "-j016" gives 16, not the 14 of an octal reading. A
  // sign, a space or a trailing letter is refused, though strtol would accept "+2" and " 4". The
  // last value exceeds 64 bits and must not wrap into the range.
  const std::pair<const char*, int> cases[] = {
      {"-j1", 1},   {"-j16", 16}, {"-j016", 16}, {"-j0", 0},  {"-j", 0},  {"-jx", 0},
      {"-j17", 0},  {"-j-1", 0},  {"-j+2", 0},   {"-j4x", 0}, {"-j 4", 0}, {"-j99999999999999999999", 0},
  };
  for (auto [arg, jobs] : cases) {
    RunOptions j = parse({arg, "in"});
    EXPECT_EQ(j.jobs, jobs) << arg;
    // A bad N leaves jobs at 0, just as leaving the option out does, so only this flag tells the
    // two apart.
    EXPECT_EQ(j.unknown_option, jobs == 0) << arg;
  }
  EXPECT_TRUE(parse({"-R", "in"}).unknown_option);
  EXPECT_TRUE(parse({"-rr", "in"}).unknown_option);
}

}  // namespace
