#include "cli/transcode.h"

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
    size_t taken = 0;
    CoderProgress progress;
    do {
      TextRoom room = text_output_room(output, least_room);
      progress = step(bytes.bytes + taken, bytes.size - taken, room.bytes, room.size, last);
      put_text_output(output, progress.written);
      taken += progress.read;
      // With the room it needs a coder always gets on; should it not, the
      // conversion stops rather than spin.
      if (progress.result == CoderResult::OUTPUT_FULL && progress.read == 0 && progress.written == 0)
        return false;
    } while (progress.result == CoderResult::OUTPUT_FULL);
    if (last) return true;
    take_text_input(input, taken);
  }
}

}  // namespace

bool convert_text_file(TextFile* input, EncodingType source, TextFile* output, EncodingType target,
                       const CodePairs* mapping, bool crlf) {
  // The UTF-8 coders write each line end as CR LF themselves, which spares
  // the output a pass of its own over their bytes; the converter's LF is
  // made CR LF by the output. LF line ends go out as they are.
  bool coders = source == ENC_UTF8 || target == ENC_UTF8;
  set_text_output_crlf_from_caller(output, coders || !crlf);
  if (source == ENC_UTF8) {
    Utf8EncodeState state = utf8_encode_start(target);
    state.write_crlf = crlf;
    return pump(input, output, UTF8_ENCODE_MIN_ROOM, [&](const char* in, size_t in_size, char* out, size_t out_size,
                                                         bool last) {
      return encode_from_utf8(state, in, in_size, out, out_size, last);
    });
  }
  if (target == ENC_UTF8) {
    Utf8DecodeState state = utf8_decode_start(source);
    state.write_crlf = crlf;
    return pump(input, output, UTF8_DECODE_MIN_ROOM, [&](const char* in, size_t in_size, char* out, size_t out_size,
                                                         bool last) {
      return decode_to_utf8(state, in, in_size, out, out_size, last);
    });
  }
  ConverterState state = converter_start(source, target, mapping);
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
