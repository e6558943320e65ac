// BIG5 text's characters: a pair as a unit, read as big5, else cp950,
// else Big5-HKSCS (whose four pairs of two characters carry the second as
// a combining mark), and the BIG5 encoder, which writes the units the
// exchange gives for a BIG5 target. The reading of lead bytes and what
// follows them is engine/text_decoder.h's, the passages' engine/hz_coder.h's.
#pragma once

#include <cstdint>

#include "engine/text_units.h"

// A pair outside passages: its character, else UNDEFINED with both bytes.
TextUnit big5_pair_unit(uint8_t lead, uint8_t trail);

// The BIG5 encoder: as gb_write_unit, with unicode_to_big5 and BIG5's
// blank.
void big5_write_unit(ByteSink& sink, const TextUnit& unit);
