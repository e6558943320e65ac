#include "engine/text_decoder.h"

#include "engine/big5_coder.h"
#include "engine/gb_coder.h"

namespace {

bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

bool is_lead(const TextDecoderOptions& options, uint8_t byte) {
  return options.pairing == Pairing::CONVERTER ? byte > 0x80 : byte >= 0x81 && byte <= 0xFE;
}

TextUnit lone_byte(uint8_t byte) { return bytes_unit(UnitKind::UNDEFINED, byte, 1); }

TextUnit pair_unit(const TextDecoderOptions& options, uint8_t lead, uint8_t trail) {
  return options.set == PairSet::BIG5 ? big5_pair_unit(lead, trail) : gb_pair_unit(lead, trail);
}

// A byte with nothing held, outside passages, that the grammar left as text.
void read_single(TextDecoderState& state, uint8_t byte, UnitList& units) {
  if (is_lead(state.options, byte)) {
    state.held = TextHeld::LEAD;
    state.bytes[0] = byte;
  } else if (byte < 0x80) {
    TextUnit unit = character_unit(byte);
    unit.source = byte;
    unit.length = 1;
    add_unit(units, unit);
  } else if (state.options.pairing == Pairing::CONVERTER) {
    add_unit(units, bytes_unit(UnitKind::PLAIN_BYTE, byte, 1));
  } else {
    add_unit(units, lone_byte(byte));
  }
}

// A lead byte and the byte after it: gives true when that byte is to be
// read afresh (UTF8 pairing, an undefined pair whose second byte is below
// 0x80).
bool read_pair(const TextDecoderOptions& options, uint8_t lead, uint8_t trail, UnitList& units) {
  TextUnit unit = pair_unit(options, lead, trail);
  if (unit.kind == UnitKind::CHARACTER || options.pairing == Pairing::CONVERTER || trail >= 0x80) {
    add_unit(units, unit);
    return false;
  }
  add_unit(units, lone_byte(lead));
  return true;
}

// A lead byte and a digit that start no four-byte form, read as a pair:
// the digit, if read afresh, is a character with nothing held.
void read_lead_and_digit(const TextDecoderOptions& options, uint8_t lead, uint8_t digit, UnitList& units) {
  if (read_pair(options, lead, digit, units)) {
    TextUnit unit = character_unit(digit);
    unit.source = digit;
    unit.length = 1;
    add_unit(units, unit);
  }
}

// A byte after held bytes: gives true when it is to be read afresh.
bool read_after_held(TextDecoderState& state, uint8_t byte, UnitList& units) {
  const TextDecoderOptions& options = state.options;
  uint8_t* held = state.bytes;
  switch (state.held) {
    case TextHeld::LEAD:
      if (options.four_byte_forms && is_digit(byte)) {
        state.held = TextHeld::LEAD_DIGIT;
        held[1] = byte;
        return false;
      }
      state.held = TextHeld::NOTHING;
      return read_pair(options, held[0], byte, units);
    case TextHeld::LEAD_DIGIT:
      if (is_lead(options, byte)) {
        state.held = TextHeld::LEAD_DIGIT_LEAD;
        held[2] = byte;
        return false;
      }
      state.held = TextHeld::NOTHING;
      read_lead_and_digit(options, held[0], held[1], units);
      return true;
    case TextHeld::LEAD_DIGIT_LEAD: {
      if (is_digit(byte)) {
        TextUnit form;
        if (gb_form_unit(held[0], held[1], held[2], byte, form)) {
          state.held = TextHeld::NOTHING;
          add_unit(units, form);
          return false;
        }
        // The first two are no form; the last two may start one.
        read_lead_and_digit(options, held[0], held[1], units);
        state.held = TextHeld::LEAD_DIGIT;
        held[0] = held[2];
        held[1] = byte;
        return false;
      }
      state.held = TextHeld::NOTHING;
      read_lead_and_digit(options, held[0], held[1], units);
      return read_pair(options, held[2], byte, units);
    }
    case TextHeld::NOTHING:
      break;
  }
  return true;
}

TextDecoderState decoder_start(TextDecoderOptions options) {
  TextDecoderState state;
  state.options = options;
  state.grammar.hz_input = options.hz_input;
  state.grammar.copy_passages = options.copy_passages;
  return state;
}

}  // namespace

TextDecoderState gb_decoder_start(TextDecoderOptions options) {
  options.set = PairSet::GB18030;
  options.hz_input = false;
  return decoder_start(options);
}

TextDecoderState big5_decoder_start(TextDecoderOptions options) {
  options.set = PairSet::BIG5;
  options.hz_input = false;
  options.four_byte_forms = false;
  return decoder_start(options);
}

TextDecoderState hz_decoder_start(TextDecoderOptions options) {
  options.set = PairSet::GB18030;
  options.hz_input = true;
  return decoder_start(options);
}

void text_decoder_read(TextDecoderState& state, uint8_t byte, UnitList& units) {
  // A byte read afresh comes back once, with nothing held.
  if (state.held != TextHeld::NOTHING && !read_after_held(state, byte, units)) return;
  if (hz_grammar_read(state.grammar, byte, units) == HzRead::TEXT) read_single(state, byte, units);
}

void text_decoder_end(TextDecoderState& state, UnitList& units) {
  const uint8_t* held = state.bytes;
  switch (state.held) {
    case TextHeld::NOTHING: break;
    case TextHeld::LEAD: add_unit(units, lone_byte(held[0])); break;
    case TextHeld::LEAD_DIGIT: read_lead_and_digit(state.options, held[0], held[1], units); break;
    case TextHeld::LEAD_DIGIT_LEAD:
      read_lead_and_digit(state.options, held[0], held[1], units);
      add_unit(units, lone_byte(held[2]));
      break;
  }
  state.held = TextHeld::NOTHING;
  hz_grammar_end(state.grammar, units);
}
