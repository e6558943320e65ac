// The character path: any conversion between two of HZ, GB, BIG5 and UTF-8
// as a decoder, the exchange and an encoder, meeting in units
// (engine/text_units.h). It is the definition the fast coders
// (engine/convert.h, engine/utf8_convert.h) are held against, byte for
// byte (tests/character_path_test.cpp, fuzz/fuzz_every_pair.cpp);
// production uses the fast coders.
//
// Units: a character (its code point, and the pair or four-byte form it
// was read from, and whether inside an HZ passage), bytes the source's set
// reads as no character, a single plain byte, a code of the target's set,
// and, for HZ output, the input's own passages copied as they stand.
//
// Decoders (engine/text_decoder.h): GB, BIG5 and HZ text through the HZ
// grammar (engine/hz_coder.h) and the set's pairs (engine/gb_coder.h,
// engine/big5_coder.h); UTF-8 text (engine/utf8_coder.h). The conversion
// sets their options: the converter's pairing (a lead byte with whatever
// byte follows) or the UTF-8 decoder's; four-byte forms read for GB and HZ
// text to BIG5, GB to HZ and everything to UTF-8; passages copied for HZ
// output.
//
// The exchange (exchange_unit, engine/exchange.h) maps each unit to what
// the target writes: the code tables' cell where the code read lies in
// their range, else the character's exchange, else the blank; the
// identity to UTF-8, unicode_to_gb or unicode_to_big5 from it.
//
// Encoders: GB and BIG5 write codes as they stand; HZ writes runs, closes
// them before single bytes, doubles each tilde and copies the input's
// passages; UTF-8 writes characters. The pieces of a line and the zero
// bytes are engine/coder_loops.h's, as for the fast coders.
//
// Which fast path is the composition of what: convert.h's flat tables
// GB18030_TO_BIG5_PAIRS, GB_TO_BIG5_PAIRS (passages), GB18030_TO_GB2312_PAIRS
// and BIG5_TO_GB_PAIRS are the GB or BIG5 decoder's unit through the
// legacy exchange, and gb18030_four_bmp_cells a form's; its encoder
// direction is those with the HZ encoder. utf8_convert.h's pair forms are
// the decoder's characters with the UTF-8 encoder, and its three-byte
// codes the UTF-8 decoder's characters through unicode_to_gb or
// unicode_to_big5 with the GB, BIG5 or HZ encoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/coder_result.h"
#include "engine/encoding.h"
#include "engine/exchange.h"
#include "engine/hz_coder.h"
#include "engine/text_decoder.h"
#include "engine/utf8_coder.h"

// The least output room that lets every call make progress.
constexpr size_t CHARACTER_PATH_MIN_ROOM = 32;

struct CharacterPathState {
  bool operator==(const CharacterPathState&) const = default;
  EncodingType source = ENC_GB;
  EncodingType target = ENC_BIG5;
  bool write_crlf = false;  // each LF written goes out as CR LF

  TextDecoderState text;  // the decoder of GB, BIG5 and HZ input
  Utf8ReaderState utf8;   // the decoder of UTF-8 input
  ExchangeRoute route = ExchangeRoute::GB_TO_BIG5;
  HzEncoderState hz;  // the HZ encoder's

  size_t piece_used = 0;  // bytes of the current piece already taken
  size_t skip = 0;        // bytes of a piece still to pass over after its zero byte
};

// A fresh state for one input: source and target two different
// encodings of ENC_HZ, ENC_GB, ENC_BIG5 and ENC_UTF8.
CharacterPathState character_path_start(EncodingType source, EncodingType target, bool write_crlf);

// The output room with which one call takes all of in_size bytes and
// applies the end; SIZE_MAX where the count does not fit.
size_t character_path_output_bound(const CharacterPathState& state, size_t in_size);

// Converts in[0, in_size) into out[0, out_size), as the fast coders do:
// INPUT_EMPTY when all was read (and with last the end applied),
// OUTPUT_FULL when the room ran short. Gives OUTPUT_FULL having done
// nothing with less than CHARACTER_PATH_MIN_ROOM. Writes nothing past
// `written`.
CoderProgress character_path_convert(CharacterPathState& state, const char* in, size_t in_size, char* out,
                                     size_t out_size, bool last);
