// The command line: options, the usage text.
#pragma once

#include <optional>
#include <string>

#include "engine/encoding.h"

// The most files "-jN" converts at once.
constexpr int MOST_JOBS = 16;

struct RunOptions {
  EncodingType target = ENC_AUTO;
  bool verbose = true;
  bool prompt = false;
  bool help = false;
  bool recursive = false;  // "-r": the folders below the input's too
  int jobs = 0;            // "-jN": files converted at once; 0 when not given
  std::optional<std::string> input_pattern;
  std::optional<std::string> output_arg;
  int encoding_option_count = 0;  // encoding options and unrecognised ones
  bool unknown_option = false;    // an argument starting with "-" that is no option
  int positional_count = 0;
};

// Reads every argument after the program name (argv[0]).
RunOptions parse_command_line(int argc, const char* const* argv);

// The usage text on standard output; the description line only when asked.
void print_usage(bool with_description);
