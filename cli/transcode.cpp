#include "cli/transcode.h"

#include "engine/convert.h"
#include "engine/detect.h"

void convert_text_file(TextFile* input, EncodingType source, TextFile* output, EncodingType target,
                       const CodePairs* mapping) {
  ConverterState state = converter_start(source, target, mapping);
  for (;;) {
    TextBytes bytes = text_input_bytes(input);
    bool last = bytes.size == 0;
    size_t taken = 0;
    do {
      TextRoom room = text_output_room(output, CONVERT_MIN_ROOM);
      ConvertProgress progress =
          convert_bytes(state, bytes.bytes + taken, bytes.size - taken, room.bytes, room.size, last);
      put_text_output(output, progress.produced);
      taken += progress.consumed;
    } while (taken < bytes.size);
    if (last) return;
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
