// The converter's entry points: the state at the start, and each call on
// the loops of the chosen block width, the 16-byte ones instantiated here
// (engine/convert_loops.h holds the loops).
#include "engine/convert.h"

#include <cstdint>

#include "util/block_width.h"
#include "util/byte_block.h"
#include "engine/convert_loops.h"

ConverterState converter_start(EncodingType source, EncodingType target, const CodePairs* mapping) {
  ConverterState state;
  state.encoder = target == ENC_HZ;
  state.hz_input = source == ENC_HZ;
  state.map_passages = target == ENC_BIG5;
  // Only BIG5 text is mapped on its way into HZ.
  state.mapping = state.encoder && source != ENC_BIG5 ? nullptr : mapping;
  return state;
}

size_t convert_output_bound(const ConverterState& state, size_t in_size) {
  // One call takes the whole span when its first stretch can: that needs
  // the growth of each byte and the margin (engine/convert_loops.h).
  size_t growth = state.encoder ? ENCODER_GROWTH : DECODER_GROWTH;
  if (in_size > (SIZE_MAX - ROOM_MARGIN) / growth) return SIZE_MAX;
  size_t room = ROOM_MARGIN + growth * in_size;
  return room < CONVERT_MIN_ROOM ? CONVERT_MIN_ROOM : room;
}

CoderProgress convert_bytes(ConverterState& state, const char* input, size_t in_size, char* output,
                            size_t out_size, bool last) {
#if HANSWAP_WIDE_BLOCKS
  if (chosen_block_width() == BlockWidth::BLOCKS_32)
    return convert_bytes_wide(state, input, in_size, output, out_size, last);
#endif
  return convert_in_blocks<ByteBlock>(state, input, in_size, output, out_size, last);
}
