// The UTF-8 coders. Each direction is a small state machine applied byte by
// byte (decode_byte, encode_byte); a fast loop in front of it takes the
// common cases with nothing pending (runs of ASCII a block at a time, and
// whole characters) and leaves to the machine only the bytes that change
// its state: tildes, zero bytes, malformed or cut characters.
//
// The pieces are handled as in engine/convert_loops.h: only a zero byte
// needs to know where its piece ends, so the count is worked out from the
// last LF when a zero byte or the end of a call comes.
#include "engine/utf8_convert.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "engine/code_tables.h"
#include "engine/convert.h"
#include "engine/utf8_tables.h"
#include "util/block_masks.h"
#include "util/byte_block.h"

namespace {

constexpr uint8_t LF = '\n';

enum PassageMode : uint8_t { OUTSIDE_PASSAGE, INSIDE_PASSAGE };
enum Pending : uint8_t { NOTHING_PENDING, TILDE_PENDING, LEAD_PENDING };

inline size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

// ---- Pieces --------------------------------------------------------------

// The count of the current piece's bytes once [from, to) has been taken
// after `used` of them.
size_t piece_used_after(size_t used, const uint8_t* from, const uint8_t* to) {
  for (const uint8_t* q = to; q > from; --q)
    if (q[-1] == LF) return static_cast<size_t>(to - q) % LINE_PIECE_SIZE;
  return (used + static_cast<size_t>(to - from)) % LINE_PIECE_SIZE;
}

// Passes over the bytes of a piece after its zero byte, up to and with the
// LF that ends it, or until the piece's count is used up.
template <typename State>
const uint8_t* pass_over_piece(State& state, const uint8_t* p, const uint8_t* stop) {
  size_t look = smaller(state.skip, static_cast<size_t>(stop - p));
  if (const void* lf = std::memchr(p, LF, look)) {
    state.skip = 0;
    return static_cast<const uint8_t*>(lf) + 1;
  }
  state.skip -= look;
  return p + look;
}

// The loop both directions share: the pieces, the fast loop while the room
// allows it, the state machine for the rest, and the end. Coder gives
// STEP_ROOM (the most one byte through the machine writes), END_ROOM (the
// most the end writes), FAST_GROWTH (the most the fast loop writes per byte
// it takes; it may store a block past that, within FAST_MARGIN), and
// fast, step and finish.
template <typename Coder, typename State>
CoderProgress run_coder(State& state, const char* input, size_t in_size, char* output, size_t out_size,
                        bool last) {
  assert(out_size >= Coder::STEP_ROOM && out_size >= Coder::END_ROOM);
  const auto* p = reinterpret_cast<const uint8_t*>(input);
  const uint8_t* end = p + in_size;
  char* o = output;
  char* out_end = output + out_size;
  // Where the piece count was last brought up to date.
  const uint8_t* counted = p;
  bool full = false;
  while (p < end) {
    if (state.skip > 0) {
      p = pass_over_piece(state, p, end);
      if (state.skip == 0) {
        state.piece_used = 0;
        counted = p;
      }
      continue;
    }
    size_t room = static_cast<size_t>(out_end - o);
    if (room > Coder::FAST_MARGIN) {
      size_t fast_bytes = (room - Coder::FAST_MARGIN) / Coder::FAST_GROWTH;
      const uint8_t* stop = p + smaller(static_cast<size_t>(end - p), fast_bytes);
      const uint8_t* fast_from = p;
      const char* fast_out = o;
      p = Coder::fast(state, p, stop, o);
      // Within the room reckoned on, but for the closing of an HZ run that
      // was open before the call.
      assert(static_cast<size_t>(o - fast_out) <= Coder::FAST_GROWTH * static_cast<size_t>(p - fast_from) + 2);
      (void)fast_from;
      (void)fast_out;
      if (p == end) break;
      room = static_cast<size_t>(out_end - o);
    }
    if (*p == 0) {
      // A zero byte: the rest of its piece is passed over.
      size_t at = piece_used_after(state.piece_used, counted, p);
      state.skip = LINE_PIECE_SIZE - at - 1;
      Coder::zero_byte(state);
      ++p;
      state.piece_used = 0;
      counted = p;
      continue;
    }
    if (room < Coder::STEP_ROOM) {
      full = true;
      break;
    }
    o = Coder::step(state, *p++, o);
  }
  assert(o <= out_end);
  if (state.skip == 0) state.piece_used = piece_used_after(state.piece_used, counted, p);
  if (!full && last) {
    if (static_cast<size_t>(out_end - o) < Coder::END_ROOM) full = true;
    else o = Coder::finish(state, o);
  }
  return {full ? CoderResult::OUTPUT_FULL : CoderResult::INPUT_EMPTY, static_cast<size_t>(p - reinterpret_cast<const uint8_t*>(input)),
          static_cast<size_t>(o - output)};
}

// The bytes at which an ASCII run stops: 0x80 and above, and a zero byte.
inline ByteBlock::Mask non_ascii_and_zeros(ByteBlock block) {
  return ByteBlock::above(block, 0x80) | ByteBlock::equal(block, 0x80) | ByteBlock::equal(block, 0);
}

// Copies the ASCII bytes from p up to the first one of `stops`, a block at
// a time while a whole block is left before stop, then byte by byte.
template <typename Stops, typename IsStop>
inline const uint8_t* copy_ascii(const uint8_t* p, const uint8_t* stop, char*& out, Stops stops_of, IsStop is_stop) {
  char* o = out;
  for (;;) {
    if (stop - p >= ByteBlock::SIZE) {
      ByteBlock block = ByteBlock::load(p);
      ByteBlock::store(o, block);
      if (ByteBlock::Mask stops = stops_of(block)) {
        size_t run = lowest_set_bit(stops);
        p += run;
        o += run;
        break;
      }
      p += ByteBlock::SIZE;
      o += ByteBlock::SIZE;
    } else {
      while (p < stop && !is_stop(*p)) *o++ = static_cast<char>(*p++);
      break;
    }
  }
  out = o;
  return p;
}

// ---- To UTF-8 ------------------------------------------------------------

// 0x80 and 0xFF are single bytes: only 0x81-0xFE start a pair.
inline bool is_lead(uint8_t byte) { return static_cast<uint8_t>(byte - 0x81) < 0x7E; }

// A code point of the Basic Multilingual Plane as UTF-8.
inline char* put_utf8(char* out, unsigned code_point) {
  if (code_point < 0x80) {
    *out++ = static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out++ = static_cast<char>(0xC0 | code_point >> 6);
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out++ = static_cast<char>(0xE0 | code_point >> 12);
    *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

inline char* put_replacement(char* out) { return put_utf8(out, 0xFFFD); }

inline unsigned outside_pair(const Utf8DecodeState& state, uint8_t lead, uint8_t trail) {
  return state.big5 ? big5_pair_to_unicode(lead, trail) : gbk_pair_to_unicode(lead, trail);
}

// A pair of a passage: GB2312 with its high bits cleared, whatever the
// bytes (as the converter pairs them), read as GBK.
inline unsigned passage_pair(uint8_t lead, uint8_t trail) {
  return gbk_pair_to_unicode(static_cast<uint8_t>(lead | 0x80), static_cast<uint8_t>(trail | 0x80));
}

// A pair's character as the UTF-8 its fast loops store: the bytes, then
// how many of them there are (0 where the set defines no character). The
// four bytes go out as one store, the count overwritten by what follows.
struct Utf8Form {
  char bytes[3];
  uint8_t length;
};

// The UTF-8 forms of every pair with its first byte 0x80-0xFF, indexed by
// its two bytes less 0x8000: a bigger table than the set's, but with no
// column test and no multiplication. Built at the first use of a set, from
// its table (engine/utf8_tables.h); it lies in zeroed storage, so the rows
// of unused lead bytes (most of them for BIG5) are never touched.
struct PairForms {
  static constexpr unsigned FIRST = 0x8000;
  Utf8Form form[0x8000];

  explicit PairForms(uint16_t (*read)(uint8_t, uint8_t)) {
    for (unsigned pair = FIRST; pair <= 0xFFFF; ++pair) {
      unsigned code_point = read(static_cast<uint8_t>(pair >> 8), static_cast<uint8_t>(pair & 0xFF));
      if (code_point == 0) continue;
      Utf8Form& f = form[pair - FIRST];
      char* end = put_utf8(f.bytes, code_point);
      f.length = static_cast<uint8_t>(end - f.bytes);
    }
  }

  const Utf8Form& of(uint8_t lead, uint8_t trail) const { return form[(unsigned{lead} << 8 | trail) - FIRST]; }
};

const PairForms& gbk_forms() {
  static const PairForms forms(gbk_pair_to_unicode);
  return forms;
}

const PairForms& big5_forms() {
  static const PairForms forms(big5_pair_to_unicode);
  return forms;
}

// Writes a pair's form; gives the end of what it wrote.
inline char* put_form(char* out, const Utf8Form& form) {
  std::memcpy(out, &form, sizeof form);
  return out + form.length;
}

char* decode_byte(Utf8DecodeState& state, uint8_t byte, char* out) {
  if (state.mode == OUTSIDE_PASSAGE) {
    switch (state.pending) {
      case NOTHING_PENDING:
        if (byte == '~') {
          state.pending = TILDE_PENDING;
        } else if (byte < 0x80) {
          *out++ = static_cast<char>(byte);
        } else if (is_lead(byte)) {
          state.pending = LEAD_PENDING;
          state.lead = byte;
        } else {
          out = put_replacement(out);
        }
        return out;
      case LEAD_PENDING: {
        state.pending = NOTHING_PENDING;
        if (unsigned code_point = outside_pair(state, state.lead, byte)) return put_utf8(out, code_point);
        out = put_replacement(out);
        // An undefined pair with an ASCII second byte: the U+FFFD is the
        // lead byte's, and the second byte is read on its own.
        return byte < 0x80 ? decode_byte(state, byte, out) : out;
      }
      default:  // TILDE_PENDING
        state.pending = NOTHING_PENDING;
        if (byte == '{') {
          state.mode = INSIDE_PASSAGE;
          return out;
        }
        if (byte == '~') {
          *out++ = '~';
          if (!state.hz_input) *out++ = '~';
          return out;
        }
        if (byte == LF && state.hz_input) return out;  // a line continuation
        *out++ = '~';
        return decode_byte(state, byte, out);
    }
  }
  switch (state.pending) {
    case NOTHING_PENDING:
      if (byte == '~') {
        state.pending = TILDE_PENDING;
      } else {
        state.pending = LEAD_PENDING;
        state.lead = byte;
      }
      return out;
    case LEAD_PENDING: {
      state.pending = NOTHING_PENDING;
      unsigned code_point = passage_pair(state.lead, byte);
      return code_point ? put_utf8(out, code_point) : put_replacement(out);
    }
    default:  // TILDE_PENDING
      state.pending = NOTHING_PENDING;
      if (byte == '}') state.mode = OUTSIDE_PASSAGE;
      else if (byte == '~' || byte == LF) *out++ = static_cast<char>(byte);
      // any other byte: the tilde and the byte are both dropped
      return out;
  }
}

struct Decoder {
  static constexpr size_t STEP_ROOM = 4;
  static constexpr size_t END_ROOM = 3;
  // Two bytes make at most three; a block store reaches 16 bytes past.
  static constexpr size_t FAST_GROWTH = 2;
  static constexpr size_t FAST_MARGIN = 2 * ByteBlock::SIZE;

  // Outside a passage with nothing pending: ASCII copied, tildes read as
  // the machine reads them, defined pairs written, up to "~{" or anything
  // else the machine must see (a zero byte after a tilde or a lead byte,
  // an undefined pair, 0x80, 0xFF). Pairs reads the source's set.
  template <bool HZ_INPUT>
  static const uint8_t* outside(const uint8_t* p, const uint8_t* stop, char*& out, const PairForms& forms) {
    char* o = out;
    for (;;) {
      p = copy_ascii(
          p, stop, o, [](ByteBlock b) { return non_ascii_and_zeros(b) | ByteBlock::equal(b, '~'); },
          [](uint8_t c) { return c >= 0x80 || c == 0 || c == '~'; });
      if (stop - p < 2) break;
      if (p[0] == '~') {
        uint8_t next = p[1];
        if (next == '{' || next == 0) break;
        if (next == '~') {
          // One tilde of HZ input, both of GB and BIG5.
          *o++ = '~';
          if (!HZ_INPUT) *o++ = '~';
          p += 2;
        } else if (HZ_INPUT && next == LF) {
          p += 2;  // a line continuation
        } else {
          *o++ = '~';  // and the byte after it is read on its own
          ++p;
        }
        continue;
      }
      if (!is_lead(p[0])) break;
      do {
        const Utf8Form& form = forms.of(p[0], p[1]);
        if (form.length == 0) {
          out = o;
          return p;
        }
        o = put_form(o, form);
        p += 2;
      } while (stop - p >= 2 && is_lead(p[0]));
    }
    out = o;
    return p;
  }

  // Inside a passage with nothing pending: every pair that does not start
  // with "~" and holds no zero byte is a character; a tilde and the byte
  // after it are read as the machine reads them, up to "~}" or a zero byte.
  static const uint8_t* inside(const uint8_t* p, const uint8_t* stop, char*& out, const PairForms& forms) {
    char* o = out;
    // A block at a time, the pairs before its first zero byte or tilde
    // with no test of their bytes.
    while (stop - p >= ByteBlock::SIZE) {
      ByteBlock block = ByteBlock::load(p);
      ByteBlock::Mask stops = ByteBlock::equal(block, 0) | ByteBlock::equal(block, '~');
      size_t clean = stops ? lowest_set_bit(stops) : ByteBlock::SIZE;
      const uint8_t* pairs_end = p + (clean & ~size_t{1});
      for (; p < pairs_end; p += 2) {
        const Utf8Form& form = forms.of(static_cast<uint8_t>(p[0] | 0x80), static_cast<uint8_t>(p[1] | 0x80));
        o = form.length != 0 ? put_form(o, form) : put_replacement(o);
      }
      if (stops) break;
    }
    while (stop - p >= 2) {
      uint8_t lead = p[0];
      uint8_t trail = p[1];
      if (trail == 0 || lead == 0) break;
      if (lead == '~') {
        if (trail == '}') break;
        if (trail == '~' || trail == LF) *o++ = static_cast<char>(trail);
        // any other byte: the tilde and the byte are both dropped
        p += 2;
        continue;
      }
      // GB2312 with its high bits cleared, as passage_pair reads it.
      const Utf8Form& form = forms.of(static_cast<uint8_t>(lead | 0x80), static_cast<uint8_t>(trail | 0x80));
      o = form.length != 0 ? put_form(o, form) : put_replacement(o);
      p += 2;
    }
    out = o;
    return p;
  }

  static const uint8_t* fast(Utf8DecodeState& state, const uint8_t* p, const uint8_t* stop, char*& out) {
    // The pairs outside passages; those inside are GBK's, built only when a
    // BIG5 input has a passage.
    const PairForms& pairs = state.big5 ? big5_forms() : gbk_forms();
    while (state.pending == NOTHING_PENDING && stop - p >= 2) {
      const uint8_t* from = p;
      if (state.mode == OUTSIDE_PASSAGE) {
        if (state.hz_input) p = outside<true>(p, stop, out, pairs);
        else p = outside<false>(p, stop, out, pairs);
        if (stop - p >= 2 && p[0] == '~' && p[1] == '{') {
          state.mode = INSIDE_PASSAGE;
          p += 2;
        }
      } else {
        p = inside(p, stop, out, state.big5 ? gbk_forms() : pairs);
        if (stop - p >= 2 && p[0] == '~' && p[1] == '}') {
          state.mode = OUTSIDE_PASSAGE;
          p += 2;
        }
      }
      if (p == from) break;
    }
    return p;
  }

  static char* step(Utf8DecodeState& state, uint8_t byte, char* out) { return decode_byte(state, byte, out); }

  static void zero_byte(Utf8DecodeState&) {}

  static char* finish(Utf8DecodeState& state, char* out) {
    if (state.pending == TILDE_PENDING) *out++ = '~';
    else if (state.pending == LEAD_PENDING) out = put_replacement(out);
    state.pending = NOTHING_PENDING;
    return out;
  }
};

// ---- From UTF-8 ----------------------------------------------------------

inline DbcsCode blank_of(const Utf8EncodeState& state) {
  return state.target == ENC_BIG5 ? BIG5_IDEOGRAPHIC_SPACE : GB_IDEOGRAPHIC_SPACE;
}

inline DbcsCode code_of(const Utf8EncodeState& state, uint32_t code_point) {
  return state.target == ENC_BIG5 ? unicode_to_big5(code_point) : unicode_to_gb(code_point);
}

inline char* put_code(Utf8EncodeState& state, char* out, DbcsCode code) {
  if (state.target == ENC_HZ) {
    if (!state.in_run) {
      *out++ = '~';
      *out++ = '{';
      state.in_run = true;
    }
    code &= 0x7F7F;
  }
  *out++ = static_cast<char>(code >> 8);
  *out++ = static_cast<char>(code & 0xFF);
  return out;
}

inline char* put_single(Utf8EncodeState& state, char* out, uint8_t byte) {
  if (state.target == ENC_HZ) {
    if (state.in_run) {
      *out++ = '~';
      *out++ = '}';
      state.in_run = false;
    }
    if (byte == '~') *out++ = '~';
  }
  *out++ = static_cast<char>(byte);
  return out;
}

// The WHATWG UTF-8 decoder, a byte at a time; each error is a blank.
char* encode_byte(Utf8EncodeState& state, uint8_t byte, char* out) {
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
    return encode_byte(state, byte, out);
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

// The bytes at p, p + 1 and p + 2 in the low 24 bits of a word, the first
// lowest, read with one four-byte load: at least four bytes must be left.
inline uint32_t first_three_bytes(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word & 0xFFFFFF;
}

struct Encoder {
  static constexpr size_t STEP_ROOM = 8;
  static constexpr size_t END_ROOM = 6;
  // Three bytes out per byte in at most: a character of two bytes makes
  // four with the opening of a run ("~{" and its code), leaving two for the
  // run's closing before a single byte ("~}a", "~}~~" for a tilde); a block
  // store reaches 16 bytes past.
  static constexpr size_t FAST_GROWTH = 3;
  static constexpr size_t FAST_MARGIN = 2 * ByteBlock::SIZE;

  // The code of a code point of the Basic Multilingual Plane in the
  // target's set, as unicode_to_gb and unicode_to_big5 give it.
  template <EncodingType TARGET>
  static DbcsCode code_in(unsigned code_point) {
    if constexpr (TARGET == ENC_BIG5)
      return unicode_to_big5_pages[unicode_to_big5_page_index[code_point >> 8]][code_point & 0xFF];
    else
      return unicode_to_gb_pages[unicode_to_gb_page_index[code_point >> 8]][code_point & 0xFF];
  }

  // With nothing pending and the start passed: ASCII copied a block at a
  // time, whole two- and three-byte characters written, and for HZ the
  // runs opened and closed and the tildes doubled, up to a zero byte, a
  // byte of four-byte or malformed UTF-8, or a character cut by stop.
  template <EncodingType TARGET>
  static const uint8_t* fast_to(Utf8EncodeState& state, const uint8_t* p, const uint8_t* stop, char*& out) {
    constexpr bool HZ = TARGET == ENC_HZ;
    constexpr unsigned WRITE_AND = HZ ? 0x7F7F : 0xFFFF;
    bool in_run = state.in_run;
    char* o = out;
    for (;;) {
      if (!in_run) {
        if constexpr (HZ)
          p = copy_ascii(
              p, stop, o, [](ByteBlock b) { return non_ascii_and_zeros(b) | ByteBlock::equal(b, '~'); },
              [](uint8_t c) { return c >= 0x80 || c == 0 || c == '~'; });
        else
          p = copy_ascii(p, stop, o, non_ascii_and_zeros, [](uint8_t c) { return c >= 0x80 || c == 0; });
      }
      if (p == stop || *p == 0) break;
      if (*p < 0x80) {
        // HZ only: a tilde, or the single byte that ends a run.
        if (in_run) {
          *o++ = '~';
          *o++ = '}';
          in_run = false;
        }
        if (*p == '~') {
          *o++ = '~';
          *o++ = '~';
          ++p;
        }
        continue;
      }
      const uint8_t* from = p;
      if (HZ && !in_run) {
        // The run's opening, taken back below if no character follows.
        o[0] = '~';
        o[1] = '{';
        o += 2;
      }
      for (;;) {
        unsigned code_point;
        uint32_t three = stop - p >= 4 ? first_three_bytes(p) : 0;
        if ((three & 0xC0C0F0) == 0x8080E0) {
          code_point = (three & 0x0Fu) << 12 | (three >> 2 & 0xFC0u) | (three >> 16 & 0x3Fu);
          // An overlong form or a surrogate is for the machine.
          if (code_point < 0x800 || code_point - 0xD800 < 0x800) break;
          p += 3;
        } else if (stop - p >= 2 && static_cast<uint8_t>(p[0] - 0xC2) < 0x1E && (p[1] ^ 0x80) < 0x40) {
          code_point = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
          p += 2;
        } else {
          break;
        }
        unsigned code = code_in<TARGET>(code_point) & WRITE_AND;
        o[0] = static_cast<char>(code >> 8);
        o[1] = static_cast<char>(code & 0xFF);
        o += 2;
      }
      if (p == from) {
        if (HZ && !in_run) o -= 2;
        break;
      }
      if (HZ) in_run = true;
    }
    state.in_run = in_run;
    out = o;
    return p;
  }

  static const uint8_t* fast(Utf8EncodeState& state, const uint8_t* p, const uint8_t* stop, char*& out) {
    if (state.needed != 0 || state.at_start) return p;
    switch (state.target) {
      case ENC_HZ: return fast_to<ENC_HZ>(state, p, stop, out);
      case ENC_BIG5: return fast_to<ENC_BIG5>(state, p, stop, out);
      default: return fast_to<ENC_GB>(state, p, stop, out);
    }
  }

  static char* step(Utf8EncodeState& state, uint8_t byte, char* out) { return encode_byte(state, byte, out); }

  // A zero byte ends what can be the start of the input.
  static void zero_byte(Utf8EncodeState& state) { state.at_start = false; }

  static char* finish(Utf8EncodeState& state, char* out) {
    if (state.needed != 0) {
      state.needed = 0;
      state.lower = 0x80;
      state.upper = 0xBF;
      out = put_code(state, out, blank_of(state));
    }
    if (state.in_run) {
      *out++ = '~';
      *out++ = '}';
      state.in_run = false;
    }
    return out;
  }
};

}  // namespace

Utf8DecodeState utf8_decode_start(EncodingType source) {
  Utf8DecodeState state;
  state.hz_input = source == ENC_HZ;
  state.big5 = source == ENC_BIG5;
  return state;
}

CoderProgress decode_to_utf8(Utf8DecodeState& state, const char* in, size_t in_size, char* out, size_t out_size,
                             bool last) {
  return run_coder<Decoder>(state, in, in_size, out, out_size, last);
}

Utf8EncodeState utf8_encode_start(EncodingType target) {
  Utf8EncodeState state;
  state.target = target;
  return state;
}

CoderProgress encode_from_utf8(Utf8EncodeState& state, const char* in, size_t in_size, char* out, size_t out_size,
                               bool last) {
  return run_coder<Encoder>(state, in, in_size, out, out_size, last);
}
