#include "cli/run.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/paths.h"
#include "cli/run_outputs.h"
#include "cli/transcode.h"
#include "engine/code_tables.h"
#include "io/console.h"
#include "io/platform.h"
#include "io/text_file.h"

namespace {

// The search's matches, listed when the run starts, by name and by file
// identity: no output may replace one of them, whatever became of it. The
// matches stay where the search put them, with their identities; two lists
// of their places, one sorted by name and one by identity, serve the
// lookups without copies, as a run may have many thousands of matches.
struct RunInputs {
  const std::vector<FileMatch>* matches = nullptr;
  std::vector<uint32_t> by_name;
  std::vector<uint32_t> by_identity;  // those whose identity is known
};

struct RunState {
  std::string input_dir;
  std::string output_dir;
  bool output_dir_missing = false;  // made before the first output
  bool single_output = false;
  RunInputs inputs;
  RunOutputs outputs;
  // The single output, open from the first converted match to the end of
  // the run; put in place only when no failure ended the run.
  TextFile* single_out = nullptr;
  bool ended_by_failure = false;  // the run stopped at a failure: status -1
  bool refused_a_match = false;   // the run went on: status -1 at its end
};

// What the run does after a match.
enum class AfterMatch { NEXT_MATCH, END_RUN, END_RUN_FAILED };

bool identity_before(const FileIdentity& a, const FileIdentity& b) {
  return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
}

RunInputs list_run_inputs(const std::string& input_dir, std::vector<FileMatch>& matches) {
  RunInputs inputs;
  inputs.matches = &matches;
  for (uint32_t i = 0; i < matches.size(); ++i) {
    FileMatch& match = matches[i];
    if (!match.identity.known) match.identity = platform_path_identity((input_dir + match.name).c_str());
    inputs.by_name.push_back(i);
    if (match.identity.known) inputs.by_identity.push_back(i);
  }
  std::sort(inputs.by_name.begin(), inputs.by_name.end(),
            [&](uint32_t a, uint32_t b) { return matches[a].name < matches[b].name; });
  std::sort(inputs.by_identity.begin(), inputs.by_identity.end(), [&](uint32_t a, uint32_t b) {
    return identity_before(matches[a].identity, matches[b].identity);
  });
  return inputs;
}

// True when the path, or the file it names, is one of the matches (whose
// paths are input_dir and their names).
bool is_input_of_run(const RunInputs& inputs, const std::string& input_dir, const std::string& path,
                     const FileIdentity& identity) {
  const std::vector<FileMatch>& matches = *inputs.matches;
  if (path.compare(0, input_dir.size(), input_dir) == 0) {
    std::string_view name = std::string_view(path).substr(input_dir.size());
    auto found = std::lower_bound(inputs.by_name.begin(), inputs.by_name.end(), name,
                                  [&](uint32_t i, std::string_view n) { return matches[i].name < n; });
    if (found != inputs.by_name.end() && matches[*found].name == name) return true;
  }
  if (!identity.known) return false;
  auto found = std::lower_bound(inputs.by_identity.begin(), inputs.by_identity.end(), identity,
                                [&](uint32_t i, const FileIdentity& id) {
                                  return identity_before(matches[i].identity, id);
                                });
  return found != inputs.by_identity.end() && same_file_identity(matches[*found].identity, identity);
}

// True when the path's extension names an encoding other than the target
// (an unquoted wildcard that made a second input the output, say).
bool names_other_encoding(const std::string& path, EncodingType target) {
  std::string name = path.substr(input_dir_prefix(path).size());
  std::optional<EncodingType> named = encoding_by_extension(split_file_name(name).extension);
  return named && *named != target;
}

// Where the shell expands wildcards, an unquoted "hanswap *" over two files
// arrives as "hanswap letter.gb memo". An existing file as the output of an
// input without wildcards is taken for such a second match, never replaced;
// the file that standard output writes to was named on purpose.
bool output_is_expanded_match(const RunOptions& options) {
  if (!SHELL_EXPANDS_WILDCARDS || !options.output_arg || holds_wildcard(*options.input_pattern)) return false;
  const char* output = options.output_arg->c_str();
  return path_is_regular_file(output) && !path_is_standard_output(output);
}

// big5_to_gb for a BIG5 source (also bound for HZ, whose text is GB2312),
// gb_to_big5 for a source bound for BIG5, none otherwise; as the flat tables
// the converter reads.
const CodePairs* choose_mapping(EncodingType source, EncodingType target) {
  if (source == ENC_BIG5) return &BIG5_TO_GB_PAIRS;
  if (target == ENC_BIG5) return &GB_TO_BIG5_PAIRS;
  return nullptr;
}

EncodingType pick_target(const RunOptions& options, EncodingType source) {
  if (options.target != ENC_AUTO) return options.target;
  // Without an option GB and HZ go to BIG5 (so that the content agrees with
  // the "b5" name), BIG5 goes to GB.
  return source == ENC_BIG5 ? ENC_GB : ENC_BIG5;
}

// The source encoding: the extension's, else the content's (after which
// the input is read again from its start). Nothing when the read failed.
std::optional<EncodingType> settle_source(TextFile* input, const SplitName& name) {
  if (std::optional<EncodingType> by_extension = encoding_by_extension(name.extension)) return by_extension;
  EncodingType detected = detect_text_file(input);
  // A failed rewind would make the converter start mid-file: a failed read.
  if (text_file_failed(input) || !rewind_text_input(input)) return std::nullopt;
  return detected;
}

// The checks that keep every file the user had, in this order: an output is
// never the input itself, never another input of the run, never an output
// this run has already written, and a single output never names another
// encoding. False, with the refusal on standard error, when one fails.
bool output_allowed(const RunState& state, TextFile* input, const std::string& input_path,
                    const std::string& output_path, EncodingType target) {
  FileIdentity input_identity = text_file_identity(input);
  FileStamp output_stamp = path_file_stamp(output_path.c_str());
  const FileIdentity& output_identity = output_stamp.identity;
  if (same_file_identity(input_identity, output_identity) ||
      (state.single_out && same_file_identity(input_identity, text_file_identity(state.single_out)))) {
    print_stderr("Cannot convert %s into itself\n", input_path.c_str());
    return false;
  }
  if (is_input_of_run(state.inputs, state.input_dir, output_path, output_identity)) {
    print_stderr("Cannot convert %s into %s, an input of this run\n", input_path.c_str(),
                 output_path.c_str());
    return false;
  }
  if (!state.single_output && is_run_output(state.outputs, output_stamp)) {
    print_stderr("Cannot convert %s into %s, an output of this run\n", input_path.c_str(),
                 output_path.c_str());
    return false;
  }
  if (state.single_output && names_other_encoding(output_path, target)) {
    print_stderr("Cannot convert %s into %s, which names another encoding\n", input_path.c_str(),
                 output_path.c_str());
    return false;
  }
  return true;
}

// Creates the output of a match (or gives the single output, created at the
// first conversion), and a missing output directory before the first one.
// nullptr, with "Failed to create", when it cannot be made. An output that
// is the file standard output writes to takes every message of standard
// output from then on away, so that none lands in it.
TextFile* output_for(RunState& state, const RunOptions& options, const std::string& path) {
  if (state.single_out) return state.single_out;
  if (state.output_dir_missing) {
    if (!make_directories(state.output_dir.c_str())) {
      print_stderr("Failed to create %s\n", options.output_arg->c_str());
      return nullptr;
    }
    state.output_dir_missing = false;
  }
  TextFile* output = create_text_output(path.c_str());
  if (!output) {
    print_stderr("Failed to create %s\n", path.c_str());
    return nullptr;
  }
  if (text_file_is_standard_output(output)) stop_standard_output();
  if (state.single_output) state.single_out = output;
  return output;
}

// Converts an open input into its output; the output of a match of its own
// is put in place at the end of it, or dropped after a failure.
AfterMatch convert_input(const RunOptions& options, RunState& state, const FileMatch& match,
                         const std::string& input_path, TextFile* input) {
  SplitName name = split_file_name(match.name);
  std::optional<EncodingType> source = settle_source(input, name);
  if (!source) {
    print_stderr("Failed to read %s\n", input_path.c_str());
    return AfterMatch::END_RUN_FAILED;
  }
  // A UTF-8 source has no default target: only an option names one.
  bool no_target = *source == ENC_UTF8 && options.target == ENC_AUTO;
  if (*source == options.target || *source == ENC_PLAIN || no_target) {
    if (options.verbose) print_stdout("Same type or non-encoded input, skipping %s\n", match.name.c_str());
    return AfterMatch::NEXT_MATCH;
  }

  EncodingType target = pick_target(options, *source);
  std::string output_path = state.single_output
                                ? *options.output_arg
                                : build_output_path(state.output_dir, name.base_name, extension_for(target));
  if (!output_allowed(state, input, input_path, output_path, target)) {
    state.refused_a_match = true;
    return AfterMatch::NEXT_MATCH;
  }
  TextFile* output = output_for(state, options, output_path);
  if (!output) return AfterMatch::END_RUN_FAILED;

  bool show_progress = !options.prompt && options.verbose;
  if (show_progress) print_stdout("Converting %s to %s...", input_path.c_str(), output_path.c_str());
  bool converted = convert_text_file(input, *source, output, target, choose_mapping(*source, target));
  if (show_progress) print_stdout("\n");

  bool read_failed = text_file_failed(input);
  if (read_failed || text_file_failed(output) || !converted) {
    if (read_failed)
      print_stderr("Failed to read %s\n", input_path.c_str());
    else
      print_stderr("Failed to write %s\n", output_path.c_str());
    if (!state.single_output) discard_text_output(output);
    return AfterMatch::END_RUN_FAILED;
  }
  if (state.single_output) return AfterMatch::NEXT_MATCH;
  FileIdentity written = text_file_identity(output);
  if (!close_text_file(output)) {
    print_stderr("Failed to write %s\n", output_path.c_str());
    return AfterMatch::END_RUN_FAILED;
  }
  // Kept as the path shows it now that it is in place, unless another
  // process has already put a file of its own there.
  FileStamp in_place = path_file_stamp(output_path.c_str());
  if (same_file_identity(in_place.identity, written)) record_run_output(state.outputs, output_path, in_place);
  return AfterMatch::NEXT_MATCH;
}

// One match, from the attribute filter to its output in place.
AfterMatch handle_match(const RunOptions& options, RunState& state, const FileMatch& match) {
  if (match.passed_over) return AfterMatch::NEXT_MATCH;
  std::string input_path = state.input_dir + match.name;
  if (options.prompt) {
    switch (confirm_match(input_path)) {
      case CONFIRM_YES: break;
      case CONFIRM_NO: return AfterMatch::NEXT_MATCH;
      case CONFIRM_END: return AfterMatch::END_RUN;
      case CONFIRM_FAILED: return AfterMatch::END_RUN_FAILED;
    }
  }
  TextFile* input = open_text_input(input_path.c_str());
  if (!input) {
    print_stderr("Cannot open %s\n", input_path.c_str());
    return AfterMatch::END_RUN_FAILED;
  }
  AfterMatch after = convert_input(options, state, match, input_path, input);
  close_text_file(input);
  return after;
}

// The single output goes in place at the end of a run that no failure
// ended; otherwise the earlier file of its name stays as it was.
void finish_single_output(RunState& state, const RunOptions& options) {
  if (!state.single_out) return;
  if (state.ended_by_failure) {
    discard_text_output(state.single_out);
  } else if (!close_text_file(state.single_out)) {
    print_stderr("Failed to write %s\n", options.output_arg->c_str());
    state.ended_by_failure = true;
  }
  state.single_out = nullptr;
}

// The command line's faults, with their complaint and the short usage;
// true when the run may go on.
bool command_line_is_sound(const RunOptions& options) {
  if (options.encoding_option_count > 1 || options.unknown_option) {
    print_stdout("check '-hz|-gb|-b5|-u8' options\n");
    print_usage(false);
    return false;
  }
  if (options.positional_count != 1 && options.positional_count != 2) {
    print_stdout("check 'infiles [outfile]' arguments\n");
    print_usage(false);
    return false;
  }
  return true;
}

}  // namespace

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
    // Without a terminal the question cannot be answered: a failure, not
    // an answer.
    if (code == -1) {
      print_stderr("Cannot read a key from the terminal\n");
      return CONFIRM_FAILED;
    }
    // Enter, Esc, Ctrl+C and the prefix 0 of a key without a character end
    // the run.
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
  if (!command_line_is_sound(options)) return -1;

  RunState state;
  state.input_dir = input_dir_prefix(*options.input_pattern);
  OutputPlace place = resolve_output_arg(options.output_arg);
  state.output_dir = place.output_dir;
  state.output_dir_missing = place.output_dir_missing;
  state.single_output = place.single_output;

  std::vector<FileMatch> matches;
  if (!find_files(options.input_pattern->c_str(), &matches) || matches.empty()) {
    print_stderr("check '%s' again\n", options.input_pattern->c_str());
    return -1;
  }
  if (output_is_expanded_match(options)) {
    print_stderr("Cannot convert %s into %s, a file that exists\n", options.input_pattern->c_str(),
                 options.output_arg->c_str());
    return -1;
  }
  state.inputs = list_run_inputs(state.input_dir, matches);

  AfterMatch after = AfterMatch::NEXT_MATCH;
  for (size_t i = 0; i < matches.size() && after == AfterMatch::NEXT_MATCH; ++i)
    after = handle_match(options, state, matches[i]);
  if (after == AfterMatch::END_RUN_FAILED) state.ended_by_failure = true;
  finish_single_output(state, options);
  return state.ended_by_failure || state.refused_a_match ? -1 : 0;
}
