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
#include "cli/run_outputs.h"
#include "cli/run_tree.h"
#include "cli/transcode.h"
#include "io/console.h"
#include "io/platform.h"
#include "io/signal_cleanup.h"
#include "io/text_file.h"
#include "io/workers.h"

namespace {

// The most of standard input kept in memory while its encoding is found:
// a text with no decision by then is plain.
constexpr size_t DETECTION_KEEP_LIMIT = 1 << 20;

// The run's matches, listed when the run starts, by path and by file
// identity: no output may replace one of them, whatever became of it. The
// matches stay where the listing put them, with their identities; two lists
// of their places, one sorted by folder and name and one by identity, serve
// the lookups without copies, as a run may have many thousands of matches.
struct RunInputs {
  const RunTree* tree = nullptr;
  std::vector<uint32_t> by_path;      // places in tree->entries
  std::vector<uint32_t> by_identity;  // those whose identity is known
};

// What a "-r" run counts for its summary line.
struct MatchCounts {
  unsigned converted = 0;
  unsigned skipped = 0;  // same type or plain
  unsigned refused = 0;  // by a rule of the run
  unsigned failed = 0;   // not opened or read, or its output failed
};

struct RunState {
  bool recursive = false;
  RunTree tree;
  std::string output_dir;
  bool single_output = false;
  // Without an output argument a "-r" run writes each output beside its input.
  bool beside_inputs = false;
  // By the tree's folders: whether the output folder of each is there; a
  // missing one is made right before its first output.
  std::vector<bool> output_folder_ready;
  RunInputs inputs;
  RunOutputs outputs;
  // The single output, open from the first converted match to the end of
  // the run; put in place only when no failure ended the run.
  TextFile* single_out = nullptr;
  bool ended_by_failure = false;    // the run stopped at a failure: status -1
  bool refused_a_match = false;     // the run went on: status -1 at its end
  bool failed_and_went_on = false;  // past a match or folder that failed ("-r"): -1 too
  bool reader_went_away = false;    // standard output, an output, is a closed pipe
  // "-c", or "-" without an output argument: the single output is standard
  // output, open from the start of the run.
  bool to_standard_output = false;
  // "-": the one match is standard input, open from the start of the run
  // until its turn.
  TextFile* standard_input = nullptr;
  bool reads_standard_input = false;
  // With "-" or "-c" nothing is skipped: the reader gets every text.
  bool nothing_skipped = false;
  // The threads that convert one large match in chunks: 1 while workers
  // convert other matches at once.
  int chunk_threads = 1;
  MatchCounts counts;
};

// What the run does after a match.
// END_RUN_BROKEN_PIPE: standard output, an output, lost its reader.
enum class AfterMatch { NEXT_MATCH, END_RUN, END_RUN_FAILED, END_RUN_BROKEN_PIPE };

bool identity_before(const FileIdentity& a, const FileIdentity& b) {
  return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
}

// By folder, then by name: the order in which is_input_of_run looks a path up.
bool path_before(const RunTree& tree, const TreeEntry& a, std::string_view folder, std::string_view name) {
  const std::string& a_folder = tree.folders[a.folder];
  if (a_folder != folder) return a_folder < folder;
  return entry_name(tree, a) < name;
}

RunInputs list_run_inputs(RunTree& tree) {
  RunInputs inputs;
  inputs.tree = &tree;
  for (uint32_t i = 0; i < tree.entries.size(); ++i) {
    TreeEntry& entry = tree.entries[i];
    if (entry.unlisted) continue;
    TreeMatch& match = entry.match;
    if (!match.identity.known) match.identity = platform_path_identity(entry_path(tree, entry).c_str());
    inputs.by_path.push_back(i);
    if (match.identity.known) inputs.by_identity.push_back(i);
  }
  const std::vector<TreeEntry>& entries = tree.entries;
  std::sort(inputs.by_path.begin(), inputs.by_path.end(), [&](uint32_t a, uint32_t b) {
    return path_before(tree, entries[a], tree.folders[entries[b].folder], entry_name(tree, entries[b]));
  });
  std::sort(inputs.by_identity.begin(), inputs.by_identity.end(), [&](uint32_t a, uint32_t b) {
    return identity_before(entries[a].match.identity, entries[b].match.identity);
  });
  return inputs;
}

// True when the path, or the file it names, is one of the matches (whose
// paths are the tree's top, their folder and their names).
bool is_input_of_run(const RunInputs& inputs, const std::string& path, const FileIdentity& identity) {
  const RunTree& tree = *inputs.tree;
  const std::vector<TreeEntry>& entries = tree.entries;
  if (path.compare(0, tree.top.size(), tree.top) == 0) {
    std::string_view below = std::string_view(path).substr(tree.top.size());
    size_t last = below.find_last_of(PATH_SEPARATORS);
    std::string_view folder = last == std::string_view::npos ? std::string_view() : below.substr(0, last + 1);
    std::string_view name = below.substr(folder.size());
    auto found = std::lower_bound(inputs.by_path.begin(), inputs.by_path.end(), 0, [&](uint32_t i, int) {
      return path_before(tree, entries[i], folder, name);
    });
    if (found != inputs.by_path.end() && tree.folders[entries[*found].folder] == folder &&
        entry_name(tree, entries[*found]) == name)
      return true;
  }
  if (!identity.known) return false;
  auto found = std::lower_bound(inputs.by_identity.begin(), inputs.by_identity.end(), identity,
                                [&](uint32_t i, const FileIdentity& id) {
                                  return identity_before(entries[i].match.identity, id);
                                });
  return found != inputs.by_identity.end() && same_file_identity(entries[*found].match.identity, identity);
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
  // No shell makes "-" by expanding a wildcard.
  if (*options.input_pattern == "-") return false;
  const char* output = options.output_arg->c_str();
  return path_is_regular_file(output) && !path_is_standard_output(output);
}

EncodingType pick_target(const RunOptions& options, EncodingType source) {
  if (options.target != ENC_AUTO) return options.target;
  // Without an option GB and HZ go to BIG5 (so that the content agrees with
  // the "b5" name), BIG5 goes to GB.
  return source == ENC_BIG5 ? ENC_GB : ENC_BIG5;
}

// The source encoding: the source option's, else the extension's, else the
// content's (after which the input is read again from its start). Nothing
// when the read failed.
std::optional<EncodingType> settle_source(const RunOptions& options, TextFile* input, const SplitName& name) {
  if (options.source != ENC_AUTO) return options.source;
  if (std::optional<EncodingType> by_extension = encoding_by_extension(name.extension)) return by_extension;
  EncodingType detected = detect_text_file(input);
  // A failed rewind would make the converter start mid-file: a failed read.
  if (text_file_failed(input) || !rewind_text_input(input)) return std::nullopt;
  return detected;
}

// ---- Deciding and converting a match ----
// Apart from the run's bookkeeping: these print nothing and change nothing
// of the run's state, so that matches may be decided and converted while
// the run keeps its books in match order.

// What is to become of a match, decided from its input and the listing.
// COPY: a text that would be skipped, written as it is read for a reader
// that must get every text ("-", "-c").
enum class Verdict { CONVERT, COPY, SKIP, READ_FAILED, INTO_ITSELF, INTO_INPUT, NAMES_OTHER_ENCODING };

struct MatchPlan {
  Verdict verdict = Verdict::CONVERT;
  EncodingType source = ENC_PLAIN;
  EncodingType target = ENC_PLAIN;
  std::string output_path;
  FileStamp output_stamp;  // as the output's path showed it when the match was decided
  bool crlf = true;             // the output's line ends are CR LF, else LF
  bool byte_order_mark = false;  // the output starts with EF BB BF
};

// How standard output is named in messages, as an output.
constexpr const char* STANDARD_OUTPUT_NAME = "standard output";

// The match's name for its encoding and its output's name: standard input
// has no extension, and its output in a folder is "stdin".
SplitName match_name(const RunState& state, const TreeEntry& entry) {
  if (state.reads_standard_input) return {"stdin", std::nullopt};
  return split_file_name(std::string(entry_name(state.tree, entry)));
}

// The encoding of a copy, for its line ends, mark and name: the text's own,
// or for plain text the target option's, else UTF-8 (ASCII text is UTF-8).
EncodingType copied_encoding(const RunOptions& options, EncodingType source) {
  if (source != ENC_PLAIN) return source;
  return options.target != ENC_AUTO ? options.target : ENC_UTF8;
}

// The output's path as the plan finds it; standard output by its open file.
FileStamp output_stamp_for(const RunState& state, const std::string& output_path) {
  if (state.to_standard_output) return {text_file_identity(state.single_out), 0};
  return path_file_stamp(output_path.c_str());
}

// The single output; else the output folder, with "-r" the match's folder
// below it, where a name whose extension names no encoding stays whole (the
// folder keeps it apart from its input); else, with "-r" and no output
// argument, beside the input; else the current folder.
std::string output_path_for(const RunState& state, const RunOptions& options, const TreeEntry& entry,
                            const SplitName& name, EncodingType target) {
  if (state.to_standard_output) return STANDARD_OUTPUT_NAME;
  if (state.single_output) return *options.output_arg;
  const char* extension = extension_for(target);
  if (!state.recursive) return build_output_path(state.output_dir, name.base_name, extension);
  const std::string& folder = state.tree.folders[entry.folder];
  if (state.beside_inputs) return build_output_path(state.tree.top + folder, name.base_name, extension);
  if (encoding_by_extension(name.extension))
    return build_output_path(state.output_dir + folder, name.base_name, extension);
  return state.output_dir + folder + std::string(entry_name(state.tree, entry));
}

// The source, the target and the output of an open input, and the checks
// that keep every file the user had, in this order: an output is never the
// input itself, never another input of the run, and a single output never
// names another encoding. That it is never an output this run has already
// written is checked in match order, against the outputs put in place before.
MatchPlan plan_match(const RunState& state, const RunOptions& options, const TreeEntry& entry, TextFile* input) {
  MatchPlan plan;
  SplitName name = match_name(state, entry);
  std::optional<EncodingType> source = settle_source(options, input, name);
  if (!source) {
    plan.verdict = Verdict::READ_FAILED;
    return plan;
  }
  plan.source = *source;
  // A UTF-8 source has no default target: only an option names one.
  bool no_target = *source == ENC_UTF8 && options.target == ENC_AUTO;
  if (*source == options.target || *source == ENC_PLAIN || no_target) {
    plan.verdict = state.nothing_skipped ? Verdict::COPY : Verdict::SKIP;
    if (plan.verdict == Verdict::SKIP) return plan;
  }
  plan.target = plan.verdict == Verdict::COPY ? copied_encoding(options, *source) : pick_target(options, *source);
  plan.crlf = writes_crlf(options, plan.target);
  // A single output takes the mark once, at its start.
  plan.byte_order_mark =
      options.byte_order_mark && plan.target == ENC_UTF8 && (!state.single_output || state.counts.converted == 0);
  plan.output_path = output_path_for(state, options, entry, name, plan.target);
  FileIdentity input_identity = text_file_identity(input);
  plan.output_stamp = output_stamp_for(state, plan.output_path);
  const FileIdentity& output_identity = plan.output_stamp.identity;
  if (same_file_identity(input_identity, output_identity) ||
      (state.single_out && same_file_identity(input_identity, text_file_identity(state.single_out))))
    plan.verdict = Verdict::INTO_ITSELF;
  else if (is_input_of_run(state.inputs, state.to_standard_output ? std::string() : plan.output_path,
                           output_identity))
    plan.verdict = Verdict::INTO_INPUT;
  else if (state.single_output && !state.to_standard_output && names_other_encoding(plan.output_path, plan.target))
    plan.verdict = Verdict::NAMES_OTHER_ENCODING;
  return plan;
}

enum class Conversion { DONE, READ_FAILED, WRITE_FAILED };

// Converts the rest of an open input into its open output, a large one on
// chunk_threads threads.
Conversion convert_match(const MatchPlan& plan, TextFile* input, TextFile* output, int chunk_threads) {
  if (plan.verdict == Verdict::COPY) {
    bool copied = copy_text_file(input, output, plan.crlf, plan.byte_order_mark);
    if (text_file_failed(input)) return Conversion::READ_FAILED;
    return text_file_failed(output) || !copied ? Conversion::WRITE_FAILED : Conversion::DONE;
  }
  if (plan.byte_order_mark) put_byte_order_mark(output);
  ChunkPlan chunks;
  chunks.threads = chunk_threads;
  bool converted = convert_text_file(input, plan.source, output, plan.target, plan.crlf, chunks);
  if (text_file_failed(input)) return Conversion::READ_FAILED;
  if (text_file_failed(output) || !converted) return Conversion::WRITE_FAILED;
  return Conversion::DONE;
}

// ---- The run's bookkeeping, in match order ----

// After a match that could not be opened or read: a "-r" run goes on, to
// end with status -1; any other ends here.
AfterMatch after_failed_match(RunState& state) {
  ++state.counts.failed;
  if (!state.recursive) return AfterMatch::END_RUN_FAILED;
  state.failed_and_went_on = true;
  return AfterMatch::NEXT_MATCH;
}

// A failure that ends the run whatever the options: what follows would
// fail the same way.
AfterMatch after_failed_output(RunState& state) {
  ++state.counts.failed;
  return AfterMatch::END_RUN_FAILED;
}

// A failed write into an output: "Failed to write", and the run ends;
// without a word when the output is standard output and its reader has
// gone (a closed pipe), as a process that SIGPIPE ends.
AfterMatch after_failed_write(RunState& state, bool broken_pipe_on_standard_output, const char* output_name) {
  if (broken_pipe_on_standard_output) {
    state.reader_went_away = true;
    return AfterMatch::END_RUN_BROKEN_PIPE;
  }
  print_stderr("Failed to write %s\n", output_name);
  return after_failed_output(state);
}

bool broken_pipe_on_standard_output(const TextFile* output) {
  return text_file_broken_pipe(output) && text_file_is_standard_output(output);
}

// A match of the target's encoding, or plain.
AfterMatch after_skip(const RunOptions& options, RunState& state, const TreeEntry& entry) {
  ++state.counts.skipped;
  if (options.verbose)
    print_stdout("Same type or non-encoded input, skipping %s\n", entry_relative_path(state.tree, entry).c_str());
  return AfterMatch::NEXT_MATCH;
}

// A match refused by a rule of the run: the run goes on, to end with -1.
AfterMatch after_refusal(RunState& state) {
  ++state.counts.refused;
  state.refused_a_match = true;
  return AfterMatch::NEXT_MATCH;
}

// An output just put in place: kept with its stamp as its last write left
// it (renaming changes no stamp). Should another process have put a file
// of its own there since, the path shows that file's stamp, which no later
// check then takes for this run's output.
AfterMatch after_output_in_place(RunState& state, const std::string& output_path, const FileStamp& written) {
  if (written.identity.known) record_run_output(state.outputs, output_path, written);
  ++state.counts.converted;
  return AfterMatch::NEXT_MATCH;
}

// The output folder of a tree folder is made, with every missing one
// above it, right before its first output. False, with "Failed to create"
// and that folder's path (the output argument itself for the top), when it
// cannot be made.
bool make_output_folder(RunState& state, const RunOptions& options, uint32_t folder) {
  if (state.output_folder_ready[folder]) return true;
  const std::string& below = state.tree.folders[folder];
  std::string path = state.output_dir + below;
  if (!make_directories(path.c_str())) {
    if (below.empty()) {
      print_stderr("Failed to create %s\n", options.output_arg->c_str());
    } else {
      path.pop_back();
      print_stderr("Failed to create %s\n", path.c_str());
    }
    return false;
  }
  state.output_folder_ready[folder] = true;
  return true;
}

// Creates the output of a match (or gives the single output, created at the
// first conversion), and its missing output folder first. nullptr, with
// "Failed to create", when it cannot be made. An output that is the file
// standard output writes to takes every message of standard output from
// then on away, so that none lands in it.
TextFile* output_for(RunState& state, const RunOptions& options, const TreeEntry& entry, const std::string& path) {
  if (state.single_out) return state.single_out;
  if (!make_output_folder(state, options, entry.folder)) return nullptr;
  TextFile* output = create_text_output(path.c_str());
  if (!output) {
    print_stderr("Failed to create %s\n", path.c_str());
    return nullptr;
  }
  if (text_file_is_standard_output(output)) stop_standard_output();
  if (state.single_output) state.single_out = output;
  return output;
}

// Converts a match as planned; the output of a match of its own is put in
// place at the end of it, or dropped after a failure.
AfterMatch follow_plan(const RunOptions& options, RunState& state, const TreeEntry& entry,
                       const std::string& input_path, const MatchPlan& plan, TextFile* input) {
  const char* input_name = input_path.c_str();
  const char* output_name = plan.output_path.c_str();
  switch (plan.verdict) {
    case Verdict::READ_FAILED:
      print_stderr("Failed to read %s\n", input_name);
      return after_failed_match(state);
    case Verdict::SKIP:
      return after_skip(options, state, entry);
    case Verdict::INTO_ITSELF:
      print_stderr("Cannot convert %s into itself\n", input_name);
      return after_refusal(state);
    case Verdict::INTO_INPUT:
      print_stderr("Cannot convert %s into %s, an input of this run\n", input_name, output_name);
      return after_refusal(state);
    case Verdict::NAMES_OTHER_ENCODING:
      print_stderr("Cannot convert %s into %s, which names another encoding\n", input_name, output_name);
      return after_refusal(state);
    case Verdict::CONVERT:
    case Verdict::COPY:
      break;
  }
  if (!state.single_output && is_run_output(state.outputs, plan.output_stamp)) {
    print_stderr("Cannot convert %s into %s, an output of this run\n", input_name, output_name);
    return after_refusal(state);
  }
  TextFile* output = output_for(state, options, entry, plan.output_path);
  if (!output) return after_failed_output(state);

  bool show_progress = !options.prompt && options.verbose;
  if (show_progress) print_stdout("Converting %s to %s...", input_name, output_name);
  Conversion conversion = convert_match(plan, input, output, state.chunk_threads);
  if (show_progress) print_stdout("\n");

  if (conversion != Conversion::DONE) {
    bool read_failed = conversion == Conversion::READ_FAILED;
    bool broken_pipe = !read_failed && broken_pipe_on_standard_output(output);
    // The single output already holds part of this match: only the end of
    // the run, which drops it, keeps the earlier file of its name whole.
    if (!state.single_output) discard_text_output(output);
    if (!read_failed) return after_failed_write(state, broken_pipe, output_name);
    print_stderr("Failed to read %s\n", input_name);
    return state.single_output ? after_failed_output(state) : after_failed_match(state);
  }
  if (state.single_output) {
    ++state.counts.converted;
    return AfterMatch::NEXT_MATCH;
  }
  FileStamp written;
  bool to_standard_output = text_file_is_standard_output(output);
  if (!close_text_file(output, &written))
    return after_failed_write(state, to_standard_output && platform_error_is_broken_pipe(platform_error()),
                              output_name);
  return after_output_in_place(state, plan.output_path, written);
}

// The match's input: a file, or standard input, opened when the run started.
TextFile* open_match_input(RunState& state, const std::string& input_path) {
  if (!state.reads_standard_input) return open_text_input(input_path.c_str());
  TextFile* input = state.standard_input;
  state.standard_input = nullptr;
  return input;
}

// One entry of the listing, from the attribute filter to its output in place.
AfterMatch handle_entry(const RunOptions& options, RunState& state, const TreeEntry& entry) {
  if (entry.unlisted) {
    print_stderr("Cannot open %s\n", folder_path(state.tree, entry.folder).c_str());
    state.failed_and_went_on = true;
    return AfterMatch::NEXT_MATCH;
  }
  if (entry.match.passed_over) return AfterMatch::NEXT_MATCH;
  std::string input_path = entry_path(state.tree, entry);
  if (options.prompt) {
    switch (confirm_match(input_path)) {
      case CONFIRM_YES: break;
      case CONFIRM_NO: return AfterMatch::NEXT_MATCH;
      case CONFIRM_END: return AfterMatch::END_RUN;
      case CONFIRM_FAILED: return AfterMatch::END_RUN_FAILED;
    }
  }
  TextFile* input = open_match_input(state, input_path);
  if (!input) {
    print_stderr("Cannot open %s\n", input_path.c_str());
    return after_failed_match(state);
  }
  MatchPlan plan = plan_match(state, options, entry, input);
  AfterMatch after = follow_plan(options, state, entry, input_path, plan, input);
  close_text_file(input);
  return after;
}

// ---- Several matches at once ----
// Workers open, decide and convert the matches ahead of their turns, each
// into a temporary file beside its output, and close it; the main thread
// keeps the books in match order with their results, as one at a time
// does: the messages, the checks against the outputs put in place before,
// the rename into place, the counts. A match that a worker did not settle
// cleanly (it could not open, read, create or write, its output is written
// in place, it is refused, or its output's path changed since) is done
// again at its turn by the main thread, exactly as one at a time does it.

// What a worker made of a match.
enum class Ahead { AT_TURN, SKIP, CONVERTED };

struct AheadResult {
  Ahead kind = Ahead::AT_TURN;
  MatchPlan plan;
  FileStamp written;      // the converted output's
  PendingOutput pending;  // its temporary file, closed
  bool write_failed = false;
};

// The input is opened and decided as handle_entry does it (plan_match reads
// only what stays fixed during the run); only an output that goes through
// a temporary file is made.
AheadResult convert_ahead(const RunOptions& options, const RunState& state, const TreeEntry& entry) {
  AheadResult result;
  TextFile* input = open_text_input(entry_path(state.tree, entry).c_str());
  if (!input) return result;
  result.plan = plan_match(state, options, entry, input);
  if (result.plan.verdict == Verdict::SKIP) result.kind = Ahead::SKIP;
  if (result.plan.verdict == Verdict::CONVERT) {
    if (TextFile* output = create_text_replacement(result.plan.output_path.c_str())) {
      Conversion conversion = convert_match(result.plan, input, output, 1);
      if (conversion == Conversion::DONE) {
        if (close_text_output_pending(output, &result.pending, &result.written)) result.kind = Ahead::CONVERTED;
        else result.write_failed = true;
      } else {
        result.write_failed = conversion == Conversion::WRITE_FAILED;
        discard_text_output(output);
      }
    }
  }
  close_text_file(input);
  return result;
}

// A match in the window of those handed out: a worker's, or one done at
// its turn (a folder that could not be listed, a match passed over).
struct AheadJob {
  const TreeEntry* entry = nullptr;
  bool by_worker = false;
  AheadResult result;
};

struct AheadRun {
  const RunOptions* options = nullptr;
  const RunState* state = nullptr;
  std::vector<AheadJob> window;
};

void run_ahead_job(void* context, size_t place) {
  AheadRun& run = *static_cast<AheadRun*>(context);
  AheadJob& job = run.window[place];
  job.result = convert_ahead(*run.options, *run.state, *job.entry);
}

// Both show no file at the path, or the same file unchanged.
bool same_output_place(const FileStamp& a, const FileStamp& b) {
  return (!a.identity.known && !b.identity.known) || same_file_stamp(a, b);
}

// A worker's result at its match's turn.
AfterMatch take_result(const RunOptions& options, RunState& state, const TreeEntry& entry, AheadResult& result) {
  if (result.kind == Ahead::SKIP) return after_skip(options, state, entry);
  if (result.kind == Ahead::CONVERTED) {
    const char* output_name = result.plan.output_path.c_str();
    FileStamp now = path_file_stamp(output_name);
    if (!same_output_place(now, result.plan.output_stamp) || is_run_output(state.outputs, now)) {
      platform_finish_pending(result.pending, false);
      return handle_entry(options, state, entry);
    }
    if (options.verbose) {
      print_stdout("Converting %s to %s...", entry_path(state.tree, entry).c_str(), output_name);
      print_stdout("\n");
    }
    if (!platform_finish_pending(result.pending, true)) {
      print_stderr("Failed to write %s\n", output_name);
      return after_failed_output(state);
    }
    return after_output_in_place(state, result.plan.output_path, result.written);
  }
  // A write that failed (a full disk, say) is tried again with the space of
  // the files replaced so far given back, as one at a time would have it.
  if (result.write_failed) platform_close_deferred();
  return handle_entry(options, state, entry);
}

// True when the output folder of a tree folder is there, or is found to be
// a folder already: making it at a match's turn would change nothing.
bool output_folder_there(RunState& state, uint32_t folder) {
  if (state.output_folder_ready[folder]) return true;
  std::string path = state.output_dir + state.tree.folders[folder];
  if (!path_is_directory(path.c_str())) return false;
  state.output_folder_ready[folder] = true;
  return true;
}

// The matches, handed to the workers in order while at most `window_size`
// are in flight, and settled in order. A match whose output folder is not
// there yet is held back to its turn, when the run makes the folder if one
// at a time would. After a match that ends the run, the workers stop and
// every later output is dropped with its temporary file.
AfterMatch handle_entries_at_once(const RunOptions& options, RunState& state, WorkerPool* pool, AheadRun& run) {
  const std::vector<TreeEntry>& entries = state.tree.entries;
  const size_t window_size = run.window.size();
  size_t turn = 0;
  size_t handed = 0;
  AfterMatch after = AfterMatch::NEXT_MATCH;
  while (turn < entries.size() && after == AfterMatch::NEXT_MATCH) {
    for (; handed < entries.size() && handed - turn < window_size; ++handed) {
      const TreeEntry& entry = entries[handed];
      bool by_worker = !entry.unlisted && !entry.match.passed_over;
      if (by_worker && !output_folder_there(state, entry.folder)) break;
      AheadJob& job = run.window[handed % window_size];
      job = AheadJob{&entry, by_worker, {}};
      if (by_worker) hand_job(pool, handed % window_size);
    }
    if (handed == turn) {
      after = handle_entry(options, state, entries[turn]);
      ++turn;
      ++handed;
      continue;
    }
    AheadJob& job = run.window[turn % window_size];
    if (job.by_worker) {
      wait_for_job(pool, turn % window_size);
      after = take_result(options, state, *job.entry, job.result);
    } else {
      after = handle_entry(options, state, *job.entry);
    }
    ++turn;
  }
  stop_workers(pool);
  for (; turn < handed; ++turn) {
    AheadResult& result = run.window[turn % window_size].result;
    if (result.kind == Ahead::CONVERTED) platform_finish_pending(result.pending, false);
  }
  return after;
}

// How many matches a run converts at once: "-jN", else one for each
// processor the process may use, at most as many as "-jN" allows. One at a
// time into a single output, with "-p", and for a single match.
int workers_for(const RunOptions& options, const RunState& state) {
  if (state.single_output || options.prompt || state.tree.entries.size() < 2) return 1;
  if (options.jobs > 0) return options.jobs;
  return std::min(usable_processors(), MOST_JOBS);
}

// How many threads convert a large match of a run that converts one match
// at a time: "-jN", else DEFAULT_CHUNK_THREADS, never more than the
// processors the process may use (on one, the caller's thread alone).
int chunk_threads_for(const RunOptions& options) {
  int wanted = options.jobs > 0 ? options.jobs : DEFAULT_CHUNK_THREADS;
  return std::min(wanted, usable_processors());
}

// Every match of the run, in order; what ends the run.
AfterMatch handle_entries(const RunOptions& options, RunState& state) {
  int workers = workers_for(options, state);
  state.chunk_threads = workers > 1 ? 1 : chunk_threads_for(options);
  if (workers > 1) {
    AheadRun run;
    run.options = &options;
    run.state = &state;
    run.window.resize(2 * static_cast<size_t>(workers));
    if (WorkerPool* pool = start_workers(workers, run.window.size(), run_ahead_job, &run))
      return handle_entries_at_once(options, state, pool, run);
  }
  AfterMatch after = AfterMatch::NEXT_MATCH;
  for (size_t i = 0; i < state.tree.entries.size() && after == AfterMatch::NEXT_MATCH; ++i)
    after = handle_entry(options, state, state.tree.entries[i]);
  return after;
}

// The single output goes in place at the end of a run that no failure
// ended; otherwise the earlier file of its name stays as it was.
void finish_single_output(RunState& state, const RunOptions& options) {
  if (!state.single_out) return;
  bool to_standard_output = text_file_is_standard_output(state.single_out);
  if (state.ended_by_failure) {
    discard_text_output(state.single_out);
  } else if (!close_text_file(state.single_out)) {
    after_failed_write(state, to_standard_output && platform_error_is_broken_pipe(platform_error()),
                       state.to_standard_output ? STANDARD_OUTPUT_NAME : options.output_arg->c_str());
    state.ended_by_failure = true;
  }
  state.single_out = nullptr;
}

// The command line's faults, with their complaint and the short usage;
// true when the run may go on.
bool command_line_is_sound(const RunOptions& options) {
  if (options.encoding_option_count > 1 || options.line_end_option_count > 1 || options.source_option_count > 1 ||
      options.unknown_option) {
    print_stdout("check '-hz|-gb|-b5|-u8' options\n");
    print_usage(false);
    return false;
  }
  if ((options.positional_count != 1 && options.positional_count != 2) ||
      (options.to_standard_output && options.output_arg)) {
    print_stdout("check 'infiles [outfile]' arguments\n");
    print_usage(false);
    return false;
  }
  return true;
}

// The run's matches: those of the pattern's one folder, or with "-r" of its
// tree, which never enters the output folder. False when there is none: the
// pattern's folder cannot be listed, or nothing matches.
bool list_matches(const RunOptions& options, const OutputPlace& place, RunTree* tree) {
  if (!options.recursive) {
    std::vector<FileMatch> matches;
    if (!find_files(options.input_pattern->c_str(), &matches) || matches.empty()) return false;
    *tree = one_folder_tree(input_dir_prefix(*options.input_pattern), std::move(matches));
    return true;
  }
  FileIdentity output_folder;
  if (!place.output_dir.empty()) output_folder = platform_path_identity(place.output_dir.c_str());
  return list_run_tree(split_tree_pattern(*options.input_pattern), output_folder, tree) && !tree->entries.empty();
}

// With "-": standard input, open from the start (its identity is the
// match's), as the run's one match, named "-". False, with "Cannot open
// -", when it cannot be had.
bool list_standard_input(const RunOptions& options, RunState& state) {
  // Without a source option, what detection reads is kept for the
  // conversion: standard input is never sought.
  state.standard_input = open_standard_text_input(options.source == ENC_AUTO ? DETECTION_KEEP_LIMIT : 0);
  if (!state.standard_input) {
    print_stderr("Cannot open -\n");
    return false;
  }
  FileMatch match{std::string("-")};
  match.identity = text_file_identity(state.standard_input);
  state.tree = one_folder_tree("", {match});
  return true;
}

// With "-c" or "-" alone: standard output, open from the start as the
// single output, so that every match is checked against it, and no message
// goes there from then on. False, with its message, when it cannot be had.
bool open_standard_output(RunState& state) {
  stop_standard_output();
  state.single_out = create_standard_text_output();
  if (state.single_out) return true;
  print_stderr("Failed to create %s\n", STANDARD_OUTPUT_NAME);
  return false;
}

// The "-r" run's last line.
void print_summary(const MatchCounts& counts) {
  print_stdout("%s converted, %s skipped, %s refused, %s failed\n", std::to_string(counts.converted).c_str(),
               std::to_string(counts.skipped).c_str(), std::to_string(counts.refused).c_str(),
               std::to_string(counts.failed).c_str());
}

}  // namespace

ConfirmAnswer confirm_match(const std::string& input_path) {
  print_question("Converting %s inpath? (Y/N)", input_path.c_str());
  for (;;) {
    int code = read_key();
    if (code == 'Y' || code == 'y') {
      print_question("\n");
      return CONFIRM_YES;
    }
    if (code == 'N' || code == 'n') {
      print_question("\n");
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
  if (options.version) {
    print_version();
    return 0;
  }
  if (!command_line_is_sound(options)) return -1;

  RunState state;
  // "-" has nothing to search: "-r" changes nothing for it.
  state.reads_standard_input = *options.input_pattern == "-";
  state.recursive = options.recursive && !state.reads_standard_input;
  OutputPlace place = resolve_output_arg(options.output_arg);
  state.output_dir = place.output_dir;
  state.to_standard_output = options.to_standard_output || (state.reads_standard_input && !options.output_arg);
  state.single_output = place.single_output || state.to_standard_output;
  state.beside_inputs = state.recursive && !options.output_arg;
  state.nothing_skipped = state.to_standard_output || state.reads_standard_input;

  if (state.reads_standard_input) {
    if (!list_standard_input(options, state)) return -1;
  } else if (!list_matches(options, place, &state.tree)) {
    print_stderr("check '%s' again\n", options.input_pattern->c_str());
    return -1;
  }
  if (output_is_expanded_match(options)) {
    print_stderr("Cannot convert %s into %s, a file that exists\n", options.input_pattern->c_str(),
                 options.output_arg->c_str());
    return -1;
  }
  if (state.to_standard_output && !open_standard_output(state)) {
    close_text_file(state.standard_input);
    return -1;
  }
  // Without an output folder every output goes where a folder is already.
  state.output_folder_ready.assign(state.tree.folders.size(), state.output_dir.empty());
  if (!state.output_dir.empty()) state.output_folder_ready[0] = !place.output_dir_missing;
  state.inputs = list_run_inputs(state.tree);
  if (!state.single_output) expect_run_outputs(state.outputs, state.tree.entries.size());

  AfterMatch after = handle_entries(options, state);
  if (after == AfterMatch::END_RUN_FAILED || after == AfterMatch::END_RUN_BROKEN_PIPE) state.ended_by_failure = true;
  finish_single_output(state, options);
  // Standard input stays unread when "-p" passed it over.
  close_text_file(state.standard_input);
  if (state.reader_went_away) {
    // Every output is closed and its temporary file gone: the end that
    // SIGPIPE would have given.
    flush_console_streams();
    end_by_broken_pipe();
    return -1;
  }
  if (state.recursive && options.verbose) print_summary(state.counts);
  return state.ended_by_failure || state.refused_a_match || state.failed_and_went_on ? -1 : 0;
}
