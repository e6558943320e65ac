// The converter's entry points: the state at the start, and each call on
// the loops of the chosen block width, the 16-byte ones instantiated here
// (engine/convert_loops.h holds the loops).
#include "engine/convert.h"

#include <cstdint>

#include "engine/exchange.h"
#include "engine/utf8_tables.h"
#include "util/block_width.h"
#include "util/byte_block.h"
#include "engine/convert_loops.h"

ConverterState converter_start(EncodingType source, EncodingType target) {
  ConverterState state;
  state.encoder = target == ENC_HZ;
  state.hz_input = source == ENC_HZ;
  if (source == ENC_BIG5) {
    state.outside = &BIG5_TO_GB_PAIRS;  // to GB, and in the runs of HZ
  } else if (target == ENC_BIG5) {
    state.outside = &GB18030_TO_BIG5_PAIRS;
    state.inside = &GB_TO_BIG5_PAIRS;
    state.four_byte_forms = true;
  } else if (source == ENC_GB && target == ENC_HZ) {
    // HZ holds GB2312 only: the other characters of GB18030 are exchanged.
    state.outside = &GB18030_TO_GB2312_PAIRS;
    state.four_byte_forms = true;
  }
  return state;
}

DbcsCode four_byte_form_code(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, bool to_hz) {
  // The forms of the Basic Multilingual Plane from their flat cells.
  if (b1 >= 0x81 && b1 <= 0x84 && b3 >= 0x81 && b3 <= 0xFE && b2 - 0x30u < 10 && b4 - 0x30u < 10) {
    uint32_t index = gb18030_four_index(b1, b2, b3, b4);
    if (index < GB18030_FOUR_BMP_FORMS)
      return to_hz ? gb18030_four_bmp_to_gb2312(index) : gb18030_four_bmp_to_big5(index);
  }
  uint32_t code_point = gb18030_four_to_unicode(b1, b2, b3, b4);
  if (code_point == 0) return 0;
  return to_hz ? exchange_to_gb(code_point) : exchange_to_big5(code_point);
}

size_t convert_output_bound(const ConverterState& state, size_t in_size) {
  // One call takes the whole span when its first stretch can: that needs
  // the growth of each byte and the margin (engine/convert_loops.h), which
  // also covers the bytes held back before the span.
  // CR LF adds at most one byte for each byte taken.
  size_t growth = (state.encoder ? ENCODER_GROWTH : DECODER_GROWTH) + (state.write_crlf ? 1 : 0);
  if (in_size > (SIZE_MAX - ROOM_MARGIN) / growth) return SIZE_MAX;
  size_t room = ROOM_MARGIN + growth * in_size;
  return room < CONVERT_MIN_ROOM ? CONVERT_MIN_ROOM : room;
}

CoderProgress convert_bytes_at(BlockWidth width, ConverterState& state, const char* input, size_t in_size,
                               char* output, size_t out_size, bool last) {
#if HANSWAP_WIDE_BLOCKS
  if (width == BlockWidth::BLOCKS_32) return convert_bytes_wide(state, input, in_size, output, out_size, last);
#else
  (void)width;
#endif
  return convert_in_blocks<ByteBlock>(state, input, in_size, output, out_size, last);
}

CoderProgress convert_bytes(ConverterState& state, const char* input, size_t in_size, char* output,
                            size_t out_size, bool last) {
  return convert_bytes_at(program_block_width(), state, input, in_size, output, out_size, last);
}
