// The UTF-8 coders, as pure code over buffers that their caller owns: GB,
// BIG5 or HZ text to UTF-8, and UTF-8 text to GB, BIG5 or HZ. Like the
// stream converter (engine/convert.h) they take the delivered bytes of an
// input (CR LF already made LF, cut at the first 0x1A) in spans of any
// size, and write each LF as one byte, or as CR LF when the state's
// write_crlf is set (the bytes are then those of expand_line_ends,
// util/line_ends.h, over the output without it); the state carries
// everything pending from one span to the next, so that the bytes produced
// do not depend on how the input was cut.
//
// Both read their input as the converter does: a line is handled in pieces
// of LINE_PIECE_SIZE bytes counted from its start, and a zero byte ends
// the handling of its piece (the bytes after it, up to the piece's end, are
// passed over). What is left is read as one stream of bytes: a character
// cut by a zero byte is finished by the first byte after the passed-over
// ones, as the converter pairs them (the bytes of a four-byte form too).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/coder_result.h"
#include "engine/encoding.h"
#include "util/block_width.h"

// ---- To UTF-8 -------------------------------------------------------------
//
// Each character is written as it is. Outside an HZ passage a pair is read
// in the source's set: GB (and the eight-bit pairs of HZ input) as GB18030,
// BIG5 as big5, else cp950, else Big5-HKSCS; the lead bytes are 0x81-0xFE
// for both. GB18030's four-byte forms (a lead byte, a digit 0x30-0x39, a
// lead byte, a digit) that it defines are one character each, those beyond
// the Basic Multilingual Plane written in four bytes of UTF-8; so are the
// Big5-HKSCS characters beyond it, and its four codes of two characters
// (0x8862 is U+00CA U+0304) are written as both. Inside a passage ("~{" ...
// "~}", in every source) a pair is GB2312 with its high bits cleared, read
// as GBK. A pair its set does not define is U+FFFD; out of a passage, when
// its second byte is below 0x80, the U+FFFD stands for the lead byte alone
// and the second byte is read on its own (so a lead byte and a digit that
// start no four-byte form are U+FFFD and the digit). 0x80, 0xFF and a lead
// byte left at the end are U+FFFD. No byte order mark is written.
//
// The tildes are read as the converter reads them: outside a passage "~{"
// opens one, in HZ input "~~" is one "~" and "~" LF is dropped (a line
// continuation), in GB and BIG5 input both are copied; inside a passage "~}"
// closes it, "~~" is "~", "~" LF is LF, and "~" with any other byte is
// dropped with it.

// The least output room that lets every call of decode_to_utf8 make
// progress: one byte read writes at most 9 (after a held lead byte, digit
// and lead byte: U+FFFD and the digit, then U+FFFD for the second lead byte
// and the byte itself, an LF made CR LF), and the end at most 7. A call
// given less returns OUTPUT_FULL having read and written nothing.
constexpr size_t UTF8_DECODE_MIN_ROOM = 16;

// Where a coder stands among HZ passages: the decoder in its input's, the
// HZ encoder in its output's (its runs of characters, "~{" ... "~}").
enum class HzPassage : uint8_t { OUTSIDE, INSIDE };

// The bytes the decoder has read and holds until what follows tells what
// they are: a tilde, a lead byte, or the start of a GB18030 four-byte form
// (a lead byte and a digit, and a lead byte after them).
enum class DecodePending : uint8_t { NOTHING, TILDE, LEAD, LEAD_DIGIT, LEAD_DIGIT_LEAD };

struct Utf8DecodeState {
  bool operator==(const Utf8DecodeState&) const = default;
  bool hz_input = false;    // "~~" outside a passage is one "~", "~" LF is dropped
  bool big5 = false;        // pairs outside passages are BIG5, else GB
  bool write_crlf = false;  // each LF the coder writes goes out as CR LF

  HzPassage passage = HzPassage::OUTSIDE;
  DecodePending pending = DecodePending::NOTHING;
  uint8_t held[3] = {};  // the bytes pending holds, in their order (not the tilde)

  size_t piece_used = 0;  // bytes of the current piece already taken
  size_t skip = 0;        // bytes of a piece still to pass over after its zero byte
};

// The output room with which one call of decode_to_utf8 from `state` takes
// all of in_size bytes, whatever they are, and applies the end: at most 3
// bytes are written for each byte read or held, and the room a step takes
// is left over besides. At least UTF8_DECODE_MIN_ROOM; SIZE_MAX where the
// count does not fit.
size_t utf8_decode_output_bound(const Utf8DecodeState& state, size_t in_size);

// A fresh state for one input in `source`: ENC_GB, ENC_BIG5 or ENC_HZ.
Utf8DecodeState utf8_decode_start(EncodingType source);

// Reads in[0, in_size) and writes UTF-8 to out[0, out_size). Stops with
// OUTPUT_FULL when fewer than the bytes the next step may take are left,
// having read every byte it wrote for and nothing more; call again with the
// rest of the input and more room. last marks the input's final span: once
// all of it is read the end is applied (a pending tilde is written, pending
// lead bytes are U+FFFD, a pending digit is copied), and INPUT_EMPTY says it
// was. out_size must be at least UTF8_DECODE_MIN_ROOM. The bytes of out
// past the `written` that it gives (within out_size) may have been stored
// to: the loops store whole blocks and whole four-byte forms, and leave
// there what is not output.
CoderProgress decode_to_utf8(Utf8DecodeState& state, const char* in, size_t in_size, char* out,
                             size_t out_size, bool last);

// decode_to_utf8 on the loops of `width`, which must run here
// (block_width_runs_here); decode_to_utf8 takes the program's width.
CoderProgress decode_to_utf8_at(BlockWidth width, Utf8DecodeState& state, const char* in, size_t in_size, char* out,
                                size_t out_size, bool last);

// ---- From UTF-8 -----------------------------------------------------------
//
// A byte order mark at the very start is dropped. ASCII is copied; every
// other character gets unicode_to_gb's code (GB and HZ) or unicode_to_big5's
// (BIG5). Every malformed sequence, each maximal part of one as the WHATWG
// Encoding Standard's UTF-8 decoder counts them (overlong forms, surrogates
// and code points past U+10FFFF included), is the target's full-width blank.
// HZ output is RFC 1843 HZ: the characters are written in runs opened with
// "~{" and closed with "~}" before any single byte and at the end; every
// tilde is text and is written "~~".

// The least output room that lets every call of encode_from_utf8 make
// progress: one byte read writes at most 8 ("~{" and a blank for a cut
// sequence, then "~}~~" for a tilde, or "~}" CR LF for an LF), and the end
// at most 6. A call given less returns OUTPUT_FULL having read and written
// nothing.
constexpr size_t UTF8_ENCODE_MIN_ROOM = 16;

struct Utf8EncodeState {
  bool operator==(const Utf8EncodeState&) const = default;
  EncodingType target = ENC_GB;  // ENC_GB, ENC_BIG5 or ENC_HZ
  bool write_crlf = false;       // each LF the coder writes goes out as CR LF

  bool at_start = true;  // nothing read yet but what may be a byte order mark
  HzPassage passage = HzPassage::OUTSIDE;  // HZ: inside a run of characters
  // The sequence being read: its code point so far, the bytes still
  // needed, and the range its next byte must lie in.
  uint32_t code_point = 0;
  uint8_t needed = 0;
  uint8_t lower = 0x80;
  uint8_t upper = 0xBF;

  size_t piece_used = 0;
  size_t skip = 0;
};

// The output room with which one call of encode_from_utf8 from `state`
// takes all of in_size bytes, whatever they are, and applies the end: at
// most 4 bytes are written for each byte read and for a sequence held
// unfinished, and the room a step takes is left over besides. At least
// UTF8_ENCODE_MIN_ROOM; SIZE_MAX where the count does not fit.
size_t utf8_encode_output_bound(const Utf8EncodeState& state, size_t in_size);

// A fresh state for one UTF-8 input converted to `target`: ENC_GB,
// ENC_BIG5 or ENC_HZ.
Utf8EncodeState utf8_encode_start(EncodingType target);

// As decode_to_utf8, the other way: the end writes a blank for a sequence
// left unfinished and closes an open HZ run. out_size must be at least
// UTF8_ENCODE_MIN_ROOM; the bytes of out past `written` may have been
// stored to, as there.
CoderProgress encode_from_utf8(Utf8EncodeState& state, const char* in, size_t in_size, char* out,
                               size_t out_size, bool last);

// encode_from_utf8 on the loops of `width`, as decode_to_utf8_at.
CoderProgress encode_from_utf8_at(BlockWidth width, Utf8EncodeState& state, const char* in, size_t in_size,
                                  char* out, size_t out_size, bool last);
