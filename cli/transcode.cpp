#include "cli/transcode.h"

#include <algorithm>
#include <cstring>

#include "engine/convert.h"
#include "engine/detect.h"
#include "engine/utf8_convert.h"

// Each coder asks for its least room at each call, and the output stream
// must be able to give that much even without its buffers.
static_assert(convert_room_needed() <= TEXT_OUTPUT_ROOM_LIMIT);
static_assert(UTF8_DECODE_MIN_ROOM <= TEXT_OUTPUT_ROOM_LIMIT);
static_assert(UTF8_ENCODE_MIN_ROOM <= TEXT_OUTPUT_ROOM_LIMIT);

namespace {

// Hands the input's delivered bytes and the output's room to one coder
// call after another, `step(input, in_size, output, out_size, last)`, until
// the input is used up, or the output has failed: the rest would only be
// read and converted to be dropped.
template <typename Step>
bool pump(TextFile* input, TextFile* output, size_t least_room, Step step) {
  for (;;) {
    if (text_file_failed(output)) return true;
    TextBytes bytes = text_input_bytes(input);
    bool last = bytes.size == 0;
    if (!convert_span_into_output(output, least_room, bytes.bytes, bytes.size, last, step)) return false;
    if (last) return true;
    take_text_input(input, bytes.size);
  }
}

}  // namespace

bool convert_text_file(TextFile* input, EncodingType source, TextFile* output, EncodingType target, bool crlf,
                       const ChunkPlan& chunks) {
  // Every coder writes each line end as CR LF itself, which spares the
  // output a pass of its own over their bytes. LF line ends go out as they
  // are.
  set_text_output_crlf_from_caller(output, true);
  if (source == ENC_UTF8) {
    Utf8EncodeState state = utf8_encode_start(target);
    state.write_crlf = crlf;
    if (chunks.threads > 1) return convert_in_chunks(input, output, utf8_encode_chunks(state), chunks);
    return pump(input, output, UTF8_ENCODE_MIN_ROOM, [&](const char* in, size_t in_size, char* out, size_t out_size,
                                                         bool last) {
      return encode_from_utf8(state, in, in_size, out, out_size, last);
    });
  }
  if (target == ENC_UTF8) {
    Utf8DecodeState state = utf8_decode_start(source);
    state.write_crlf = crlf;
    if (chunks.threads > 1) return convert_in_chunks(input, output, utf8_decode_chunks(state), chunks);
    return pump(input, output, UTF8_DECODE_MIN_ROOM, [&](const char* in, size_t in_size, char* out, size_t out_size,
                                                         bool last) {
      return decode_to_utf8(state, in, in_size, out, out_size, last);
    });
  }
  ConverterState state = converter_start(source, target);
  state.write_crlf = crlf;
  if (chunks.threads > 1) return convert_in_chunks(input, output, converter_chunks(state, crlf), chunks);
  return pump(input, output, convert_room_needed(),
              [&](const char* in, size_t in_size, char* out, size_t out_size, bool last) {
                return convert_bytes(state, in, in_size, out, out_size, last);
              });
}

void put_byte_order_mark(TextFile* output) {
  static constexpr char MARK[] = "\xEF\xBB\xBF";
  TextRoom room = text_output_room(output, sizeof MARK - 1);
  for (size_t i = 0; i + 1 < sizeof MARK; ++i) room.bytes[i] = MARK[i];
  put_text_output(output, sizeof MARK - 1);
}

bool copy_text_file(TextFile* input, TextFile* output, bool crlf, bool byte_order_mark) {
  set_text_output_crlf_from_caller(output, !crlf);
  static constexpr char MARK[] = "\xEF\xBB\xBF";
  // How many of the text's first bytes match the mark so far; they are held
  // back until it is known whether the text brings a mark of its own.
  size_t marked = byte_order_mark ? 0 : sizeof MARK;
  return pump(input, output, 2 * sizeof MARK, [&](const char* in, size_t in_size, char* out, size_t out_size,
                                                  bool last) -> CoderProgress {
    size_t read = 0;
    size_t written = 0;
    while (marked < sizeof MARK - 1 && read < in_size && in[read] == MARK[marked]) {
      ++marked;
      ++read;
    }
    if (marked < sizeof MARK - 1 && (read < in_size || last)) {
      // No mark of its own: the output's, then the bytes held back.
      for (char c : MARK) {
        if (c != '\0') out[written++] = c;
      }
      for (size_t i = 0; i < marked; ++i) out[written++] = MARK[i];
      marked = sizeof MARK;
    } else if (marked == sizeof MARK - 1) {
      for (char c : MARK) {
        if (c != '\0') out[written++] = c;
      }
      marked = sizeof MARK;
    }
    if (marked < sizeof MARK) return {CoderResult::INPUT_EMPTY, read, written};
    size_t take = std::min(in_size - read, out_size - written);
    if (take > 0) std::memcpy(out + written, in + read, take);  // the last call has no bytes at all
    read += take;
    written += take;
    return {read == in_size ? CoderResult::INPUT_EMPTY : CoderResult::OUTPUT_FULL, read, written};
  });
}

EncodingType detect_text_file(TextFile* input) {
  DetectorState state;
  while (!detector_done(state)) {
    TextBytes bytes = text_input_bytes(input);
    // All that may be kept was read without a decision: nothing to convert.
    if (bytes.size == 0 && text_input_keep_full(input)) return ENC_PLAIN;
    take_text_input(input, detect_bytes(state, bytes.bytes, bytes.size, bytes.size == 0));
  }
  return detected_encoding(state);
}
