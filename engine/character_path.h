// The character path: any conversion between two of HZ, GB, BIG5 and UTF-8
// as a decoder, the exchange and an encoder, meeting in units
// (engine/text_units.h). It is the definition the fast coders
// (engine/convert.h, engine/utf8_convert.h) are held against, byte for
// byte; production uses the fast coders.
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
