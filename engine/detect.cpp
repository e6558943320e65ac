// Placeholder until detection by content lands: nothing to convert.
#include "engine/detect.h"

EncodingType detect_encoding(TextFile*) { return ENC_PLAIN; }
