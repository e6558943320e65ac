// The converter over 32-byte blocks; built with -mavx2 -mbmi -mbmi2 and
// called only where the processor has them.
#include "engine/convert_loops.h"
#include "util/wide_byte_block.h"

CoderProgress convert_bytes_wide(ConverterState& state, const char* input, size_t in_size, char* output,
                                 size_t out_size, bool last) {
  return convert_in_blocks<WideByteBlock>(state, input, in_size, output, out_size, last);
}
