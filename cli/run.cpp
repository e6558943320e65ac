#include "cli/run.h"

#include <optional>

#include "cli/options.h"
#include "cli/paths.h"
#include "engine/code_tables.h"
#include "engine/convert.h"
#include "engine/detect.h"
#include "io/console.h"
#include "io/platform.h"
#include "io/text_file.h"

namespace {

// Matches with any of these attributes are passed over without a message.
constexpr uint32_t SKIPPED_ATTRIBUTES = FILE_ATTR_DIRECTORY | FILE_ATTR_SYSTEM | FILE_ATTR_DEVICE |
                                        FILE_ATTR_TEMPORARY | FILE_ATTR_COMPRESSED |
                                        FILE_ATTR_OFFLINE;

struct RunState {
  std::string input_dir;
  std::string output_dir;
  bool single_output = false;
  TextFile* in_file = nullptr;
  TextFile* out_file = nullptr;
  std::string out_path;
};

enum StepResult { NEXT_MATCH, END_RUN, FAIL_RUN };

// Closes the output; a failed write-out is reported (unless the run has
// failed on this output already) and fails the run.
bool close_output(RunState& state, bool report = true) {
  if (!state.out_file) return true;
  int result = close_text_file(state.out_file);
  state.out_file = nullptr;
  if (result != 0) {
    if (!report) return false;
    print_stderr("Failed to write %s\n", state.out_path.c_str());
    return false;
  }
  return true;
}

void close_input(RunState& state) {
  if (!state.in_file) return;
  close_text_file(state.in_file);
  state.in_file = nullptr;
}

EncodingType pick_target(const RunOptions& options, EncodingType source) {
  if (options.target != ENC_AUTO) return options.target;
  // Without an option GB and HZ go to BIG5 (so that the content agrees with
  // the "b5" name), BIG5 goes to GB.
  return source == ENC_BIG5 ? ENC_GB : ENC_BIG5;
}

enum OutputResult { OUTPUT_READY, OUTPUT_IS_INPUT, OUTPUT_FAILED };

// Opens (or reuses) the output of a match. An output that is the same file
// as the input is never created: writing it would destroy the input.
OutputResult open_output(const RunOptions& options, RunState& state,
                                      const SplitName& name, EncodingType target) {
  if (state.single_output) {
    const std::string& path = *options.output_arg;
    bool same = state.out_file ? text_files_are_same(state.in_file, state.out_file)
                               : text_file_is_path(state.in_file, path.c_str());
    if (same) return OUTPUT_IS_INPUT;
    if (state.out_file) return OUTPUT_READY;
    state.out_file = create_text_output(path.c_str());
    state.out_path = path;
  } else {
    std::string path = build_output_path(state.output_dir, name.base_name, extension_for(target));
    if (text_file_is_path(state.in_file, path.c_str())) return OUTPUT_IS_INPUT;
    state.out_file = create_text_output(path.c_str());
    state.out_path = path;
  }
  if (!state.out_file) {
    print_stderr("Failed to create %s\n", state.out_path.c_str());
    return OUTPUT_FAILED;
  }
  return OUTPUT_READY;
}

StepResult handle_match(const RunOptions& options, RunState& state, const FileMatch& match) {
  if (match.attributes & SKIPPED_ATTRIBUTES) return NEXT_MATCH;

  close_input(state);
  if (!state.single_output && !close_output(state)) return FAIL_RUN;

  std::string input_path = state.input_dir + match.name;
  if (options.prompt) {
    ConfirmAnswer answer = confirm_match(input_path);
    if (answer == CONFIRM_NO) return NEXT_MATCH;
    if (answer == CONFIRM_END) return END_RUN;
  }

  state.in_file = open_text_input(input_path.c_str());
  if (!state.in_file) {
    print_stderr("Cannot open %s\n", input_path.c_str());
    return END_RUN;
  }

  SplitName name = split_file_name(match.name);
  EncodingType source;
  if (std::optional<EncodingType> by_extension = encoding_by_extension(name.extension)) {
    source = *by_extension;
  } else {
    source = detect_encoding(state.in_file);
    // A failed rewind would make the converter start mid-file: treat it like
    // a failed read.
    if (text_file_failed(state.in_file) || rewind_text_file(state.in_file) != 0) {
      print_stderr("Failed to read %s\n", input_path.c_str());
      return FAIL_RUN;
    }
  }

  if (source == options.target || source == ENC_PLAIN) {
    if (options.verbose)
      print_stdout("Same type or non-encoded input, skipping %s\n", match.name.c_str());
    return NEXT_MATCH;
  }

  EncodingType target = pick_target(options, source);
  CodeMapper mapper = choose_mapper(source, target);

  switch (open_output(options, state, name, target)) {
    case OUTPUT_READY: break;
    case OUTPUT_IS_INPUT:
      print_stderr("Cannot convert %s into itself\n", input_path.c_str());
      return NEXT_MATCH;
    case OUTPUT_FAILED: return END_RUN;  // reported, but not a failed run
  }

  bool show_progress = !options.prompt && options.verbose;
  if (show_progress)
    print_stdout("Converting %s to %s...", input_path.c_str(), state.out_path.c_str());
  convert_stream(state.in_file, source, state.out_file, target, mapper);
  if (show_progress) print_stdout("\n");

  if (text_file_failed(state.in_file)) {
    print_stderr("Failed to read %s\n", input_path.c_str());
    return FAIL_RUN;
  }
  if (text_file_failed(state.out_file)) {
    print_stderr("Failed to write %s\n", state.out_path.c_str());
    return FAIL_RUN;
  }
  return NEXT_MATCH;
}

}  // namespace

CodeMapper choose_mapper(EncodingType source, EncodingType target) {
  if (source == ENC_BIG5) return big5_to_gb;
  if (target == ENC_BIG5) return gb_to_big5;
  return nullptr;
}

ConfirmAnswer confirm_match(const std::string& input_path) {
  print_stdout("Converting %s inpath? (Y/N)", input_path.c_str());
  for (;;) {
    int code = read_key();
    if (code == 'Y' || code == 'y') {
      print_stdout("\n");
      return CONFIRM_YES;
    }
    if (code == 'N' || code == 'n') {
      print_stdout("\n");
      return CONFIRM_NO;
    }
    // Enter, Esc, Ctrl+C, the prefix 0 of a key without a character, and -1
    // when no key can be read all end the run.
    if (code < 32) return CONFIRM_END;
  }
}

int run_program(int argc, const char* const* argv) {
  if (argc <= 1) {
    print_stdout("missing arguments\n");
    print_usage(false);
    return -1;
  }
  RunOptions options = parse_command_line(argc, argv);
  if (options.help) {
    print_usage(true);
    return 0;
  }
  if (options.encoding_option_count > 1) {
    print_stdout("check '-hz|-gb|-b5' options\n");
    print_usage(false);
    return -1;
  }
  if (options.positional_count != 1 && options.positional_count != 2) {
    print_stdout("check 'infiles [outfile]' arguments\n");
    print_usage(false);
    return -1;
  }

  RunState state;
  state.input_dir = input_dir_prefix(*options.input_pattern);
  OutputPlace place = resolve_output_arg(options.output_arg);
  state.output_dir = place.output_dir;
  state.single_output = place.single_output;

  FileMatch match;
  FileSearch* search = find_first_file(options.input_pattern->c_str(), &match);
  if (!search) {
    print_stderr("check '%s' again\n", options.input_pattern->c_str());
    return -1;
  }

  StepResult result = NEXT_MATCH;
  do {
    result = handle_match(options, state, match);
  } while (result == NEXT_MATCH && find_next_file(search, &match));

  find_close(search);
  close_input(state);
  if (!close_output(state, result != FAIL_RUN)) result = FAIL_RUN;
  return result == FAIL_RUN ? -1 : 0;
}
