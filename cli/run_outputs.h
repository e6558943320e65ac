// The outputs that a run has put in place, so that no later match of the
// run replaces one (a.gb and a.hz would both become a.b5).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/platform.h"

// An output as it was put in place: its stamp then, and its path as the
// folder (a place in RunOutputs::folders) and the last name (at name_at in
// RunOutputs::names).
struct RunOutput {
  uint64_t volume = 0;
  uint64_t index = 0;
  int64_t modified_ns = 0;
  uint32_t folder = 0;
  uint32_t name_at = 0;
};

// A run may write many thousands of outputs: each is a small record, its
// path's folder kept once for all the outputs in it, and the records are
// found by identity through a table of their places (open addressing).
// One identity may come more than once, as another process may remove an
// output and a later one get its freed identity.
struct RunOutputs {
  std::vector<RunOutput> records;     // in the order they were put in place
  std::vector<uint32_t> by_identity;  // a record's place + 1, or 0; a power of two long, or empty
  std::vector<std::string> folders;   // each ending in a separator, or empty
  std::string names;                  // each ended by a zero byte
};

// Makes room for as many outputs at once (the run's matches), so that the
// records are never copied to a larger place while the run goes on: the
// copies would stay in the process's memory after.
void expect_run_outputs(RunOutputs& outputs, size_t count);

// Keeps an output just put in place at the path, with the stamp that the
// path showed then; nothing when its identity is not known.
void record_run_output(RunOutputs& outputs, const std::string& path, const FileStamp& stamp);

// True when the file with this stamp is one that the run wrote and that
// still is at the path it was written to. Another process may have
// replaced or removed that output meanwhile, and a new file may have got
// its identity: such a file is not the run's.
bool is_run_output(const RunOutputs& outputs, const FileStamp& stamp);
