// A plain, byte-at-a-time model of the stream converter, written from its
// state tables without any of the converter's fast paths, for the tests and
// the fuzz target to hold the real converter against.
#pragma once

#include <string>
#include <vector>

#include "engine/convert.h"
#include "engine/encoding.h"

// gb_to_big5 or big5_to_gb (engine/code_tables.h), a test's own mapping, or
// nullptr for none.
using CodeMapper = DbcsCode (*)(DbcsCode);

struct ModelArgs {
  EncodingType source;
  EncodingType target;
  CodeMapper mapper;
};

// The converter's modes and pending byte (engine/convert.h); each direction
// uses its own mode.
struct ModelState {
  DecoderMode decoder_mode = DecoderMode::ASCII;
  EncoderMode encoder_mode = EncoderMode::PLAIN;
  PendingByte pending = PendingByte::NOTHING;
  int lead = 0;  // the pending lead byte
};

// One byte through the tables; gives what it appends to the output.
std::string model_step(ModelState& s, int b, const ModelArgs& a);

// The writes the converter must make for an input (as the stream delivers
// it): one per line or piece of at most 1023 bytes, each handled up to its
// first zero byte, and one more for a tilde left pending.
std::vector<std::string> model_convert(const std::string& input, const ModelArgs& a);

// Where HZ text first breaks RFC 1843, or npos when it is valid: outside a
// passage every byte is below 0x80 and "~" starts only "~~", "~{" or "~" LF;
// inside one, characters are pairs of bytes 0x21-0x7E and "~" starts only
// "~}". A passage still open at the end is allowed.
size_t model_hz_fault(const std::string& hz);
