// The HZ grammar on units, once: the decoder's part that reads tildes and
// passages ("~{" ... "~}") in HZ text and in the GB and BIG5 text that may
// hold passages too (engine/text_decoder.h gives it every byte that no
// pair holds), and the HZ encoder, which writes runs of seven-bit pairs.
// What a tilde and the byte after it mean is engine/hz_grammar.h's.
#pragma once

#include <cstdint>

#include "engine/text_units.h"

// Where the grammar is in its input: in text, or in a passage.
enum class HzPlace : uint8_t { TEXT, PASSAGE };
// What it holds until the next byte tells: a tilde, or in a passage a
// pair's first byte.
enum class HzHeld : uint8_t { NOTHING, TILDE, LEAD };

struct HzGrammarState {
  bool operator==(const HzGrammarState&) const = default;
  // HZ input: "~~" outside passages is one "~", "~" LF is dropped.
  bool hz_input = false;
  // The passages are copied as they stand (for HZ output), not decoded:
  // only "~}" is looked for in them, after each tilde.
  bool copy_passages = false;
  HzPlace place = HzPlace::TEXT;
  HzHeld held = HzHeld::NOTHING;
  uint8_t lead = 0;
};

// What the grammar did with a byte: took it, or left it to the text's
// reader as text outside passages (after the units of a tilde before it).
enum class HzRead : uint8_t { TAKEN, TEXT };

// Reads one byte, given that the text's reader holds nothing; a passage's
// pairs are pairs whatever their bytes.
HzRead hz_grammar_read(HzGrammarState& state, uint8_t byte, UnitList& units);

// The end of input: a held tilde is a tilde, a held first byte UNDEFINED.
void hz_grammar_end(HzGrammarState& state, UnitList& units);

// Where the HZ encoder is in its output: among single bytes, in a run of
// pairs it opened with "~{", or in a passage of the input, copied.
enum class HzOutput : uint8_t { TEXT, RUN, COPIED };

struct HzEncoderState {
  bool operator==(const HzEncoderState&) const = default;
  // The end closes an open run (UTF-8 input); the legacy conversions leave
  // it open.
  bool close_run_at_end = false;
  HzOutput place = HzOutput::TEXT;
};

// Writes a unit the exchange gave for HZ output: a target code in a run
// (opened first, a cut code opens it and writes nothing), a single byte
// after the run is closed, each tilde as "~~"; an input passage copied, an
// open run's "~{" serving as its opening.
void hz_write_unit(HzEncoderState& state, ByteSink& sink, const TextUnit& unit);

void hz_write_end(HzEncoderState& state, ByteSink& sink);
