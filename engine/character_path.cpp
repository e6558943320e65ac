#include "engine/character_path.h"

#include "engine/big5_coder.h"
#include "engine/coder_loops.h"
#include "engine/gb_coder.h"
#include "engine/utf8_coder.h"

namespace {

// One byte's units, exchanged and written.
void write_units(CharacterPathState& state, const UnitList& units, ByteSink& sink) {
  for (size_t i = 0; i < units.count; ++i) {
    TextUnit unit = exchange_unit(state.route, units.unit[i]);
    switch (state.target) {
      case ENC_HZ: hz_write_unit(state.hz, sink, unit); break;
      case ENC_BIG5: big5_write_unit(sink, unit); break;
      case ENC_UTF8: utf8_write_unit(sink, unit); break;
      default: gb_write_unit(sink, unit); break;
    }
  }
}

void convert_byte(CharacterPathState& state, uint8_t byte, ByteSink& sink) {
  UnitList units;
  if (state.source == ENC_UTF8)
    utf8_read_byte(state.utf8, byte, units);
  else
    text_decoder_read(state.text, byte, units);
  write_units(state, units, sink);
}

// The path's parts for engine/coder_loops.h's outer loop, which gives the
// pieces, the zero bytes and the room. No byte writes more than STEP_ROOM,
// nor more than FAST_GROWTH for each byte taken, but for HELD_ROOM for
// the bytes held before; the sinks are bounded by that reckoning, so a
// wrong one stops the program rather than write past the room.
struct PathCoder {
  static constexpr size_t MIN_ROOM = CHARACTER_PATH_MIN_ROOM;
  static constexpr size_t STEP_ROOM = 16;
  static size_t step_room(const CharacterPathState&) { return STEP_ROOM; }
  static constexpr size_t END_ROOM = 16;
  static constexpr size_t FAST_GROWTH = 5;
  static constexpr size_t FAST_MARGIN = 32;
  static constexpr size_t HELD_ROOM = 16;

  const uint8_t* fast(CharacterPathState& state, const uint8_t* p, const uint8_t* stop, char*& out) const {
    ByteSink sink{out, out + FAST_GROWTH * static_cast<size_t>(stop - p) + HELD_ROOM, state.write_crlf};
    for (; p < stop && *p != 0; ++p) convert_byte(state, *p, sink);
    out = sink.at;
    return p;
  }

  char* step(CharacterPathState& state, uint8_t byte, char* out) const {
    ByteSink sink{out, out + STEP_ROOM, state.write_crlf};
    convert_byte(state, byte, sink);
    return sink.at;
  }

  static void zero_byte(CharacterPathState& state) { utf8_read_zero_byte(state.utf8); }

  char* finish(CharacterPathState& state, char* out) const {
    ByteSink sink{out, out + END_ROOM, state.write_crlf};
    UnitList units;
    if (state.source == ENC_UTF8)
      utf8_read_end(state.utf8, units);
    else
      text_decoder_end(state.text, units);
    write_units(state, units, sink);
    if (state.target == ENC_HZ) hz_write_end(state.hz, sink);
    return sink.at;
  }
};

}  // namespace

CharacterPathState character_path_start(EncodingType source, EncodingType target, bool write_crlf) {
  CharacterPathState state;
  state.source = source;
  state.target = target;
  state.write_crlf = write_crlf;
  state.route = exchange_route(source, target);
  TextDecoderOptions options;
  if (target == ENC_UTF8) {
    options.pairing = Pairing::UTF8;
    options.four_byte_forms = true;
  } else {
    // The converter reads four-byte forms only where it maps GB text to
    // BIG5 or to HZ; HZ to GB keeps every code, forms or not.
    options.pairing = Pairing::CONVERTER;
    options.four_byte_forms = target == ENC_BIG5 || (source == ENC_GB && target == ENC_HZ);
    options.copy_passages = target == ENC_HZ;
  }
  if (source == ENC_HZ) state.text = hz_decoder_start(options);
  else if (source == ENC_BIG5) state.text = big5_decoder_start(options);
  else state.text = gb_decoder_start(options);
  state.hz.close_run_at_end = source == ENC_UTF8;
  return state;
}

size_t character_path_output_bound(const CharacterPathState&, size_t in_size) {
  constexpr size_t EXTRA = PathCoder::FAST_MARGIN + PathCoder::HELD_ROOM + PathCoder::END_ROOM;
  if (in_size > (SIZE_MAX - EXTRA) / PathCoder::FAST_GROWTH) return SIZE_MAX;
  return EXTRA + PathCoder::FAST_GROWTH * in_size;
}

CoderProgress character_path_convert(CharacterPathState& state, const char* in, size_t in_size, char* out,
                                     size_t out_size, bool last) {
  return run_coder(PathCoder{}, state, in, in_size, out, out_size, last);
}
