// The stream converter, as pure code over buffers that its caller owns: it
// decodes or encodes HZ and maps double-byte characters while it copies the
// delivered bytes of an input (CR LF already made LF, cut at the first 0x1A)
// into converted bytes (each LF one byte, or CR LF with write_crlf: the
// bytes of expand_line_ends over the LF output). The caller hands over the
// input as it comes, in spans of any size, and says which span is the last;
// the state carries every pending byte, mode and piece from one span to
// the next, so that the bytes produced do not depend on how the input was
// cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/code_tables.h"
#include "engine/coder_result.h"
#include "engine/encoding.h"
#include "util/block_width.h"

// The least output room that lets every call make progress: a call given
// less does nothing and says OUTPUT_FULL. A stream that lends the converter
// its room must be able to give this much at once.
constexpr size_t CONVERT_MIN_ROOM = 64;
constexpr size_t convert_room_needed() { return CONVERT_MIN_ROOM; }

// Where the decoder is: outside an HZ passage, or inside one (GB mode).
enum class DecoderMode : uint8_t { ASCII, GB };
// Where the encoder is: among plain bytes, in a run of characters it opened
// with "~{", or in a passage the input opened itself, copied as it is.
enum class EncoderMode : uint8_t { PLAIN, RUN, PASS_THROUGH };
// The bytes a state holds back until the next one tells what they mean: a
// tilde, a lead byte, or the start of a GB18030 four-byte form (a lead byte
// and a digit, and then a second lead byte).
enum class PendingByte : uint8_t { NOTHING, TILDE, LEAD, LEAD_DIGIT, LEAD_DIGIT_LEAD };

struct ConverterState {
  bool operator==(const ConverterState&) const = default;
  bool encoder = false;       // target HZ
  bool write_crlf = false;    // each LF the converter writes goes out as CR LF
  // HZ input: outside a passage "~~" is one "~", and "~" LF is a line
  // continuation, both bytes dropped.
  bool hz_input = false;
  // GB text outside passages is read as GB18030: a lead byte, a digit, a
  // lead byte and a digit that GB18030 defines are one character.
  bool four_byte_forms = false;
  // The codes of characters outside passages (the encoder's runs), and of
  // those inside HZ passages (the decoder's only, and only where it maps
  // outside them too); none: codes keep their values.
  const CodePairs* outside = nullptr;
  const CodePairs* inside = nullptr;

  DecoderMode decoder_mode = DecoderMode::ASCII;  // the decoder's only
  EncoderMode encoder_mode = EncoderMode::PLAIN;  // the encoder's only
  PendingByte pending = PendingByte::NOTHING;
  uint8_t lead = 0;         // the pending lead byte
  uint8_t digit = 0;        // the digit after it (LEAD_DIGIT, LEAD_DIGIT_LEAD)
  uint8_t second_lead = 0;  // the lead byte after that (LEAD_DIGIT_LEAD)

  size_t piece_used = 0;  // bytes of the current piece already taken
  size_t skip = 0;        // bytes of a piece still to pass over after its zero byte
};

// A fresh state for one input, with the tables its conversion reads: GB
// text to BIG5 through GB18030_TO_BIG5_PAIRS outside passages and
// GB_TO_BIG5_PAIRS inside them; BIG5 text to GB and to HZ through
// BIG5_TO_GB_PAIRS; GB text to HZ through GB18030_TO_GB2312_PAIRS; HZ to GB
// unmapped. Four-byte forms are read wherever GB text is mapped outside
// passages.
ConverterState converter_start(EncodingType source, EncodingType target);

// The output room with which one call of convert_bytes on `state` takes
// all of in_size input bytes, whatever is pending (and, with last, applies
// the end of input): at least CONVERT_MIN_ROOM. The bytes written are never
// more; the rest of the room is written over by blocks stored whole.
size_t convert_output_bound(const ConverterState& state, size_t in_size);

// Converts input[0, in_size) into output[0, out_size): gives how many bytes
// it read and wrote, and INPUT_EMPTY when it read all of the input, or
// OUTPUT_FULL when the output ran short (call again with the rest of the
// input and fresh room). last marks the input's final span: once it is all
// read, the end of input is applied (a pending tilde is written, a pending
// lead byte dropped, a lead byte and digit written as a character, an open
// run left open). With out_size of at least
// CONVERT_MIN_ROOM a call OUTPUT_FULL has always read or written something;
// with less it does nothing and gives OUTPUT_FULL.
CoderProgress convert_bytes(ConverterState& state, const char* input, size_t in_size, char* output,
                            size_t out_size, bool last);

// convert_bytes on the loops of `width`, which must run here
// (block_width_runs_here); convert_bytes takes the program's width.
CoderProgress convert_bytes_at(BlockWidth width, ConverterState& state, const char* input, size_t in_size,
                               char* output, size_t out_size, bool last);
