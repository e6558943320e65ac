#include "cli/run_outputs.h"

#include <string_view>

#include "cli/paths.h"

namespace {

size_t slot_of(const RunOutputs& outputs, uint64_t volume, uint64_t index) {
  uint64_t hash = (index * 0x9E3779B97F4A7C15ull) ^ (volume * 0xD6E8FEB86659FD93ull);
  return static_cast<size_t>(hash ^ (hash >> 29)) & (outputs.by_identity.size() - 1);
}

void place_in_table(RunOutputs& outputs, uint32_t place) {
  const RunOutput& output = outputs.records[place];
  size_t slot = slot_of(outputs, output.volume, output.index);
  while (outputs.by_identity[slot] != 0) slot = (slot + 1) & (outputs.by_identity.size() - 1);
  outputs.by_identity[slot] = place + 1;
}

// Kept at most two thirds full, so that a look-up meets a free slot soon.
void make_room(RunOutputs& outputs, size_t count) {
  size_t wanted = count + count / 2;
  if (outputs.by_identity.size() >= wanted) return;
  size_t size = outputs.by_identity.empty() ? 64 : 2 * outputs.by_identity.size();
  while (size < wanted) size *= 2;
  outputs.by_identity.assign(size, 0);
  for (uint32_t place = 0; place < outputs.records.size(); ++place) place_in_table(outputs, place);
}

// The folder's place, the last folder kept tested first: a run writes
// the outputs of one folder in a row.
uint32_t folder_place(RunOutputs& outputs, std::string_view folder) {
  for (size_t back = 0; back < outputs.folders.size() && back < 2; ++back) {
    size_t place = outputs.folders.size() - 1 - back;
    if (outputs.folders[place] == folder) return static_cast<uint32_t>(place);
  }
  outputs.folders.emplace_back(folder);
  return static_cast<uint32_t>(outputs.folders.size() - 1);
}

std::string path_of(const RunOutputs& outputs, const RunOutput& output) {
  return outputs.folders[output.folder] + (outputs.names.c_str() + output.name_at);
}

}  // namespace

void expect_run_outputs(RunOutputs& outputs, size_t count) {
  outputs.records.reserve(count);
  // About the length of a path's last name each.
  outputs.names.reserve(16 * count);
  make_room(outputs, count);
}

void record_run_output(RunOutputs& outputs, const std::string& path, const FileStamp& stamp) {
  if (!stamp.identity.known) return;
  size_t last = path.find_last_of(PATH_SEPARATORS);
  size_t name_start = last == std::string::npos ? 0 : last + 1;
  RunOutput output;
  output.volume = stamp.identity.volume;
  output.index = stamp.identity.index;
  output.modified_ns = stamp.modified_ns;
  output.folder = folder_place(outputs, std::string_view(path).substr(0, name_start));
  output.name_at = static_cast<uint32_t>(outputs.names.size());
  outputs.names.append(path, name_start, std::string::npos);
  outputs.names.push_back('\0');
  make_room(outputs, outputs.records.size() + 1);
  outputs.records.push_back(output);
  place_in_table(outputs, static_cast<uint32_t>(outputs.records.size() - 1));
}

bool is_run_output(const RunOutputs& outputs, const FileStamp& stamp) {
  if (!stamp.identity.known || outputs.by_identity.empty()) return false;
  const FileIdentity& identity = stamp.identity;
  for (size_t slot = slot_of(outputs, identity.volume, identity.index); outputs.by_identity[slot] != 0;
       slot = (slot + 1) & (outputs.by_identity.size() - 1)) {
    const RunOutput& output = outputs.records[outputs.by_identity[slot] - 1];
    if (output.volume != identity.volume || output.index != identity.index || output.modified_ns != stamp.modified_ns)
      continue;
    if (same_file_stamp(path_file_stamp(path_of(outputs, output).c_str()), stamp)) return true;
  }
  return false;
}
