// The outputs that a run has put in place, so that no later match of the
// run replaces one (a.gb and a.hz would both become a.b5).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "io/platform.h"

// Hashed: a run may write many thousands of outputs.
struct IdentityHash {
  size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
    return std::hash<uint64_t>{}(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
  }
};

struct RunOutput {
  std::string path;
  FileStamp stamp;  // as the path showed it right after the output was put in place
};

// By identity; one identity may come more than once, as another process
// may remove an output and a later one get its freed identity.
struct RunOutputs {
  std::unordered_multimap<std::pair<uint64_t, uint64_t>, RunOutput, IdentityHash> by_identity;
};

// Keeps an output just put in place at the path, with the stamp that the
// path showed then; nothing when its identity is not known.
void record_run_output(RunOutputs& outputs, const std::string& path, const FileStamp& stamp);

// True when the file with this stamp is one that the run wrote and that
// still is at the path it was written to. Another process may have
// replaced or removed that output meanwhile, and a new file may have got
// its identity: such a file is not the run's.
bool is_run_output(const RunOutputs& outputs, const FileStamp& stamp);
