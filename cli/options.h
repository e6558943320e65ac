// The command line: options, the usage text.
#pragma once

#include <optional>
#include <string>

#include "engine/encoding.h"

// The most files "-jN" converts at once.
constexpr int MOST_JOBS = 16;

// The line ends written into the outputs: "-lf", "-crlf", or each
// encoding's own (see writes_crlf).
enum class LineEnds { BY_ENCODING, LF, CRLF };

struct RunOptions {
  EncodingType target = ENC_AUTO;
  bool verbose = true;
  bool prompt = false;
  bool help = false;     // "-h", "-?", "--help"
  bool version = false;  // "--version"
  LineEnds line_ends = LineEnds::BY_ENCODING;
  int line_end_option_count = 0;
  bool byte_order_mark = false;  // "-bom": UTF-8 outputs start with EF BB BF
  bool to_standard_output = false;  // "-c": every output goes to standard output
  EncodingType source = ENC_AUTO;   // "-fgb", "-fb5", "-fhz", "-fu8": every input's encoding
  int source_option_count = 0;
  bool recursive = false;  // "-r": the folders below the input's too
  int jobs = 0;            // "-jN": files converted at once; 0 when not given
  std::optional<std::string> input_pattern;  // "-": standard input
  std::optional<std::string> output_arg;
  int encoding_option_count = 0;  // encoding options and unrecognised ones
  bool unknown_option = false;    // an argument starting with "-" that is no option
  int positional_count = 0;
};

// Reads every argument after the program name (argv[0]).
RunOptions parse_command_line(int argc, const char* const* argv);

// The usage text on standard output; the description line only when asked.
void print_usage(bool with_description);

// "hanswap VERSION" on standard output.
void print_version();

// True when an output in this encoding gets CR LF line ends: "-crlf", or
// without "-lf" HZ, GB and BIG5, and UTF-8 where the platform's line end is
// CR LF (Windows).
bool writes_crlf(const RunOptions& options, EncodingType output_encoding);
