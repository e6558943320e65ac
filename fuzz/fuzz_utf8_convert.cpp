// The UTF-8 coders on spans. Each run checks, for the fuzz bytes taken as
// they are, in each direction and for each of GB, BIG5 and HZ, that the
// bytes are those of the byte-at-a-time model (tests/utf8_convert_model.cpp),
// whole, in spans of sizes the input picks with the least output room and
// with a room the input picks, and in one call with the room of the
// coder's bound; and that HZ written from UTF-8 is valid
// RFC 1843 HZ that reads back to UTF-8 as its GB2312 form does; on each
// block width that runs here, with LF written as it is and as CR LF.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/utf8_convert.h"
#include "fuzz/fuzz_check.h"
#include "tests/convert_model.h"
#include "tests/utf8_convert_model.h"
#include "util/block_width.h"

namespace {

template <typename State, typename Call>
std::string run(State state, Call call, const std::string& input, const std::vector<size_t>& spans, size_t room) {
  std::string out;
  std::vector<char> buffer(room);
  size_t at = 0;
  for (size_t turn = 0;; ++turn) {
    size_t span = std::min(spans[turn % spans.size()], input.size() - at);
    bool last = at + span == input.size();
    size_t taken = 0;
    for (;;) {
      CoderProgress progress = call(state, input.data() + at + taken, span - taken, buffer.data(), room, last);
      fuzz_check(progress.read <= span - taken && progress.written <= room, "a call stays within its spans");
      out.append(buffer.data(), progress.written);
      taken += progress.read;
      if (progress.result == CoderResult::INPUT_EMPTY) break;
      fuzz_check(progress.read > 0 || progress.written > 0, "a call with the least room makes progress");
    }
    fuzz_check(taken == span, "INPUT_EMPTY reads the whole span");
    at += span;
    if (last) return out;
  }
}

// The coder's bytes from a fresh state are the model's: whole, in the
// spans the input picks with the least room, and with more room.
template <typename State, typename Call>
void check_spans(const State& fresh, Call call, const std::string& input, const std::string& expected,
                 const std::vector<size_t>& spans, size_t least_room, size_t extra_room) {
  fuzz_check(run(fresh, call, input, {input.size() + 1}, 1 << 16) == expected, "the model's bytes, whole");
  std::string in_spans = run(fresh, call, input, spans, least_room);
  fuzz_check(in_spans == expected, "the same in spans, least room", in_spans, expected);
  fuzz_check(run(fresh, call, input, spans, least_room + extra_room) == expected, "the same, more room");
}

// One call with the room of the coder's bound takes the whole input and
// writes the model's bytes.
template <typename State, typename Call, typename Bound>
void check_bound(State state, Call call, Bound bound, const std::string& input, const std::string& expected) {
  std::vector<char> room(bound(state, input.size()));
  CoderProgress progress = call(state, input.data(), input.size(), room.data(), room.size(), true);
  fuzz_check(progress.result == CoderResult::INPUT_EMPTY && progress.read == input.size(),
             "the bound's room takes all in one call");
  fuzz_check(std::string(room.data(), progress.written) == expected, "the model's bytes, in the bound's room");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick the spans and the room; the rest is the input.
  std::vector<size_t> spans = {1u + data[0] % 37, 1u + data[0] * 7u % 1029, 1};
  size_t extra_room = data[1];
  std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  for (BlockWidth width : {BlockWidth::BLOCKS_16, BlockWidth::BLOCKS_32}) {
    if (!block_width_runs_here(width)) continue;
    auto decode = [width](Utf8DecodeState& state, const char* in, size_t in_size, char* out, size_t out_size,
                          bool last) { return decode_to_utf8_at(width, state, in, in_size, out, out_size, last); };
    auto encode = [width](Utf8EncodeState& state, const char* in, size_t in_size, char* out, size_t out_size,
                          bool last) { return encode_from_utf8_at(width, state, in, in_size, out, out_size, last); };
    for (bool crlf : {false, true}) {
      for (EncodingType encoding : {ENC_GB, ENC_BIG5, ENC_HZ}) {
        std::string expected = model_to_utf8(input, encoding, crlf);
        Utf8DecodeState decoder = utf8_decode_start(encoding);
        decoder.write_crlf = crlf;
        check_spans(decoder, decode, input, expected, spans, UTF8_DECODE_MIN_ROOM, extra_room);
        check_bound(decoder, decode, utf8_decode_output_bound, input, expected);

        expected = model_from_utf8(input, encoding, crlf);
        Utf8EncodeState encoder = utf8_encode_start(encoding);
        encoder.write_crlf = crlf;
        check_spans(encoder, encode, input, expected, spans, UTF8_ENCODE_MIN_ROOM, extra_room);
        check_bound(encoder, encode, utf8_encode_output_bound, input, expected);
        if (encoding == ENC_HZ && !crlf) {
          fuzz_check(model_hz_fault(expected) == std::string::npos, "HZ from UTF-8 is valid HZ", expected);
          std::string gb = model_from_utf8(input, ENC_GB);
          fuzz_check(model_to_utf8(expected, ENC_HZ) == model_to_utf8(gb, ENC_GB) || gb.find('~') != std::string::npos,
                     "HZ from UTF-8 reads as its GB form does");
        }
      }
    }
  }
  return 0;
}
