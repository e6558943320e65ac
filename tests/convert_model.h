// A plain, byte-at-a-time model of the stream converter, written from the
// rules of the conversions (which table a character is read through, how
// HZ and GB18030 bytes make characters) with states of its own and none of
// the converter's fast paths, for the tests and the fuzz target to hold the
// real converter against.
#pragma once

#include <string>
#include <vector>

#include "engine/encoding.h"

// A mapping of codes, for a test mapping of its own.
using CodeMapper = DbcsCode (*)(DbcsCode);

// A conversion, with the characters read through the tables the program
// uses for it; a test mapping, where given, takes the place of the tables
// wherever the decoder maps (outside passages, and inside them for a BIG5
// target) and of BIG5 text's table on its way to HZ.
struct ModelArgs {
  EncodingType source;
  EncodingType target;
  CodeMapper test_mapper = nullptr;
};

// Where the reading is: in plain text (outside HZ passages; for HZ output,
// among plain bytes), in an HZ passage of the input (decoder), in a run of
// characters the HZ output opened, or in a passage of the input that the HZ
// output copies (encoder).
enum class ModelPlace { TEXT, PASSAGE, RUN, COPIED };

struct ModelState {
  ModelPlace place = ModelPlace::TEXT;
  // The bytes read but not yet written: "~", a lead byte, or a lead byte
  // and a digit and perhaps a lead byte after them (a GB18030 four-byte
  // form so far).
  std::string held;
};

// One byte through the rules; gives what it appends to the output.
std::string model_step(ModelState& s, int b, const ModelArgs& a);

// The writes the converter must make for an input (as the stream delivers
// it): one per line or piece of at most 1023 bytes, each handled up to its
// first zero byte, and one more for the bytes still held at the end.
std::vector<std::string> model_convert(const std::string& input, const ModelArgs& a);

// Where HZ text first breaks RFC 1843, or npos when it is valid: outside a
// passage every byte is below 0x80 and "~" starts only "~~", "~{" or "~" LF;
// inside one, characters are pairs of bytes 0x21-0x7E and "~" starts only
// "~}". A passage still open at the end is allowed.
size_t model_hz_fault(const std::string& hz);
