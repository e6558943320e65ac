// The decoder of GB, BIG5 and HZ text to units: the HZ grammar
// (engine/hz_coder.h) reads tildes and passages, and the pairs outside
// passages are read here in the source's set (engine/gb_coder.h,
// engine/big5_coder.h). The decoders of the three encodings are this one
// with their options: GB and HZ text is GB18030, BIG5 text BIG5, and only
// HZ input folds "~~" and continues lines.
#pragma once

#include <cstdint>

#include "engine/encoding.h"
#include "engine/hz_coder.h"
#include "engine/text_units.h"

// The set of the pairs outside passages.
enum class PairSet : uint8_t { GB18030, BIG5 };

// How a lead byte and what follows are read. CONVERTER: a byte above
// 0x80 pairs with whatever byte follows it, 0x80 is a plain byte, a lone
// lead byte at the end is cut short. UTF8: only 0x81-0xFE lead a pair,
// 0x80 and 0xFF are UNDEFINED alone, and a pair the set does not define
// whose second byte is below 0x80 is its lead byte alone, the second byte
// read afresh (so a lead byte and "~{" open a passage).
enum class Pairing : uint8_t { CONVERTER, UTF8 };

// The bytes held outside passages: a lead byte, a lead byte and a digit,
// and a lead byte after them (perhaps a four-byte form).
enum class TextHeld : uint8_t { NOTHING, LEAD, LEAD_DIGIT, LEAD_DIGIT_LEAD };

struct TextDecoderOptions {
  bool operator==(const TextDecoderOptions&) const = default;
  PairSet set = PairSet::GB18030;
  Pairing pairing = Pairing::CONVERTER;
  bool four_byte_forms = false;  // GB18030's four-byte forms are read
  bool hz_input = false;
  bool copy_passages = false;
};

struct TextDecoderState {
  bool operator==(const TextDecoderState&) const = default;
  TextDecoderOptions options;
  HzGrammarState grammar;
  TextHeld held = TextHeld::NOTHING;
  uint8_t bytes[3] = {};  // the held bytes, in their order
};

// The decoders of the three encodings, with the options a conversion sets
// but for the set and hz_input, which are the encoding's.
TextDecoderState gb_decoder_start(TextDecoderOptions options);
TextDecoderState big5_decoder_start(TextDecoderOptions options);
TextDecoderState hz_decoder_start(TextDecoderOptions options);

// Reads one byte (never a zero byte: the caller passes over them and the
// rest of their piece) into at most UNITS_PER_BYTE units.
void text_decoder_read(TextDecoderState& state, uint8_t byte, UnitList& units);

// The end of input: held bytes let go. A lone lead byte is UNDEFINED of
// one byte; a lead byte and a digit are read as a pair.
void text_decoder_end(TextDecoderState& state, UnitList& units);
