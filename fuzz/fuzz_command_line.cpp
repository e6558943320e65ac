// The command line and the path and name rules. The fuzz bytes, cut at zero
// bytes, are the arguments after the program name. Checks:
//   - parse_command_line gives what the option rules give for the vector;
//   - for every argument taken as a name, split_file_name's base + "." +
//     extension is the name up to the case of the extension, which holds
//     no A-Z and no "."; without an extension the base is the whole name;
//   - encoding_by_extension agrees with the names hz, gb, gbk, gb18030,
//     big5, b5, hkscs, utf8, u8, and with extension_for;
//   - input_dir_prefix is empty or a prefix ending in "/" after which no
//     "/" is left;
//   - resolve_output_arg gives a directory ending in "/" or one output file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/paths.h"
#include "fuzz/fuzz_check.h"
#include "io/console.h"

// The usage text is never printed here: this stands in for the console, so
// that the target holds the parser and the path rules alone.
int print_stdout(const char*, ...) { return 0; }

namespace {

// Bounds the work of one run: arguments_from stops reading at the sixty-fourth argument, and the
// bytes after it go unused.
constexpr size_t MOST_ARGUMENTS = 64;

// Each zero byte ends an argument, so two in a row give an empty one, and no argument holds a zero
// byte that would cut its c_str() short in check_parse. The bytes "a", 0, "b" give "a" and "b".
std::vector<std::string> arguments_from(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments;
  std::string current;
  for (size_t i = 0; i < size && arguments.size() < MOST_ARGUMENTS; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  // The last argument needs no zero byte after it. An empty remainder is dropped, so "a" and a
  // zero give just "a", but an input of no bytes still gives one empty argument. The vector is
  // therefore never empty.
  if (arguments.size() < MOST_ARGUMENTS && (!current.empty() || size == 0)) arguments.push_back(current);
  return arguments;
}

// N of "-jN" as a number written in decimal digits, leading zeros allowed:
// 1 to 16, else 0.
int job_count(const std::string& digits) {
  // The empty string needs its own test, since find_first_not_of finds nothing wrong in it.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  // For zeros alone the search gives npos, which min turns into the length, so that substr returns
  // an empty string instead of throwing. "007" becomes "7", "00" becomes "".
  std::string significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  // The length is tested before std::stoi, so a long run of digits cannot overflow it and throw.
  if (significant.empty() || significant.size() > 2) return 0;
  int value = std::stoi(significant);
  return value <= 16 ? value : 0;
}

// Works out the expected options with a second, plain reading of the same arguments and compares
// them field by field. A new option has to be added here in the chain and in the list of known
// ones, or a correct parser fails the check.
void check_parse(const std::vector<std::string>& arguments) {
  // Holds pointers into the strings of arguments, which must stay unchanged until the parser's
  // result has been compared.
  std::vector<const char*> argv = {"hanswap"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // The closing null pointer is in the array but not in the count, as for main.
  RunOptions options = parse_command_line(static_cast<int>(argv.size() - 1), argv.data());

  // Starts from the defaults of RunOptions, so a field that no argument touches must come back
  // from the parser with its default.
  RunOptions want;
  for (const std::string& a : arguments) {
    // A lone "-" and an empty argument are positional, not options.
    if (!a.empty() && a[0] == '-' && a != "-") {
      if (a == "-h" || a == "-?" || a == "--help") want.help = true;
      else if (a == "--version") want.version = true;
      else if (a == "-lf" || a == "-crlf") {
        want.line_ends = a == "-lf" ? LineEnds::LF : LineEnds::CRLF;
        ++want.line_end_option_count;
      } else if (a == "-bom") want.byte_order_mark = true;
      else if (a == "-c") want.to_standard_output = true;
      else if (a == "-fgb" || a == "-fb5" || a == "-fhz" || a == "-fu8") {
        want.source = a == "-fgb" ? ENC_GB : a == "-fb5" ? ENC_BIG5 : a == "-fhz" ? ENC_HZ : ENC_UTF8;
        ++want.source_option_count;
      }
      else if (a == "-v") want.verbose = false;
      else if (a == "-p") want.prompt = true;
      else if (a == "-r") want.recursive = true;
      else if (a.rfind("-j", 0) == 0) {
        // A bad count leaves jobs at 0 and is counted like an unknown option. A later good one
        // replaces the number but not the count: "-j0 -j4" expects jobs 4, encoding_option_count 1
        // and unknown_option true.
        want.jobs = job_count(a.substr(2));
        if (want.jobs == 0) ++want.encoding_option_count;
      } else ++want.encoding_option_count;
      // The four target options have already been counted by the last branch of the chain; here
      // they only set the target, each replacing the one before.
      if (a == "-hz") want.target = ENC_HZ;
      if (a == "-gb") want.target = ENC_GB;
      if (a == "-b5") want.target = ENC_BIG5;
      if (a == "-u8") want.target = ENC_UTF8;
      bool known = a == "-h" || a == "-?" || a == "--help" || a == "--version" || a == "-lf" || a == "-crlf" ||
                   a == "-bom" || a == "-c" || a == "-fgb" || a == "-fb5" || a == "-fhz" || a == "-fu8" ||
                   a == "-v" || a == "-p" || a == "-r" || a == "-hz" || a == "-gb" ||
                   a == "-b5" || a == "-u8" || (a.rfind("-j", 0) == 0 && job_count(a.substr(2)) > 0);
      if (!known) want.unknown_option = true;
      continue;
    }
    // A third and later positional argument only raises the count; the first two keep their
    // places.
    ++want.positional_count;
    if (want.positional_count == 1) want.input_pattern = a;
    if (want.positional_count == 2) want.output_arg = a;
  }
  fuzz_check_number(options.target, want.target, "the last encoding option names the target");
  fuzz_check_number(options.verbose, want.verbose, "-v alone turns the progress off");
  fuzz_check_number(options.prompt, want.prompt, "-p alone turns the prompt on");
  fuzz_check_number(options.help, want.help, "-h, -? or --help alone asks for help");
  fuzz_check_number(options.version, want.version, "--version alone asks for the version");
  fuzz_check_number(static_cast<int>(options.line_ends), static_cast<int>(want.line_ends),
                    "the last of -lf and -crlf names the line ends");
  fuzz_check_number(options.line_end_option_count, want.line_end_option_count, "line-end options are counted");
  fuzz_check_number(options.byte_order_mark, want.byte_order_mark, "-bom alone asks for the mark");
  fuzz_check_number(options.to_standard_output, want.to_standard_output, "-c alone writes to standard output");
  fuzz_check_number(options.source, want.source, "the last source option names every input's encoding");
  fuzz_check_number(options.source_option_count, want.source_option_count, "source options are counted");
  fuzz_check_number(options.recursive, want.recursive, "-r alone asks for the folders below");
  fuzz_check_number(options.jobs, want.jobs, "the last -jN gives the number of files at once, 0 when bad");
  fuzz_check_number(options.encoding_option_count, want.encoding_option_count,
                    "encoding and unknown options are counted");
  fuzz_check_number(options.positional_count, want.positional_count, "non-options are counted");
  fuzz_check(options.unknown_option == want.unknown_option, "an argument starting with - that is no option is marked");
  fuzz_check(options.input_pattern == want.input_pattern, "the first non-option, or \"-\", is the input pattern");
  fuzz_check(options.output_arg == want.output_arg, "the second non-option is the output");
}

// Changes A-Z only, whatever the locale, so bytes from 0x80 up, as in GBK or UTF-8 names, stay as
// they are.
std::string lower_case(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void check_name_rules(const std::string& name) {
  SplitName split = split_file_name(name);
  if (split.extension) {
    const std::string& extension = *split.extension;
    fuzz_check(!split.base_name.empty(), "an extension never starts at the first character");
    fuzz_check(extension.find('.') == std::string::npos, "the extension follows the last dot");
    for (char c : extension) fuzz_check(c < 'A' || c > 'Z', "the extension holds no A-Z");
    std::string rebuilt = split.base_name + "." + extension;
    // The size test comes first: it ensures that base_name is shorter than name, so substr cannot
    // throw. For "A.TXT" the parts are "A" and "txt", and ".TXT" in lower case must equal ".txt".
    fuzz_check(rebuilt.size() == name.size() && name.compare(0, split.base_name.size(), split.base_name) == 0 &&
                   lower_case(name.substr(split.base_name.size())) == "." + extension,
               "base + \".\" + extension is the name, up to the case of the extension", rebuilt, name);
    fuzz_check(build_output_path("", split.base_name, extension) == rebuilt,
               "an output path joins base, dot and extension");
  } else {
    fuzz_check(split.base_name == name, "without an extension the base is the whole name", split.base_name,
               name);
    // A dot at the start does not count, so ".profile" has no extension, while "a." must give an
    // empty one rather than none. A slash is no boundary here: "a.b/c" splits into "a" and "b/c".
    fuzz_check(name.size() < 2 || name.find('.', 1) == std::string::npos,
               "a name without an extension has no dot after its first character");
  }

  // A missing extension equals none of the names below, so want stays empty and
  // encoding_by_extension must give no encoding either.
  std::optional<EncodingType> encoding = encoding_by_extension(split.extension);
  std::optional<EncodingType> want;
  if (split.extension == "hz") want = ENC_HZ;
  if (split.extension == "gb" || split.extension == "gbk" || split.extension == "gb18030") want = ENC_GB;
  if (split.extension == "big5" || split.extension == "b5" || split.extension == "hkscs") want = ENC_BIG5;
  if (split.extension == "utf8" || split.extension == "u8") want = ENC_UTF8;
  fuzz_check(encoding == want, "the extensions hz, gb, gbk, gb18030, big5, b5, hkscs, utf8 and u8 alone name an encoding");

  // The three checks together leave one right answer, the name through its last separator: "a/b/c"
  // must give "a/b/", and "c" an empty prefix.
  std::string prefix = input_dir_prefix(name);
  fuzz_check(name.compare(0, prefix.size(), prefix) == 0, "the directory prefix is a prefix", prefix, name);
  fuzz_check(prefix.empty() || prefix.back() == PATH_SEPARATOR, "the directory prefix ends in the separator");
  fuzz_check(name.find(PATH_SEPARATOR, prefix.size()) == std::string::npos,
             "no separator follows the directory prefix");
}

// Takes single_output as resolve_output_arg reports it and checks that output_dir fits it. For an
// empty argument reported as a directory, output_dir must still be non-empty and end in the
// separator.
void check_output_place(const std::string& argument) {
  OutputPlace place = resolve_output_arg(argument);
  if (place.single_output)
    fuzz_check(place.output_dir.empty(), "one output file has no output directory");
  else
    fuzz_check(!place.output_dir.empty() && place.output_dir.back() == PATH_SEPARATOR &&
                   place.output_dir.compare(0, argument.size(), argument) == 0,
               "an output directory is the argument ending in the separator", place.output_dir, argument);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libFuzzer calls this function many times in one process; the checks that do not depend on the
  // input run in the first call only.
  static bool checked_once = false;
  if (!checked_once) {
    checked_once = true;
    for (EncodingType target : {ENC_HZ, ENC_GB, ENC_BIG5, ENC_UTF8})
      fuzz_check(encoding_by_extension(std::string(extension_for(target))) == target,
                 "each output extension names its own encoding");
    // No argument at all is a case apart from an empty one, which check_output_place covers.
    fuzz_check(resolve_output_arg(std::nullopt).output_dir.empty() && !resolve_output_arg(std::nullopt).single_output,
               "no output argument: no directory and no output file");
  }
  std::vector<std::string> arguments = arguments_from(data, size);
  check_parse(arguments);
  // Every argument, options included, is also tried as a file name and as an output place, so
  // these rules meet names that start with "-" too.
  for (const std::string& argument : arguments) {
    check_name_rules(argument);
    check_output_place(argument);
  }
  return 0;
}
