// The UTF-8 coders' entry points, each call on the loops of the chosen
// block width (the 16-byte ones instantiated here; engine/utf8_convert_loops.h
// holds the loops), and what both widths share, built once for the baseline
// processor: the state machines and the tables of the pairs' UTF-8 forms.
#include "engine/utf8_convert.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "util/block_width.h"
#include "util/byte_block.h"
#include "engine/utf8_convert_loops.h"

namespace {

// A pair of a passage: GB2312 with its high bits cleared, whatever the
// bytes (as the converter pairs them), read as GBK.
inline uint32_t passage_pair(uint8_t lead, uint8_t trail) {
  return gbk_pair_to_unicode(static_cast<uint8_t>(lead | 0x80), static_cast<uint8_t>(trail | 0x80));
}

// A code point of the Basic Multilingual Plane from U+0080 up (every
// pair's) as a form, made in a word: its bytes from the lowest, then their
// count.
inline Utf8Form plane_form(uint32_t code_point) {
  uint32_t word;
  if (code_point < 0x800)
    word = (0xC0 | code_point >> 6) | (0x80 | (code_point & 0x3F)) << 8 | 2u << 24;
  else
    word = (0xE0 | code_point >> 12) | (0x80 | (code_point >> 6 & 0x3F)) << 8 | (0x80 | (code_point & 0x3F)) << 16 |
           3u << 24;
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  Utf8Form form;
  std::memcpy(&form, &word, sizeof form);
  return form;
}

// The UTF-8 forms of a set's pairs, from its table (engine/utf8_tables.h),
// a row per lead byte and a column per trail byte. A BIG5 side cell (a
// character beyond the Basic Multilingual Plane, or two characters) keeps
// no form: the machine reads those pairs. They lie in zeroed storage, so
// the pages of unused pairs are never touched.
struct BuiltPairForms {
  PairForms forms;

  BuiltPairForms(const uint16_t* table, unsigned first_lead, unsigned rows) {
    for (unsigned row = 0; row < rows; ++row) {
      unsigned lead = first_lead + row;
      for (unsigned column = 0; column < PAIR_COLUMNS; ++column) {
        unsigned code_point = table[row * PAIR_COLUMNS + column];
        if (code_point != 0 && code_point - BIG5_SIDE_MARK >= BIG5_SIDE_LIMIT)
          forms.form[lead | (PAIR_FIRST_TRAIL + column) << 8] = plane_form(code_point);
      }
    }
  }
};

// The forms of every pair of a passage, U+FFFD where GBK has none, read
// as passage_pair reads them: with the high bits set, the lead bytes
// 0x81-0xFE and the trail bytes 0x80-0xFE are in GBK's table.
struct BuiltPassageForms {
  PassageForms forms;

  BuiltPassageForms() {
    const Utf8Form replacement = plane_form(0xFFFD);
    for (Utf8Form& form : forms.form) form = replacement;
    for (unsigned lead = 0x81 & 0x7F; lead <= (0xFE & 0x7F); ++lead) {
      const uint16_t* row = &gbk_to_unicode_table[((lead | 0x80) - GBK_FIRST_LEAD) * PAIR_COLUMNS];
      for (unsigned trail = 0; trail <= (0xFE & 0x7F); ++trail) {
        unsigned code_point = row[(trail | 0x80) - PAIR_FIRST_TRAIL];
        if (code_point != 0) forms.form[lead | trail << 8] = plane_form(code_point);
      }
    }
  }
};

// The codes of the three-byte characters for a target, copied from its
// pages (engine/utf8_tables.h) 64 at a time (those whose sequences differ
// in the last byte alone), each to the place of its sequence, into zeroed
// storage: the places of the overlong forms and the surrogates stay 0.
// Each code keeps the bits of kept (HZ: its high bits cleared).
struct BuiltThreeByteCodes {
  ThreeByteCodes codes;

  BuiltThreeByteCodes(const uint8_t* page_index, const uint16_t (*pages)[256], uint16_t kept = 0xFFFF) {
    for (unsigned first = 0; first < 16; ++first) {
      for (unsigned second = 0; second < 64; ++second) {
        unsigned high = first << 4 | second >> 2;  // the code point's high byte
        if (high < 0x08 || (high >= 0xD8 && high <= 0xDF)) continue;  // overlong forms, surrogates
        const uint16_t* codes_from = pages[page_index[high]] + (second & 3) * 64;
        // A place is that of the sequence ending in 0x80, crossed with
        // the last byte's six bits at bits 8-13.
        unsigned place = three_byte_place(first << 12 | second << 6);
        for (unsigned third = 0; third < 64; ++third)
          codes.code[place ^ third << 8] = code_in_memory_order(codes_from[third]) & kept;
      }
    }
  }
};

inline DbcsCode blank_of(const Utf8EncodeState& state) {
  return state.target == ENC_BIG5 ? BIG5_IDEOGRAPHIC_SPACE : GB_IDEOGRAPHIC_SPACE;
}

inline DbcsCode code_of(const Utf8EncodeState& state, uint32_t code_point) {
  return state.target == ENC_BIG5 ? unicode_to_big5(code_point) : unicode_to_gb(code_point);
}

inline char* put_code(Utf8EncodeState& state, char* out, DbcsCode code) {
  if (state.target == ENC_HZ) {
    if (state.passage == HzPassage::OUTSIDE) {
      *out++ = '~';
      *out++ = '{';
      state.passage = HzPassage::INSIDE;
    }
    code &= 0x7F7F;
  }
  *out++ = static_cast<char>(code >> 8);
  *out++ = static_cast<char>(code & 0xFF);
  return out;
}

// Writes a byte of text, an LF as CR LF if crlf.
inline char* put_text_byte(char* out, uint8_t byte, bool crlf) {
  if (crlf && byte == LF) *out++ = static_cast<char>(CR);
  *out++ = static_cast<char>(byte);
  return out;
}

inline char* put_single(Utf8EncodeState& state, char* out, uint8_t byte) {
  if (state.target == ENC_HZ) {
    if (state.passage == HzPassage::INSIDE) {
      *out++ = '~';
      *out++ = '}';
      state.passage = HzPassage::OUTSIDE;
    }
    if (byte == '~') *out++ = '~';
  }
  return put_text_byte(out, byte, state.write_crlf);
}

}  // namespace

const PairForms& gb18030_pair_forms() {
  static const BuiltPairForms built(gb18030_to_unicode_table, GBK_FIRST_LEAD, GBK_PAIR_ROWS);
  return built.forms;
}

const PairForms& big5_pair_forms() {
  static const BuiltPairForms built(big5_to_unicode_table, BIG5_FIRST_LEAD, BIG5_PAIR_ROWS);
  return built.forms;
}

const ThreeByteCodes& gb_three_byte_codes() {
  static const BuiltThreeByteCodes built(unicode_to_gb_page_index, unicode_to_gb_pages);
  return built.codes;
}

const ThreeByteCodes& hz_three_byte_codes() {
  static const BuiltThreeByteCodes built(unicode_to_gb_page_index, unicode_to_gb_pages, 0x7F7F);
  return built.codes;
}

const ThreeByteCodes& big5_three_byte_codes() {
  static const BuiltThreeByteCodes built(unicode_to_big5_page_index, unicode_to_big5_pages);
  return built.codes;
}

const PassageForms& passage_pair_forms() {
  static const BuiltPassageForms built;
  return built.forms;
}

namespace {

// Outside a passage, a lead byte and the byte after it read as a pair: its
// character (or two), else U+FFFD, and then a second byte below 0x80 read
// on its own. Nothing is pending.
char* put_pair_outside(Utf8DecodeState& state, uint8_t lead, uint8_t byte, char* out) {
  if (state.big5) {
    if (uint32_t code_point = big5_pair_to_unicode(lead, byte)) {
      out = put_utf8(out, code_point);
      if (uint32_t mark = big5_pair_combining_mark(lead, byte)) out = put_utf8(out, mark);
      return out;
    }
  } else if (uint32_t code_point = gb18030_pair_to_unicode(lead, byte)) {
    return put_utf8(out, code_point);
  }
  out = put_replacement(out);
  return byte < 0x80 ? utf8_decode_byte(state, byte, out) : out;
}

// A held lead byte and digit that start no four-byte form: the lead byte
// is U+FFFD and the digit is copied.
char* put_lead_and_digit(char* out, uint8_t digit) {
  out = put_replacement(out);
  *out++ = static_cast<char>(digit);
  return out;
}

}  // namespace

char* utf8_decode_byte(Utf8DecodeState& state, uint8_t byte, char* out) {
  if (state.passage == HzPassage::OUTSIDE) {
    switch (state.pending) {
      case DecodePending::NOTHING:
        if (byte == '~') {
          state.pending = DecodePending::TILDE;
        } else if (byte < 0x80) {
          out = put_text_byte(out, byte, state.write_crlf);
        } else if (is_gb_big5_lead(byte)) {
          state.pending = DecodePending::LEAD;
          state.held[0] = byte;
        } else {
          out = put_replacement(out);
        }
        return out;
      case DecodePending::LEAD:
        if (!state.big5 && is_gb18030_digit(byte)) {
          // Perhaps a four-byte form.
          state.pending = DecodePending::LEAD_DIGIT;
          state.held[1] = byte;
          return out;
        }
        state.pending = DecodePending::NOTHING;
        return put_pair_outside(state, state.held[0], byte, out);
      case DecodePending::LEAD_DIGIT:
        if (is_gb_big5_lead(byte)) {
          state.pending = DecodePending::LEAD_DIGIT_LEAD;
          state.held[2] = byte;
          return out;
        }
        state.pending = DecodePending::NOTHING;
        out = put_lead_and_digit(out, state.held[1]);
        return utf8_decode_byte(state, byte, out);
      case DecodePending::LEAD_DIGIT_LEAD:
        if (is_gb18030_digit(byte)) {
          uint32_t code_point = four_byte_form_in_plane(state.held[0], state.held[1], state.held[2], byte);
          if (code_point == 0) code_point = gb18030_four_to_unicode(state.held[0], state.held[1], state.held[2], byte);
          if (code_point != 0) {
            state.pending = DecodePending::NOTHING;
            return put_utf8(out, code_point);
          }
          // The first two are a lead byte and a digit alone; the last two
          // may start a form.
          out = put_lead_and_digit(out, state.held[1]);
          state.pending = DecodePending::LEAD_DIGIT;
          state.held[0] = state.held[2];
          state.held[1] = byte;
          return out;
        }
        state.pending = DecodePending::NOTHING;
        out = put_lead_and_digit(out, state.held[1]);
        return put_pair_outside(state, state.held[2], byte, out);
      case DecodePending::TILDE:
        break;  // read below, with the byte after it
    }
    state.pending = DecodePending::NOTHING;
    TildeMeaning meaning = tilde_outside_passage(byte, state.hz_input);
    if (meaning == TildeMeaning::OPEN_PASSAGE) {
      state.passage = HzPassage::INSIDE;
      return out;
    }
    if (meaning == TildeMeaning::ONE_TILDE || meaning == TildeMeaning::TWO_TILDES) {
      *out++ = '~';
      if (meaning == TildeMeaning::TWO_TILDES) *out++ = '~';
      return out;
    }
    if (meaning == TildeMeaning::LINE_CONTINUATION) return out;
    // TILDE_LINE_END, TILDE_THEN_BYTE: the byte is read afresh
    *out++ = '~';
    return utf8_decode_byte(state, byte, out);
  }
  switch (state.pending) {
    case DecodePending::NOTHING:
      if (byte == '~') {
        state.pending = DecodePending::TILDE;
      } else {
        state.pending = DecodePending::LEAD;
        state.held[0] = byte;
      }
      return out;
    case DecodePending::TILDE:
      state.pending = DecodePending::NOTHING;
      if (TildeMeaning meaning = tilde_inside_passage(byte); meaning == TildeMeaning::CLOSE_PASSAGE)
        state.passage = HzPassage::OUTSIDE;
      else if (meaning == TildeMeaning::ONE_TILDE || meaning == TildeMeaning::LINE_END)
        out = put_text_byte(out, byte, state.write_crlf);
      // DROPPED: the tilde and the byte are both dropped
      return out;
    default: {  // LEAD: a passage holds nothing else
      state.pending = DecodePending::NOTHING;
      uint32_t code_point = passage_pair(state.held[0], byte);
      return code_point ? put_utf8(out, code_point) : put_replacement(out);
    }
  }
}

char* utf8_decode_finish(Utf8DecodeState& state, char* out) {
  switch (state.pending) {
    case DecodePending::NOTHING: break;
    case DecodePending::TILDE: *out++ = '~'; break;
    case DecodePending::LEAD: out = put_replacement(out); break;
    case DecodePending::LEAD_DIGIT: out = put_lead_and_digit(out, state.held[1]); break;
    case DecodePending::LEAD_DIGIT_LEAD:
      out = put_lead_and_digit(out, state.held[1]);
      out = put_replacement(out);
      break;
  }
  state.pending = DecodePending::NOTHING;
  return out;
}

// The WHATWG UTF-8 decoder, a byte at a time; each error is a blank.
char* utf8_encode_byte(Utf8EncodeState& state, uint8_t byte, char* out) {
  if (state.needed == 0) {
    if (byte < 0x80) {
      state.at_start = false;
      return put_single(state, out, byte);
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
      state.needed = 1;
      state.code_point = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      if (byte == 0xE0) state.lower = 0xA0;  // no overlong form
      if (byte == 0xED) state.upper = 0x9F;  // no surrogate
      state.needed = 2;
      state.code_point = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      if (byte == 0xF0) state.lower = 0x90;  // no overlong form
      if (byte == 0xF4) state.upper = 0x8F;  // nothing past U+10FFFF
      state.needed = 3;
      state.code_point = byte & 0x07;
    } else {
      state.at_start = false;
      return put_code(state, out, blank_of(state));
    }
    return out;
  }
  if (byte < state.lower || byte > state.upper) {
    // The sequence so far is one malformed part; the byte starts afresh.
    state.needed = 0;
    state.lower = 0x80;
    state.upper = 0xBF;
    state.at_start = false;
    out = put_code(state, out, blank_of(state));
    return utf8_encode_byte(state, byte, out);
  }
  state.lower = 0x80;
  state.upper = 0xBF;
  state.code_point = state.code_point << 6 | (byte & 0x3F);
  if (--state.needed > 0) return out;
  bool byte_order_mark = state.at_start && state.code_point == 0xFEFF;
  state.at_start = false;
  if (byte_order_mark) return out;
  return put_code(state, out, code_of(state, state.code_point));
}

char* utf8_encode_finish(Utf8EncodeState& state, char* out) {
  if (state.needed != 0) {
    state.needed = 0;
    state.lower = 0x80;
    state.upper = 0xBF;
    out = put_code(state, out, blank_of(state));
  }
  if (state.passage == HzPassage::INSIDE) {
    *out++ = '~';
    *out++ = '}';
    state.passage = HzPassage::OUTSIDE;
  }
  return out;
}

namespace {

// The bytes a decoder holds, each of which writes at most 3 when read on.
size_t held_bytes(const Utf8DecodeState& state) {
  switch (state.pending) {
    case DecodePending::NOTHING: return 0;
    case DecodePending::TILDE:
    case DecodePending::LEAD: return 1;
    case DecodePending::LEAD_DIGIT: return 2;
    case DecodePending::LEAD_DIGIT_LEAD: return 3;
  }
  return 3;
}

// per_byte times count, then extra, or SIZE_MAX where that does not fit.
size_t bound_of(size_t per_byte, size_t count, size_t extra, size_t least) {
  if (count > (SIZE_MAX - extra) / per_byte) return SIZE_MAX;
  size_t bound = per_byte * count + extra;
  return bound < least ? least : bound;
}

}  // namespace

// Each byte read writes at most 3 for itself and 3 for each held byte it
// lets go (U+FFFD for 0x80, a lead byte and a digit read as U+FFFD and the
// digit, a pair of 2 bytes as at most 4); the end at most 3 for each held
// byte. With the room of a step left over, the loop never stops short.
size_t utf8_decode_output_bound(const Utf8DecodeState& state, size_t in_size) {
  size_t count = in_size + held_bytes(state);
  if (count < in_size) return SIZE_MAX;
  return bound_of(3, count, Decoder<ByteBlock>::STEP_ROOM, UTF8_DECODE_MIN_ROOM);
}

// Each byte read writes at most 4 ("~{" and a blank, "~}" and a doubled
// tilde or CR LF), and 4 more when it ends a sequence held unfinished; the
// end closes a run, within the room of a step left over.
size_t utf8_encode_output_bound(const Utf8EncodeState& state, size_t in_size) {
  size_t count = in_size + (state.needed != 0 ? 1 : 0);
  if (count < in_size) return SIZE_MAX;
  return bound_of(4, count, Encoder<ByteBlock>::STEP_ROOM, UTF8_ENCODE_MIN_ROOM);
}

Utf8DecodeState utf8_decode_start(EncodingType source) {
  Utf8DecodeState state;
  state.hz_input = source == ENC_HZ;
  state.big5 = source == ENC_BIG5;
  return state;
}

CoderProgress decode_to_utf8_at(BlockWidth width, Utf8DecodeState& state, const char* in, size_t in_size, char* out,
                                size_t out_size, bool last) {
#if HANSWAP_WIDE_BLOCKS
  if (width == BlockWidth::BLOCKS_32) return decode_to_utf8_wide(state, in, in_size, out, out_size, last);
#else
  (void)width;
#endif
  return decode_to_utf8_in_blocks<ByteBlock>(state, in, in_size, out, out_size, last);
}

CoderProgress decode_to_utf8(Utf8DecodeState& state, const char* in, size_t in_size, char* out, size_t out_size,
                             bool last) {
  return decode_to_utf8_at(program_block_width(), state, in, in_size, out, out_size, last);
}

Utf8EncodeState utf8_encode_start(EncodingType target) {
  Utf8EncodeState state;
  state.target = target;
  return state;
}

CoderProgress encode_from_utf8_at(BlockWidth width, Utf8EncodeState& state, const char* in, size_t in_size, char* out,
                                  size_t out_size, bool last) {
#if HANSWAP_WIDE_BLOCKS
  if (width == BlockWidth::BLOCKS_32) return encode_from_utf8_wide(state, in, in_size, out, out_size, last);
#else
  (void)width;
#endif
  return encode_from_utf8_in_blocks<ByteBlock>(state, in, in_size, out, out_size, last);
}

CoderProgress encode_from_utf8(Utf8EncodeState& state, const char* in, size_t in_size, char* out, size_t out_size,
                               bool last) {
  return encode_from_utf8_at(program_block_width(), state, in, in_size, out, out_size, last);
}
