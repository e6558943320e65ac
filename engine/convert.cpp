// Placeholder: the stream converter lands separately.
#include "engine/convert.h"

void convert_stream(TextFile*, EncodingType, TextFile*, EncodingType, CodeMapper) {}
