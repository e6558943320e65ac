// The stream converter: copies one open input into one open output, decoding
// or encoding HZ and mapping double-byte characters on the way.
#pragma once

#include "engine/encoding.h"
#include "io/text_file.h"

// Size of the line buffer given to read_text_line and of the output buffer
// that collects one line's converted bytes.
constexpr int CONVERT_LINE_BUFFER_SIZE = 1024;
constexpr int CONVERT_OUTPUT_BUFFER_SIZE = 3072;

// Converts input from its current position to its end and appends the result
// to output. target ENC_HZ selects the encoder, any other the decoder.
void convert_stream(TextFile* input, EncodingType source, TextFile* output,
                    EncodingType target, CodeMapper mapper);
