// What one call of a coder over spans did, in the manner of encoding_rs's
// CoderResult: how much input it read, how much output it wrote, and why
// it stopped. A caller loops until INPUT_EMPTY, giving more room after
// OUTPUT_FULL; a call given at least its coder's minimum room always makes
// progress, so no such loop can spin.
#pragma once

#include <cstddef>

enum class CoderResult {
  INPUT_EMPTY,  // every input byte given was read (and, with last, the end applied)
  OUTPUT_FULL,  // the output room ran short: call again with more
};

struct CoderProgress {
  CoderResult result;
  size_t read;     // input bytes taken
  size_t written;  // output bytes produced
};
