// GB text's characters: a GB18030 pair or four-byte form as a unit, the
// pair of an HZ passage (GB2312, seven-bit) as one, and the GB encoder,
// which writes the units the exchange gives for a GB target. The reading
// of lead bytes and what follows them is engine/text_decoder.h's, the
// passages' engine/hz_coder.h's.
#pragma once

#include <cstdint>

#include "engine/text_units.h"

// A pair outside passages, read as GB18030: its character, else
// UNDEFINED with both bytes.
TextUnit gb_pair_unit(uint8_t lead, uint8_t trail);

// A pair of an HZ passage, its bytes made eight-bit, read as GBK: its
// character, else UNDEFINED; in_passage either way.
TextUnit gb_passage_pair_unit(uint8_t lead, uint8_t trail);

// A GB18030 four-byte form: its character, with the four bytes as its
// source; false where GB18030 defines none.
bool gb_form_unit(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, TextUnit& unit);

// The GB encoder: ASCII and plain bytes as they stand, target codes in
// their two bytes (a cut one in none), any other character by
// unicode_to_gb, UNDEFINED as the blank.
void gb_write_unit(ByteSink& sink, const TextUnit& unit);
