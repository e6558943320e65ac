/*
 * Reads HZ tildes and passages a byte at a time into units, and writes units as HZ. On the reading
 * side, place says whether a passage is open and held says what waits for the next byte; the
 * meaning of a tilde comes from the grammar header, and hz_grammar_end lets go what is still held.
 * On the writing side, place tells a run the encoder opened from a passage copied from the input,
 * as each ends by its own rule.
 */
#include "engine/hz_coder.h"

#include "engine/code_tables.h"
#include "engine/gb_coder.h"
#include "engine/hz_grammar.h"
#include "engine/unit_writing.h"
#include "engine/utf8_tables.h"

namespace {

void add_tilde(UnitList& units) { add_unit(units, character_unit('~')); }

HzRead read_in_text(HzGrammarState& state, uint8_t byte, UnitList& units) {
  if (state.held != HzHeld::TILDE) {
    if (byte != '~') return HzRead::TEXT;
    state.held = HzHeld::TILDE;
    return HzRead::TAKEN;
  }
  // Cleared first, so that a byte handed back as text finds nothing held. The second tilde of two
  // is used up as well: ~~{ in GB text gives two tildes and a plain {, not a passage.
  state.held = HzHeld::NOTHING;
  switch (tilde_outside_passage(byte, state.hz_input)) {
    case TildeMeaning::OPEN_PASSAGE:
      state.place = HzPlace::PASSAGE;
      if (state.copy_passages) add_unit(units, bytes_unit(UnitKind::PASSAGE_OPEN, 0, 0));
      return HzRead::TAKEN;
    case TildeMeaning::ONE_TILDE:
      add_tilde(units);
      return HzRead::TAKEN;
    case TildeMeaning::TWO_TILDES:
      add_tilde(units);
      add_tilde(units);
      return HzRead::TAKEN;
    case TildeMeaning::LINE_CONTINUATION:
      return HzRead::TAKEN;
    default:  // TILDE_LINE_END, TILDE_THEN_BYTE: the byte is text of its own
      add_tilde(units);
      return HzRead::TEXT;
  }
}

// A passage copied: each tilde and the byte after it are looked at
// together, and only "~}" ends it.
void read_in_copied_passage(HzGrammarState& state, uint8_t byte, UnitList& units) {
  if (state.held == HzHeld::TILDE) {
    state.held = HzHeld::NOTHING;
    if (byte == '}') {
      state.place = HzPlace::TEXT;
      add_unit(units, bytes_unit(UnitKind::PASSAGE_CLOSE, 0, 0));
    } else {
      // Taking both bytes at once keeps the second tilde of ~~} from closing the passage.
      add_unit(units, bytes_unit(UnitKind::PASSAGE_BYTES, '~' << 8 | byte, 2));
    }
  } else if (byte == '~') {
    state.held = HzHeld::TILDE;
  } else {
    add_unit(units, bytes_unit(UnitKind::PASSAGE_BYTES, byte, 1));
  }
}

void read_in_passage(HzGrammarState& state, uint8_t byte, UnitList& units) {
  switch (state.held) {
    case HzHeld::NOTHING:
      if (byte == '~') {
        state.held = HzHeld::TILDE;
      } else {
        state.held = HzHeld::LEAD;
        state.lead = byte;
      }
      return;
    // The second byte is not checked for a tilde: 0x30 0x7E is the pair 0xB0FE, so a decoded
    // passage can close only between pairs.
    case HzHeld::LEAD:
      state.held = HzHeld::NOTHING;
      add_unit(units, gb_passage_pair_unit(state.lead, byte));
      return;
    case HzHeld::TILDE:
      state.held = HzHeld::NOTHING;
      switch (tilde_inside_passage(byte)) {
        case TildeMeaning::CLOSE_PASSAGE: state.place = HzPlace::TEXT; break;
        case TildeMeaning::ONE_TILDE: add_tilde(units); break;
        case TildeMeaning::LINE_END: add_unit(units, character_unit('\n')); break;
        default: break;  // DROPPED: both bytes
      }
      return;
  }
}

}  // namespace

HzRead hz_grammar_read(HzGrammarState& state, uint8_t byte, UnitList& units) {
  if (state.place == HzPlace::TEXT) return read_in_text(state, byte, units);
  if (state.copy_passages)
    read_in_copied_passage(state, byte, units);
  else
    read_in_passage(state, byte, units);
  return HzRead::TAKEN;
}

void hz_grammar_end(HzGrammarState& state, UnitList& units) {
  if (state.held == HzHeld::TILDE) {
    add_tilde(units);
  } else if (state.held == HzHeld::LEAD) {
    // Unlike the bytes of a whole pair, the lone byte stays as it was read, without the high bit.
    TextUnit unit = bytes_unit(UnitKind::UNDEFINED, state.lead, 1);
    unit.in_passage = true;
    add_unit(units, unit);
  }
  state.held = HzHeld::NOTHING;
}

namespace {

void open_run(HzEncoderState& state, ByteSink& sink) {
  // Nothing is written inside a run or a copied passage, so neighbouring codes share one opening.
  if (state.place != HzOutput::TEXT) return;
  put_byte(sink, '~');
  put_byte(sink, '{');
  state.place = HzOutput::RUN;
}

void close_run(HzEncoderState& state, ByteSink& sink) {
  // A copied passage is not closed here; its own PASSAGE_CLOSE unit does that.
  if (state.place != HzOutput::RUN) return;
  put_byte(sink, '~');
  put_byte(sink, '}');
  state.place = HzOutput::TEXT;
}

void put_code_in_run(HzEncoderState& state, ByteSink& sink, DbcsCode code) {
  open_run(state, sink);
  // The mask clears both high bits: 0xB0A1 goes out as 0x30 0x21.
  put_code_bytes(sink, code & 0x7F7Fu);
}

}  // namespace

void hz_write_unit(HzEncoderState& state, ByteSink& sink, const TextUnit& unit) {
  switch (unit.kind) {
    case UnitKind::TARGET_CODE:
      open_run(state, sink);
      if (unit.length == 2) put_code_bytes(sink, unit.source & 0x7F7Fu);
      return;
    case UnitKind::CHARACTER:
      if (unit.code_point >= 0x80) {
        put_code_in_run(state, sink, unicode_to_gb(unit.code_point));
        return;
      }
      // Inside a run this byte would be read as part of a pair, so the run ends first, before a
      // line end too.
      close_run(state, sink);
      if (unit.code_point == '~') put_byte(sink, '~');
      put_byte(sink, static_cast<uint8_t>(unit.code_point));
      return;
    case UnitKind::UNDEFINED:
      put_code_in_run(state, sink, GB_IDEOGRAPHIC_SPACE);
      return;
    case UnitKind::PLAIN_BYTE:
      close_run(state, sink);
      put_source_bytes(sink, unit);
      return;
    case UnitKind::PASSAGE_OPEN:
      // A run already open just goes on: the code 0xB0A1 and then the passage ~{0#~} come out as
      // ~{0!0#~}.
      if (state.place == HzOutput::TEXT) {
        put_byte(sink, '~');
        put_byte(sink, '{');
      }
      state.place = HzOutput::COPIED;
      return;
    case UnitKind::PASSAGE_BYTES:
      put_source_bytes(sink, unit);
      return;
    case UnitKind::PASSAGE_CLOSE:
      put_byte(sink, '~');
      put_byte(sink, '}');
      state.place = HzOutput::TEXT;
      return;
  }
}

void hz_write_end(HzEncoderState& state, ByteSink& sink) {
  if (state.close_run_at_end) close_run(state, sink);
}
