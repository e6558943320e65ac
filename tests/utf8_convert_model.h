// A plain, byte-at-a-time model of the UTF-8 coders (engine/utf8_convert.h),
// written from their rules without any of their fast paths, for the tests
// and the fuzz target to hold the real coders against.
#pragma once

#include <cstdint>
#include <string>

#include "engine/encoding.h"

// The bytes the coders read of delivered input: each piece (as
// reference_pieces cuts them) up to its first zero byte, one after another.
std::string model_read_bytes(const std::string& delivered);

// A code point as UTF-8, any code point up to U+10FFFF.
std::string model_utf8(uint32_t code_point);

// Each LF of the bytes made CR LF.
std::string model_crlf(const std::string& bytes);

// GB, BIG5 or HZ input to UTF-8; with crlf, each LF written is CR LF.
std::string model_to_utf8(const std::string& delivered, EncodingType source, bool crlf = false);

// UTF-8 input to GB, BIG5 or HZ; with crlf, each LF written is CR LF.
std::string model_from_utf8(const std::string& delivered, EncodingType target, bool crlf = false);
