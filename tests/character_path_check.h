// Runs a conversion's fast path (engine/convert.h, engine/utf8_convert.h)
// and its character path (engine/character_path.h) over delivered bytes cut
// into spans: for tests/character_path_test.cpp and fuzz/fuzz_every_pair.cpp.
// Each output room is a buffer of exactly its size, so that a sanitizer
// build catches a store past it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/character_path.h"
#include "engine/convert.h"
#include "engine/utf8_convert.h"
#include "tests/engine_spans.h"
#include "util/block_width.h"

// The twelve conversions between two of the four encodings.
struct EncodingPair {
  EncodingType source;
  EncodingType target;
};
inline const std::vector<EncodingPair>& every_encoding_pair() {
  static const std::vector<EncodingPair> pairs = [] {
    std::vector<EncodingPair> all;
    for (EncodingType source : {ENC_HZ, ENC_GB, ENC_BIG5, ENC_UTF8})
      for (EncodingType target : {ENC_HZ, ENC_GB, ENC_BIG5, ENC_UTF8})
        if (source != target) all.push_back({source, target});
    return all;
  }();
  return pairs;
}

inline const char* encoding_name(EncodingType encoding) {
  switch (encoding) {
    case ENC_HZ: return "Hz";
    case ENC_GB: return "Gb";
    case ENC_BIG5: return "Big5";
    case ENC_UTF8: return "Utf8";
    default: return "Other";
  }
}

// Span sizes taken in turn; a room of `room` bytes, or the coder's least
// room where `room` is 0.
struct PathPlan {
  std::vector<size_t> spans{1 << 20};
  size_t room = 1 << 16;
};

inline size_t room_of(const PathPlan& plan, size_t least_room) { return plan.room == 0 ? least_room : plan.room; }

inline std::string fast_path(BlockWidth width, const std::string& input, EncodingPair pair, bool crlf,
                             const PathPlan& plan = {}) {
  if (pair.source == ENC_UTF8) {
    Utf8EncodeState state = utf8_encode_start(pair.target);
    state.write_crlf = crlf;
    auto call = [&](const char* in, size_t in_size, char* out, size_t out_size, bool last) {
      return encode_from_utf8_at(width, state, in, in_size, out, out_size, last);
    };
    return run_coder_in_spans(call, input, plan.spans, room_of(plan, UTF8_ENCODE_MIN_ROOM));
  }
  if (pair.target == ENC_UTF8) {
    Utf8DecodeState state = utf8_decode_start(pair.source);
    state.write_crlf = crlf;
    auto call = [&](const char* in, size_t in_size, char* out, size_t out_size, bool last) {
      return decode_to_utf8_at(width, state, in, in_size, out, out_size, last);
    };
    return run_coder_in_spans(call, input, plan.spans, room_of(plan, UTF8_DECODE_MIN_ROOM));
  }
  ConverterState state = converter_start(pair.source, pair.target);
  state.write_crlf = crlf;
  auto call = [&](const char* in, size_t in_size, char* out, size_t out_size, bool last) {
    return convert_bytes_at(width, state, in, in_size, out, out_size, last);
  };
  return run_coder_in_spans(call, input, plan.spans, room_of(plan, CONVERT_MIN_ROOM));
}

inline std::string character_path(const std::string& input, EncodingPair pair, bool crlf, const PathPlan& plan = {}) {
  CharacterPathState state = character_path_start(pair.source, pair.target, crlf);
  auto call = [&](const char* in, size_t in_size, char* out, size_t out_size, bool last) {
    return character_path_convert(state, in, in_size, out, out_size, last);
  };
  return run_coder_in_spans(call, input, plan.spans, room_of(plan, CHARACTER_PATH_MIN_ROOM));
}

// One call of the character path with the room of its bound: whether it
// took the whole input, and what it wrote.
inline bool character_path_in_bound(const std::string& input, EncodingPair pair, bool crlf, std::string& out) {
  CharacterPathState state = character_path_start(pair.source, pair.target, crlf);
  std::vector<char> room(character_path_output_bound(state, input.size()));
  CoderProgress progress = character_path_convert(state, input.data(), input.size(), room.data(), room.size(), true);
  out.assign(room.data(), progress.written);
  return progress.result == CoderResult::INPUT_EMPTY && progress.read == input.size();
}
