// The UTF-8 coders over 32-byte blocks; built with -mavx2 -mbmi -mbmi2 and
// called only where the processor has them.
#include "engine/utf8_convert_loops.h"
#include "util/wide_byte_block.h"

CoderProgress decode_to_utf8_wide(Utf8DecodeState& state, const char* in, size_t in_size, char* out, size_t out_size,
                                  bool last) {
  return decode_to_utf8_in_blocks<WideByteBlock>(state, in, in_size, out, out_size, last);
}

CoderProgress encode_from_utf8_wide(Utf8EncodeState& state, const char* in, size_t in_size, char* out,
                                    size_t out_size, bool last) {
  return encode_from_utf8_in_blocks<WideByteBlock>(state, in, in_size, out, out_size, last);
}
