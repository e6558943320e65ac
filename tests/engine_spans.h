// Runs the engine's converter and detector over delivered bytes cut into
// spans, as a stream hands them over: used by the tests, the fuzz targets
// and the benchmarks. Each output room is a buffer of exactly its size, so
// that a sanitizer build catches a store past it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/convert.h"
#include "engine/detect.h"

// Span sizes taken in turn (repeated) to cut the input; output rooms of
// `room` bytes, at least convert_room_needed().
struct SpanPlan {
  std::vector<size_t> span_sizes{1 << 20};
  size_t room = 1 << 16;
};

// Any coder over the input cut into spans of the sizes taken in turn
// (repeated), each call given a room of room_size bytes. Call is one coder
// call: (in, in_size, out, out_size, last).
template <typename Call>
std::string run_coder_in_spans(Call call, const std::string& input, const std::vector<size_t>& span_sizes,
                               size_t room_size) {
  std::string out;
  std::vector<char> room(room_size);
  size_t at = 0;
  for (size_t turn = 0;; ++turn) {
    size_t span = std::min(span_sizes[turn % span_sizes.size()], input.size() - at);
    bool last = at + span == input.size();
    size_t taken = 0;
    for (;;) {
      CoderProgress progress = call(input.data() + at + taken, span - taken, room.data(), room.size(), last);
      if (progress.read > span - taken || progress.written > room.size()) std::abort();
      out.append(room.data(), progress.written);
      taken += progress.read;
      if (progress.result == CoderResult::INPUT_EMPTY) break;
      // A call that gets nowhere would be called again for ever.
      if (progress.read == 0 && progress.written == 0) std::abort();
    }
    at += span;
    if (last) return out;
  }
}

// The converter from `state` (converter_start's, or one a test changed),
// on the loops of `width`.
inline std::string convert_in_spans_at(BlockWidth width, const std::string& delivered, ConverterState state,
                                       const SpanPlan& plan = {}) {
  auto call = [&](const char* in, size_t in_size, char* out, size_t out_size, bool last) {
    return convert_bytes_at(width, state, in, in_size, out, out_size, last);
  };
  return run_coder_in_spans(call, delivered, plan.span_sizes, plan.room);
}

// The same on the program's width.
inline std::string convert_in_spans(const std::string& delivered, ConverterState state, const SpanPlan& plan = {}) {
  return convert_in_spans_at(program_block_width(), delivered, state, plan);
}

inline std::string convert_in_spans(const std::string& delivered, EncodingType source, EncodingType target,
                                    const SpanPlan& plan = {}) {
  return convert_in_spans(delivered, converter_start(source, target), plan);
}

struct DetectOutcome {
  EncodingType encoding;
  size_t taken;  // bytes the detector took before it was done
};

inline DetectOutcome detect_in_spans(const std::string& delivered, size_t span_size = 1 << 20) {
  DetectorState state;
  size_t at = 0;
  while (at < delivered.size() && !detector_done(state)) {
    size_t span = std::min(span_size, delivered.size() - at);
    at += detect_bytes(state, delivered.data() + at, span, at + span == delivered.size());
  }
  if (!detector_done(state)) detect_bytes(state, nullptr, 0, true);
  return {detected_encoding(state), at};
}
