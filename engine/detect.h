// Encoding detection by content.
#pragma once

#include "engine/encoding.h"
#include "io/text_file.h"

// Reads lines from the input's current position and decides whether it holds
// HZ, GB or BIG5 text, or nothing to convert (ENC_PLAIN): ASCII text, and
// text in UTF-8 or UTF-16 (a byte order mark, or well-formed UTF-8 with a
// multi-byte sequence in what is read). Leaves the position after the last
// line read.
EncodingType detect_encoding(TextFile* input);
