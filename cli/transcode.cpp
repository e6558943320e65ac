#include "cli/transcode.h"

#include "engine/convert.h"
#include "engine/detect.h"

// The converter asks for its least room at each call, and the output stream
// must be able to give that much even without its buffers.
static_assert(convert_room_needed() <= TEXT_OUTPUT_ROOM_LIMIT);

bool convert_text_file(TextFile* input, EncodingType source, TextFile* output, EncodingType target,
                       const CodePairs* mapping) {
  ConverterState state = converter_start(source, target, mapping);
  for (;;) {
    TextBytes bytes = text_input_bytes(input);
    bool last = bytes.size == 0;
    size_t taken = 0;
    CoderProgress progress;
    do {
      TextRoom room = text_output_room(output, convert_room_needed());
      progress = convert_bytes(state, bytes.bytes + taken, bytes.size - taken, room.bytes, room.size, last);
      put_text_output(output, progress.written);
      taken += progress.read;
      // With the room it needs the converter always gets on; should it not,
      // the conversion stops rather than spin.
      if (progress.result == CoderResult::OUTPUT_FULL && progress.read == 0 && progress.written == 0)
        return false;
    } while (progress.result == CoderResult::OUTPUT_FULL);
    if (last) return true;
    take_text_input(input, taken);
  }
}

EncodingType detect_text_file(TextFile* input) {
  DetectorState state;
  while (!detector_done(state)) {
    TextBytes bytes = text_input_bytes(input);
    take_text_input(input, detect_bytes(state, bytes.bytes, bytes.size, bytes.size == 0));
  }
  return detected_encoding(state);
}
