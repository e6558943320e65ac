// The engine over the text streams: the converter and the detector are
// handed an input's delivered bytes and an output's room in place.
#pragma once

#include "cli/chunked_convert.h"
#include "engine/encoding.h"
#include "io/text_file.h"

// Converts input from its current position to its end and appends the
// result to output, with CR LF line ends when crlf is set, else LF. A UTF-8 source or target takes the UTF-8 coders
// (engine/utf8_convert.h), which exchange no characters but those the
// target lacks; otherwise target ENC_HZ selects the encoder, any other the
// decoder, and the converter takes the code tables of source and target.
// False when the converter stopped making progress (it cannot with the room
// the stream gives; the output is then incomplete). A failed read or write
// shows in text_file_failed instead; a failed write ends the conversion at
// the next fill of the input. With chunks.threads above 1, a large input is
// converted in chunks on that many threads (cli/chunked_convert.h), to the
// same bytes.
bool convert_text_file(TextFile* input, EncodingType source, TextFile* output, EncodingType target, bool crlf,
                       const ChunkPlan& chunks = {});

// Appends the UTF-8 byte order mark (EF BB BF) to output.
void put_byte_order_mark(TextFile* output);

// Copies input from its current position to its end into output as it is
// delivered (CR LF read as LF, up to a 0x1A), with CR LF line ends when crlf
// is set, else LF. With byte_order_mark the output starts with EF BB BF,
// unless the text starts with one of its own. False as convert_text_file.
bool copy_text_file(TextFile* input, TextFile* output, bool crlf, bool byte_order_mark);

// Reads from the input's current position until the detector has decided;
// HZ, GB, BIG5 or UTF-8, or ENC_PLAIN when there is nothing to convert
// (also when an input that keeps what it reads has kept all it may, with
// no decision). Leaves the position after the bytes read.
EncodingType detect_text_file(TextFile* input);
