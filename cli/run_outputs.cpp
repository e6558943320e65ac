#include "cli/run_outputs.h"

void record_run_output(RunOutputs& outputs, const std::string& path, const FileStamp& stamp) {
  if (!stamp.identity.known) return;
  outputs.by_identity.insert({{stamp.identity.volume, stamp.identity.index}, {path, stamp}});
}

bool is_run_output(const RunOutputs& outputs, const FileStamp& stamp) {
  if (!stamp.identity.known) return false;
  auto [first, last] = outputs.by_identity.equal_range({stamp.identity.volume, stamp.identity.index});
  for (auto it = first; it != last; ++it) {
    const RunOutput& output = it->second;
    if (same_file_stamp(output.stamp, stamp) && same_file_stamp(path_file_stamp(output.path.c_str()), stamp))
      return true;
  }
  return false;
}
