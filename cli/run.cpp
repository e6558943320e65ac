#include "cli/run.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/paths.h"
#include "cli/transcode.h"
#include "engine/code_tables.h"
#include "io/console.h"
#include "io/platform.h"
#include "io/text_file.h"

namespace {

// Matches with any of these attributes are passed over without a message.
constexpr uint32_t SKIPPED_ATTRIBUTES = FILE_ATTR_DIRECTORY | FILE_ATTR_SYSTEM | FILE_ATTR_DEVICE |
                                        FILE_ATTR_TEMPORARY | FILE_ATTR_COMPRESSED |
                                        FILE_ATTR_OFFLINE;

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
  bool single_output = false;
  RunInputs inputs;
  TextFile* in_file = nullptr;
  TextFile* out_file = nullptr;
  std::string out_path;
  bool out_is_standard_output = false;  // progress messages would mix into it
  bool refused_a_match = false;         // the run ends with -1
};

// END_RUN ends a run that has not failed; FAIL_END one that could not open
// an input or create an output (what was converted stays); FAIL_RUN one
// whose read or write failed (the output being written is dropped).
enum StepResult { NEXT_MATCH, END_RUN, FAIL_END, FAIL_RUN };

// Closes the output and puts it in place; a failed write-out or
// replacement is reported and fails the run.
bool close_output(RunState& state) {
  if (!state.out_file) return true;
  int result = close_text_file(state.out_file);
  state.out_file = nullptr;
  if (result != 0) {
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

EncodingType pick_target(const RunOptions& options, EncodingType source) {
  if (options.target != ENC_AUTO) return options.target;
  // Without an option GB and HZ go to BIG5 (so that the content agrees with
  // the "b5" name), BIG5 goes to GB.
  return source == ENC_BIG5 ? ENC_GB : ENC_BIG5;
}

enum OutputResult { OUTPUT_READY, OUTPUT_REFUSED, OUTPUT_FAILED };

// Opens (or reuses) the output of a match, after the checks that keep every
// file the user had: an output is never the input itself, never another
// input of the run, and a single output never names another encoding.
OutputResult open_output(const RunOptions& options, RunState& state, const std::string& input_path,
                         const SplitName& name, EncodingType target) {
  std::string path = state.single_output
                         ? *options.output_arg
                         : build_output_path(state.output_dir, name.base_name, extension_for(target));
  FileIdentity input = text_file_identity(state.in_file);
  FileIdentity output = platform_path_identity(path.c_str());
  if (same_file_identity(input, output) ||
      (state.out_file && same_file_identity(input, text_file_identity(state.out_file)))) {
    print_stderr("Cannot convert %s into itself\n", input_path.c_str());
    return OUTPUT_REFUSED;
  }
  if (is_input_of_run(state.inputs, state.input_dir, path, output)) {
    print_stderr("Cannot convert %s into %s, an input of this run\n", input_path.c_str(), path.c_str());
    return OUTPUT_REFUSED;
  }
  if (state.single_output && names_other_encoding(path, target)) {
    print_stderr("Cannot convert %s into %s, which names another encoding\n", input_path.c_str(),
                 path.c_str());
    return OUTPUT_REFUSED;
  }
  if (state.out_file) return OUTPUT_READY;  // the single output, already open

  state.out_file = create_text_output(path.c_str());
  state.out_path = path;
  if (!state.out_file) {
    print_stderr("Failed to create %s\n", path.c_str());
    return OUTPUT_FAILED;
  }
  state.out_is_standard_output = text_file_is_standard_output(state.out_file);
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
    return FAIL_END;
  }

  SplitName name = split_file_name(match.name);
  EncodingType source;
  if (std::optional<EncodingType> by_extension = encoding_by_extension(name.extension)) {
    source = *by_extension;
  } else {
    source = detect_text_file(state.in_file);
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
  const CodePairs* mapping = choose_mapping(source, target);

  switch (open_output(options, state, input_path, name, target)) {
    case OUTPUT_READY: break;
    case OUTPUT_REFUSED:
      state.refused_a_match = true;
      return NEXT_MATCH;
    case OUTPUT_FAILED: return FAIL_END;
  }

  bool show_progress = !options.prompt && options.verbose && !state.out_is_standard_output;
  if (show_progress)
    print_stdout("Converting %s to %s...", input_path.c_str(), state.out_path.c_str());
  convert_text_file(state.in_file, source, state.out_file, target, mapping);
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

const CodePairs* choose_mapping(EncodingType source, EncodingType target) {
  if (source == ENC_BIG5) return &BIG5_TO_GB_PAIRS;
  if (target == ENC_BIG5) return &GB_TO_BIG5_PAIRS;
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

  std::vector<FileMatch> matches;
  if (!find_files(options.input_pattern->c_str(), &matches) || matches.empty()) {
    print_stderr("check '%s' again\n", options.input_pattern->c_str());
    return -1;
  }
  state.inputs = list_run_inputs(state.input_dir, matches);

  StepResult result = NEXT_MATCH;
  for (size_t i = 0; i < matches.size() && result == NEXT_MATCH; ++i)
    result = handle_match(options, state, matches[i]);

  close_input(state);
  bool closed = true;
  if (result == FAIL_RUN) {
    // A failed read or write: the output being written never replaces the
    // earlier file of its name, the single output of the whole run included.
    discard_text_output(state.out_file);
    state.out_file = nullptr;
  } else {
    closed = close_output(state);
  }
  bool failed = result == FAIL_RUN || result == FAIL_END || !closed || state.refused_a_match;
  return failed ? -1 : 0;
}
