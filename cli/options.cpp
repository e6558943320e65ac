/*
 * Turns the command line into a RunOptions and holds the usage and version texts and the choice of
 * line end. The parser makes one pass over the arguments, sorts each into option or name, and
 * neither prints nor stops at a faulty one: faults and repeats are left in the result as flags and
 * counts for the caller to judge. Later options overwrite earlier ones, so the counts alone show
 * that two were given. The line-end choice is worked out from the finished options and the
 * encoding of an output, as the target may not be known while parsing.
 */
#include "cli/options.h"

#include <cstring>
#include <optional>
#include <string>

#include "io/console.h"

namespace {

// UTF-8 text takes the platform's own line end; HZ, GB and BIG5 keep CR LF.
#ifdef _WIN32
constexpr bool UTF8_LINE_END_IS_CRLF = true;
#else
constexpr bool UTF8_LINE_END_IS_CRLF = false;
#endif

// N of "-jN": decimal digits only, 1 to MOST_JOBS; 0 for anything else.
int jobs_of(const char* digits) {
  // "12" goes 0, 1, 12. Leading zeros pass, so "04" is 4, while "0" ends as 0 and is refused like
  // a malformed number.
  int jobs = 0;
  if (*digits == '\0') return 0;
  for (const char* c = digits; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    jobs = jobs * 10 + (*c - '0');
    // Tested after each digit, not at the end, so that a long run of digits is refused before the
    // int can overflow.
    if (jobs > MOST_JOBS) return 0;
  }
  return jobs;
}

// The encoding that "-fgb", "-fb5", "-fhz" or "-fu8" names.
std::optional<EncodingType> source_option(const char* arg) {
  if (std::strcmp(arg, "-fgb") == 0) return ENC_GB;
  if (std::strcmp(arg, "-fb5") == 0) return ENC_BIG5;
  if (std::strcmp(arg, "-fhz") == 0) return ENC_HZ;
  if (std::strcmp(arg, "-fu8") == 0) return ENC_UTF8;
  // Only whole matches count: "-fgbx" comes out empty here and ends up as an unknown option in the
  // parser.
  return std::nullopt;
}

}  // namespace

RunOptions parse_command_line(int argc, const char* const* argv) {
  RunOptions options;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // "-" alone is no option but a name: standard input as the input.
    bool bare_dash = std::strcmp(arg, "-") == 0;
#ifdef _WIN32
    // A leading "/" counts as "-": "/p" is "-p", "/?" is "-?".
    std::string dash_form;
    // The rewritten copy lasts for this one argument only. That is enough, as it begins with "-"
    // and bare_dash was taken from the original, so it is handled as an option and its pointer is
    // never kept as a name. A lone "/" thus becomes an unknown option, not standard input.
    if (arg[0] == '/') {
      dash_form = arg;
      dash_form[0] = '-';
      arg = dash_form.c_str();
    }
#endif
    // Only a leading "-" marks an option on POSIX, whose paths begin with "/".
    if (arg[0] == '-' && !bare_dash) {
      if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-?") == 0 || std::strcmp(arg, "--help") == 0) {
        options.help = true;
      } else if (std::strcmp(arg, "--version") == 0) {
        options.version = true;
      } else if (std::strcmp(arg, "-lf") == 0) {
        options.line_ends = LineEnds::LF;
        // "-lf -crlf" leaves CRLF in force and adds 2 here; the count is the only trace of the
        // first.
        ++options.line_end_option_count;
      } else if (std::strcmp(arg, "-crlf") == 0) {
        options.line_ends = LineEnds::CRLF;
        ++options.line_end_option_count;
      } else if (std::strcmp(arg, "-bom") == 0) {
        options.byte_order_mark = true;
      } else if (std::strcmp(arg, "-c") == 0) {
        options.to_standard_output = true;
      } else if (std::optional<EncodingType> source = source_option(arg)) {
        options.source = *source;
        ++options.source_option_count;
      } else if (std::strcmp(arg, "-v") == 0) {
        // Works the other way round from its usual sense: it silences the messages, and no option
        // here turns them on again.
        options.verbose = false;
      } else if (std::strcmp(arg, "-p") == 0) {
        options.prompt = true;
      } else if (std::strcmp(arg, "-r") == 0) {
        options.recursive = true;
      } else if (std::strncmp(arg, "-j", 2) == 0) {
        // A bad N is a faulty command line, as a mistyped option is.
        options.jobs = jobs_of(arg + 2);
        // A later good "-jN" replaces the 0 but does not clear the flag, so "-j0 -j4" still counts
        // as faulty.
        if (options.jobs == 0) {
          ++options.encoding_option_count;
          options.unknown_option = true;
        }
      } else if (std::strcmp(arg, "-hz") == 0) {
        options.target = ENC_HZ;
        ++options.encoding_option_count;
      } else if (std::strcmp(arg, "-gb") == 0) {
        options.target = ENC_GB;
        ++options.encoding_option_count;
      } else if (std::strcmp(arg, "-b5") == 0) {
        options.target = ENC_BIG5;
        ++options.encoding_option_count;
      } else if (std::strcmp(arg, "-u8") == 0) {
        options.target = ENC_UTF8;
        ++options.encoding_option_count;
      } else {
        // A mistyped option ("--hz", "-HZ") is a faulty command line, not a
        // request to drop silently.
        ++options.encoding_option_count;
        // Tells a mistyped option from a repeated one: "-gb -b5" and "-gb --hz" both add 2 to the
        // count, but only the second sets this.
        options.unknown_option = true;
      }
      continue;
    }
    // Names may stand before, between or after options. A third or later one is counted but not
    // stored, so the count is what reveals it.
    ++options.positional_count;
    if (options.positional_count == 1)
      options.input_pattern = arg;
    else if (options.positional_count == 2)
      options.output_arg = arg;
  }
  return options;
}

// The texts go to print_stdout as its format string, so a literal percent sign added to them would
// have to be doubled.
void print_usage(bool with_description) {
  if (with_description)
    print_stdout("Program converts HZ, GB, BIG5 and UTF-8 encoded files to the specified encoding format\n");
  print_stdout(
      "usage:\t hanswap [-h] [-v] [-p] [-r] [-jN] [-c] [-lf|-crlf] [-bom] [-fgb|-fb5|-fhz|-fu8] "
      "[-hz|-gb|-b5|-u8] input [output]\n");
  print_stdout("  -h\t\toptional, show this message\n");
  print_stdout("  -v\t\toptional, turn off the progress messages\n");
  print_stdout("  -p\t\toptional, prompt for comfirmation\n");
  print_stdout(
      "  -r\t\toptional, also convert the matching files of every folder\n"
      "\t\tbelow the input's\n");
  print_stdout(
      "  -jN\t\toptional, convert N files at once (without it, as many as\n"
      "\t\tthere are processors)\n");
  print_stdout(
      "  -c\t\toptional, write every output to standard output, one after\n"
      "\t\tthe other, converting or copying every match\n");
  print_stdout(
      "  -lf|-crlf\toptional, write LF or CR LF line ends; without either,\n"
      "\t\tUTF-8 outputs take the system's own and the others CR LF\n");
  print_stdout(
      "  -bom\t\toptional, start every UTF-8 output with a byte order mark\n");
  print_stdout(
      "  -fgb|-fb5|-fhz|-fu8\n"
      "\t\toptional, read every input as GB, BIG5, HZ or UTF-8, whatever\n"
      "\t\tits name or content\n");
  print_stdout(
      "  -hz|-gb|-b5\toptional, specify encoding type to be converted to. If this\n"
      "\t\targument is not specified, either gb or b5 is picked\n"
      "\t\tdepending on the input file type\n");
  print_stdout(
      "  -u8\t\toptional, convert to UTF-8; a UTF-8 input is converted\n"
      "\t\tonly when -hz, -gb or -b5 is given\n");
  print_stdout(
      "  input\t\tspecify input which may contain wildcards * and ? in the file\n"
      "\t\tnames, not in the PATH; - reads standard input\n");
  print_stdout(
      "  output\toptional, if the input contains wildcard, then outfile can\n"
      "\t\tonly specify a PATH if presents\n");
}

void print_version() { print_stdout("hanswap %s\n", HANSWAP_VERSION); }

bool writes_crlf(const RunOptions& options, EncodingType output_encoding) {
  // An explicit choice outranks the encoding: with "-lf" even a GB output gets LF.
  if (options.line_ends != LineEnds::BY_ENCODING) return options.line_ends == LineEnds::CRLF;
  return output_encoding != ENC_UTF8 || UTF8_LINE_END_IS_CRLF;
}
