// Encoding detection by content.
#pragma once

#include "engine/encoding.h"
#include "io/text_file.h"

// Reads lines from the input's current position and decides whether it holds
// HZ, GB or BIG5 text, or nothing to convert (ENC_PLAIN). Leaves the position
// after the last line read.
EncodingType detect_encoding(TextFile* input);
