// The UTF-8 coders' loops, written once over a block type (ByteBlock of
// util/byte_block.h, 16 bytes; WideByteBlock of util/wide_byte_block.h, 32)
// and instantiated once per width, in engine/utf8_convert.cpp and
// engine/utf8_convert_avx2.cpp. Each direction is a small state machine
// applied byte by byte (utf8_decode_byte, utf8_encode_byte: built once, in
// engine/utf8_convert.cpp, for the baseline processor); a fast loop in
// front of it takes the common cases with nothing pending (runs of ASCII a
// block at a time, and whole characters) and leaves to the machine only the
// bytes that change its state: tildes, zero bytes, malformed or cut
// characters.
//
// What a tilde and the byte after it mean is read from engine/hz_grammar.h,
// by utf8_decode_byte and by the fast loop's take_tilde_outside and
// take_tilde_inside, as by the stream converter (engine/convert_loops.h).
//
// Everything here but the declarations of what engine/utf8_convert.cpp
// defines has internal linkage, and it calls no inline function of the
// headers it includes (but those of engine/coder_loops.h, which have
// internal linkage too), so that no copy built for one width serves the
// other.
//
// Both directions run on the outer loop of engine/coder_loops.h, as the
// converter of engine/convert_loops.h does: Decoder and Encoder below give
// its parts and room constants.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/code_tables.h"
#include "engine/coder_loops.h"
#include "engine/hz_grammar.h"
#include "engine/utf8_convert.h"
#include "engine/utf8_tables.h"
#include "util/block_masks.h"

// A pair's character as the UTF-8 the fast loops store: the bytes, then
// how many of them there are. The four bytes go out as one store, the
// count overwritten by what follows (or left past the output's end). 0
// where the set defines no character, and where the pair's reading does not
// fit three bytes (a character beyond the Basic Multilingual Plane, two
// characters): the machine reads those.
struct Utf8Form {
  char bytes[3];
  uint8_t length;
};

// The UTF-8 forms of every two bytes outside a passage, indexed by the
// first byte plus 256 times the second (pair_index below): of length 0
// wherever the first byte is no lead byte (below 0x81, 0xFF) or the form
// is not in the table (as Utf8Form says), so that one test of the form
// covers them all. GB's are GB18030's two-byte codes, BIG5's those of
// big5_pair_to_unicode. Built by engine/utf8_convert.cpp at the first use
// of a set and shared by both widths.
struct PairForms {
  Utf8Form form[0x10000];
};
const PairForms& gb18030_pair_forms();
const PairForms& big5_pair_forms();

// The code of every code point of the Basic Multilingual Plane in a
// target's set, as unicode_to_gb and unicode_to_big5 give it, its two bytes
// in the order they are written (so that one 16-bit store writes them): a
// flat table in place of the two loads of the pages, each code at the place
// of its three-byte sequence (three_byte_place below). 0 at the places of
// the overlong forms and the surrogates, which no well-formed three-byte
// sequence holds: the loops look up only those, and leave a 0 to the
// machine. Built by engine/utf8_convert.cpp at the first use of a target
// (128 KiB) and shared by both widths; HZ's are GB's with their high bits
// cleared, as written in a run (none is 0).
struct ThreeByteCodes {
  uint16_t code[0x10000];
};
const ThreeByteCodes& gb_three_byte_codes();
const ThreeByteCodes& hz_three_byte_codes();
const ThreeByteCodes& big5_three_byte_codes();

// The UTF-8 forms of the pairs of a passage, indexed as PairForms with
// the high bits of both bytes cleared (PASSAGE_INDEX_BITS): a pair is read
// with them set, as GBK, and U+FFFD where GBK defines no character, so
// that every entry is written as it is.
struct PassageForms {
  Utf8Form form[0x8000];
};
constexpr unsigned PASSAGE_INDEX_BITS = 0x7F7F;
const PassageForms& passage_pair_forms();

// The state machines, a byte at a time, and the ends of the inputs; each
// gives the end of what it wrote.
char* utf8_decode_byte(Utf8DecodeState& state, uint8_t byte, char* out);
char* utf8_decode_finish(Utf8DecodeState& state, char* out);
char* utf8_encode_byte(Utf8EncodeState& state, uint8_t byte, char* out);
char* utf8_encode_finish(Utf8EncodeState& state, char* out);

#if HANSWAP_WIDE_BLOCKS
// The coders over 32-byte blocks (engine/utf8_convert_avx2.cpp).
CoderProgress decode_to_utf8_wide(Utf8DecodeState& state, const char* in, size_t in_size, char* out, size_t out_size,
                                  bool last);
CoderProgress encode_from_utf8_wide(Utf8EncodeState& state, const char* in, size_t in_size, char* out,
                                    size_t out_size, bool last);
#endif

namespace {

constexpr uint8_t CR = '\r';

// The bytes at which an ASCII run stops: 0x80 and above, and a zero byte.
template <typename Block>
typename Block::Mask non_ascii_and_zeros(Block block) {
  return Block::above(block, 0x80) | Block::equal(block, 0x80) | Block::equal(block, 0);
}

// The bytes that an ASCII copy writes twice over: with CRLF each LF gets a
// CR before it, with TILDES (HZ output) each tilde a second tilde.
template <typename Block, bool CRLF, bool TILDES>
typename Block::Mask doubled_bytes(Block block) {
  typename Block::Mask doubled = 0;
  if constexpr (CRLF) doubled |= Block::equal(block, LF);
  if constexpr (TILDES) doubled |= Block::equal(block, '~');
  return doubled;
}

// The byte written before a doubled one.
template <bool CRLF, bool TILDES>
char before_doubled(uint8_t byte) {
  if constexpr (!TILDES) return static_cast<char>(CR);
  else if constexpr (!CRLF) return '~';
  else return static_cast<char>(byte == LF ? CR : '~');
}

// Writes a copied byte, doubled as doubled_bytes says.
template <bool CRLF, bool TILDES>
char* put_copied(char* out, uint8_t byte) {
  if ((CRLF && byte == LF) || (TILDES && byte == '~')) *out++ = before_doubled<CRLF, TILDES>(byte);
  *out++ = static_cast<char>(byte);
  return out;
}

// Copies the ASCII bytes from p up to the first one of `stops`, a block at
// a time while enough is left before stop, then byte by byte; the bytes
// that doubled_bytes names are doubled. A block is stored whole; for each
// doubled byte among those copied, the byte before it is put in its place
// and the block is stored once more from it, one place on, loaded from the
// input (as expand_line_ends does): so a block with a doubled byte needs a
// second block of input behind it. The stores reach at most a block past
// what was written.
template <typename Block, bool CRLF, bool TILDES, typename Stops, typename IsStop>
const uint8_t* copy_ascii(const uint8_t* p, const uint8_t* stop, char*& out, Stops stops_of, IsStop is_stop) {
  using Mask = typename Block::Mask;
  constexpr bool DOUBLING = CRLF || TILDES;
  constexpr ptrdiff_t BLOCK_NEEDS = DOUBLING ? 2 * Block::SIZE : Block::SIZE;
  char* o = out;
  for (;;) {
    if (stop - p >= BLOCK_NEEDS) {
      Block block = Block::load(p);
      Block::store(o, block);
      Mask stops = stops_of(block);
      if constexpr (DOUBLING) {
        // Those before the first stop: a doubled byte is never one.
        for (Mask doubled = doubled_bytes<Block, CRLF, TILDES>(block) & (stops - 1); doubled != 0;
             doubled &= doubled - 1) {
          size_t at = lowest_set_bit(doubled);
          o[at] = before_doubled<CRLF, TILDES>(p[at]);
          ++o;
          Block::store(o + at, Block::load(p + at));
        }
      }
      if (stops) {
        size_t run = lowest_set_bit(stops);
        p += run;
        o += run;
        break;
      }
      p += Block::SIZE;
      o += Block::SIZE;
    } else {
      while (p < stop && !is_stop(*p)) o = put_copied<CRLF, TILDES>(o, *p++);
      break;
    }
  }
  out = o;
  return p;
}

// ---- To UTF-8 ------------------------------------------------------------

// The lead bytes of GB and BIG5 pairs: 0x81-0xFE (0x80 and 0xFF are
// single bytes).
inline bool is_gb_big5_lead(uint8_t byte) { return static_cast<uint8_t>(byte - 0x81) < 0x7E; }

// The digits 0x30-0x39, the second and fourth bytes of GB18030's four-byte
// forms.
inline bool is_gb18030_digit(uint8_t byte) { return static_cast<uint8_t>(byte - '0') < 10; }

// A code point (up to U+10FFFF) as UTF-8.
inline char* put_utf8(char* out, uint32_t code_point) {
  if (code_point < 0x80) {
    *out++ = static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out++ = static_cast<char>(0xC0 | code_point >> 6);
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out++ = static_cast<char>(0xE0 | code_point >> 12);
    *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | code_point >> 18);
    *out++ = static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

inline char* put_replacement(char* out) { return put_utf8(out, 0xFFFD); }

// The code point of GB18030's four-byte form b1 b2 b3 b4 where it is one of
// the Basic Multilingual Plane (0x81308130-0x8431A439, all defined), from
// the flat table of engine/code_tables.h; else 0, for the forms beyond the
// plane and for bytes that are no form. The place in the table is worked
// out here as gb18030_four_index works it out (an inline function of the
// tables, which this header does not call).
inline uint32_t four_byte_form_in_plane(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  unsigned first = b1 - 0x81u, second = b2 - 0x30u, third = b3 - 0x81u, fourth = b4 - 0x30u;
  if (first >= 4 || second >= 10 || third >= 126 || fourth >= 10) return 0;
  uint32_t index = first * 12600 + second * 1260 + third * 10 + fourth;
  return index < GB18030_FOUR_BMP_FORMS ? gb18030_four_bmp_cells[index].code_point : 0;
}

// The same for the four bytes at p, read with one load.
inline uint32_t four_byte_form_in_plane(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return four_byte_form_in_plane(static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                 static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24));
}

// A code point of the plane from U+0080 up (a four-byte form's) as UTF-8.
inline char* put_plane_utf8(char* out, uint32_t code_point) {
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | code_point >> 6);
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return out + 2;
  }
  out[0] = static_cast<char>(0xE0 | code_point >> 12);
  out[1] = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
  return out + 3;
}

// The index of the pair at p in the forms' tables: its first byte low and
// its second high, so that a little-endian processor reads it with one
// two-byte load.
inline unsigned pair_index(const uint8_t* p) { return unsigned{p[0]} | unsigned{p[1]} << 8; }

// Writes a pair's form; gives the end of what it wrote.
inline char* put_form(char* out, const Utf8Form& form) {
  std::memcpy(out, &form, sizeof form);
  return out + form.length;
}

// Outside a passage, the bytes that stop a run of ASCII: a tilde, a zero
// byte, and a byte with its top bit set.
inline bool ends_ascii_outside(uint8_t byte) { return byte >= 0x80 || byte == 0 || byte == '~'; }

// A tilde outside a passage and the byte after it, as the machine reads
// them, where that takes nothing pending: gives false, having written
// nothing, for "~{" and a tilde before a zero byte.
template <bool HZ_INPUT>
bool take_tilde_outside(const uint8_t*& p, char*& o) {
  // The bytes the grammar names are tested here one by one, each meaning
  // read from it at compile time: the loop around keeps the registers it
  // has with these tests, not with a meaning worked out at run time.
  constexpr TildeMeaning AFTER_TILDE = tilde_outside_passage('~', HZ_INPUT);
  constexpr TildeMeaning AFTER_LF = tilde_outside_passage(LF, HZ_INPUT);
  static_assert(tilde_outside_passage('{', HZ_INPUT) == TildeMeaning::OPEN_PASSAGE);
  // Any other meaning for these needs a new branch below.
  static_assert(AFTER_TILDE == TildeMeaning::ONE_TILDE || AFTER_TILDE == TildeMeaning::TWO_TILDES);
  static_assert(AFTER_LF == TildeMeaning::LINE_CONTINUATION || AFTER_LF == TildeMeaning::TILDE_LINE_END);
  uint8_t next = p[1];
  if (next == '{' || next == 0) return false;
  if (next == '~') {
    *o++ = '~';
    if constexpr (AFTER_TILDE == TildeMeaning::TWO_TILDES) *o++ = '~';
    p += 2;
  } else if (AFTER_LF == TildeMeaning::LINE_CONTINUATION && next == LF) {
    p += 2;
  } else {
    *o++ = '~';  // TILDE_LINE_END, TILDE_THEN_BYTE: the byte is read on its own
    ++p;
  }
  return true;
}

// A tilde inside a passage and the byte after it: gives false, having
// written nothing, for "~}" and a tilde before a zero byte.
template <bool CRLF>
bool take_tilde_inside(const uint8_t*& p, char*& o) {
  uint8_t next = p[1];
  static_assert(tilde_inside_passage('}') == TildeMeaning::CLOSE_PASSAGE);
  if (next == '}' || next == 0) return false;
  if (tilde_inside_passage(next) != TildeMeaning::DROPPED) o = put_copied<CRLF, false>(o, next);  // "~" or LF
  p += 2;
  return true;
}

template <typename Block>
struct Decoder {
  using Mask = typename Block::Mask;
  static constexpr size_t MIN_ROOM = UTF8_DECODE_MIN_ROOM;
  // U+FFFD and the digit for a held lead byte and digit, then U+FFFD for
  // the held lead byte after them and an LF made CR LF; with no more than
  // a lead byte held, U+FFFD for it and an LF made CR LF.
  static constexpr size_t STEP_ROOM = 9;
  static constexpr size_t SHORT_STEP_ROOM = 5;
  static size_t step_room(const Utf8DecodeState& state) {
    bool four_byte_start = state.pending == DecodePending::LEAD_DIGIT || state.pending == DecodePending::LEAD_DIGIT_LEAD;
    return four_byte_start ? STEP_ROOM : SHORT_STEP_ROOM;
  }
  // U+FFFD, a digit and U+FFFD.
  static constexpr size_t END_ROOM = 7;
  // Two bytes make at most three, an LF CR LF; a block store reaches a
  // block past.
  static constexpr size_t FAST_GROWTH = 2;
  static constexpr size_t FAST_MARGIN = 2 * Block::SIZE;
  // The fast loop starts only with nothing held.
  static constexpr size_t HELD_ROOM = 0;
  // The input the block loops need before them: a block, and behind it the
  // block that an LF's second store loads, or the second byte of a pair
  // that starts at the block's last byte.
  static constexpr ptrdiff_t BLOCK_NEEDS = 2 * Block::SIZE;

  // Outside a passage with nothing pending: ASCII copied, tildes read as
  // the machine reads them, defined pairs written, with FOURS (GB and HZ
  // input) the four-byte forms of the Basic Multilingual Plane too, up to
  // "~{" or anything else the machine must see (a zero byte after a tilde
  // or a lead byte, an undefined pair, a four-byte form beyond the plane or
  // cut by stop, 0x80, 0xFF).
  //
  // A block at a time, from one set of masks: the ASCII up to the first
  // stop is stored with the block (each LF then put as CR LF, as copy_ascii
  // does it), then at a lead byte the pairs that start with lead bytes in a
  // row from there are taken with no test of their bytes but the form's
  // length, or a tilde is read; the next block starts after them. A pair
  // with no form may be a four-byte form's first half (a lead byte and a
  // digit): its four bytes are read in place, the last two perhaps past
  // the block (within BLOCK_NEEDS), and the run goes on after them. In HZ
  // input a "~{" met in a block is passed, and opened says so.
  template <bool HZ_INPUT, bool FOURS, bool CRLF>
  static const uint8_t* outside(const uint8_t* p, const uint8_t* stop, char*& out, const Utf8Form* forms,
                                bool& opened) {
    char* o = out;
    if (stop - p >= BLOCK_NEEDS) {
      const uint8_t* last_block = stop - BLOCK_NEEDS;
      do {
        Block block = Block::load(p);
        // 0x81-0xFF, of which 0xFF (no lead byte) has forms of no length.
        Mask leads = Block::above(block, 0x80);
        // With the top bits set, 0x80 matches 0x00 and 0x80 itself.
        Mask stops = leads | Block::equal(Block::with_top_bits(block), 0x80) | Block::equal(block, '~');
        Block::store(o, block);
        if constexpr (CRLF) {
          // The LFs before the first stop (an LF is never one). The first
          // is put with no test: with none, the same stores at the first
          // stop (or past the block) leave the bytes written as they were,
          // and what follows overwrites them. They reach two blocks past
          // what was written, within the room that the input still ahead
          // (BLOCK_NEEDS at least) is reckoned to need.
          Mask lf = Block::equal(block, LF) & (stops - 1);
          size_t lf_at = lowest_set_bit(lf | stops | Mask{1} << Block::SIZE);
          o[lf_at] = static_cast<char>(CR);
          o += lf != 0;
          Block::store(o + lf_at, Block::load(p + lf_at));
          for (lf &= lf - 1; lf != 0; lf &= lf - 1) {
            lf_at = lowest_set_bit(lf);
            o[lf_at] = static_cast<char>(CR);
            ++o;
            Block::store(o + lf_at, Block::load(p + lf_at));
          }
        }
        if (stops == 0) {
          o += Block::SIZE;
          p += Block::SIZE;
          continue;
        }
        size_t run = lowest_set_bit(stops);
        p += run;
        o += run;
        Mask leads_ahead = leads >> run;
        if ((leads_ahead & 1) == 0) {
          if (*p != '~') goto done;
          if (HZ_INPUT && p[1] == '{') {
            opened = true;
            p += 2;
            goto done;
          }
          if (!take_tilde_outside<HZ_INPUT>(p, o)) goto done;
          continue;
        }
        // The pairs from p whose first bytes are lead bytes: the run of
        // set bits at the even places of the mask from p (the odd places
        // are their second bytes, whatever they are).
        size_t pairs = lowest_set_bit(~(leads_ahead | ~EVERY_OTHER_BIT<Mask>)) / 2;
        const uint8_t* pairs_end = p + 2 * pairs;
        // GB and BIG5: two pairs at a time while both have forms, then one
        // at a time. (HZ input, its pairs mostly in passages, is left with
        // the one loop: the other costs it more than it saves.)
        if constexpr (!HZ_INPUT) {
          for (size_t twos = pairs / 2; twos != 0; --twos, p += 4) {
            const Utf8Form& first = forms[pair_index(p)];
            const Utf8Form& second = forms[pair_index(p + 2)];
            if (first.length == 0 || second.length == 0) break;
            o = put_form(o, first);
            o = put_form(o, second);
          }
        }
        while (p < pairs_end) {
          const Utf8Form& form = forms[pair_index(p)];
          if (form.length == 0) [[unlikely]] {
            uint32_t code_point;
            if (!FOURS || (code_point = four_byte_form_in_plane(p)) == 0) goto done;
            // Its third byte may lie past the block, where the run ends: p
            // then passes pairs_end.
            o = put_plane_utf8(o, code_point);
            p += 4;
            continue;
          }
          o = put_form(o, form);
          p += 2;
        }
      } while (p <= last_block);
    }
    // The rest, a byte or a pair at a time.
    for (;;) {
      while (p < stop && !ends_ascii_outside(*p)) o = put_copied<CRLF, false>(o, *p++);
      if (stop - p < 2) break;
      if (p[0] == '~') {
        if (!take_tilde_outside<HZ_INPUT>(p, o)) break;
        continue;
      }
      const Utf8Form& form = forms[pair_index(p)];
      if (form.length == 0) {
        uint32_t code_point;
        if (!FOURS || stop - p < 4 || (code_point = four_byte_form_in_plane(p)) == 0) break;
        o = put_plane_utf8(o, code_point);
        p += 4;
        continue;
      }
      o = put_form(o, form);
      p += 2;
    }
  done:
    out = o;
    return p;
  }

  // Inside a passage with nothing pending: every pair that does not start
  // with "~" and holds no zero byte is a character; a tilde and the byte
  // after it are read as the machine reads them, up to "~}" or a zero byte.
  // A block at a time, the pairs up to its first zero byte or tilde with
  // no test of their bytes. In HZ input a "~}" met in a block is passed,
  // and closed says so.
  template <bool HZ_INPUT, bool CRLF>
  static const uint8_t* inside(const uint8_t* p, const uint8_t* stop, char*& out, const Utf8Form* forms,
                               bool& closed) {
    char* o = out;
    if (stop - p >= BLOCK_NEEDS) {
      const uint8_t* last_block = stop - BLOCK_NEEDS;
      do {
        Block block = Block::load(p);
        Mask stops = Block::equal(block, 0) | Block::equal(block, '~');
        size_t clean = stops ? lowest_set_bit(stops) : size_t{Block::SIZE};
        for (const uint8_t* pairs_end = p + (clean & ~size_t{1}); p != pairs_end; p += 2)
          o = put_form(o, forms[pair_index(p) & PASSAGE_INDEX_BITS]);
        if (stops == 0) continue;
        if (clean & 1) {
          // The stop is the second byte of a pair: a tilde is read with it.
          if (p[1] == 0) goto done;
          o = put_form(o, forms[pair_index(p) & PASSAGE_INDEX_BITS]);
          p += 2;
        } else if (p[0] == 0) {
          goto done;
        } else if (HZ_INPUT && p[1] == '}') {
          closed = true;
          p += 2;
          goto done;
        } else if (!take_tilde_inside<CRLF>(p, o)) {
          goto done;
        }
      } while (p <= last_block);
    }
    // The rest, a pair at a time.
    while (stop - p >= 2) {
      if (p[0] == 0 || p[1] == 0) break;
      if (p[0] == '~') {
        if (!take_tilde_inside<CRLF>(p, o)) break;
        continue;
      }
      o = put_form(o, forms[pair_index(p) & PASSAGE_INDEX_BITS]);
      p += 2;
    }
  done:
    out = o;
    return p;
  }

  // From one passage to the next with no return to the machine: "~{"
  // and "~}" are the only ends of outside and inside that the fast loop
  // goes on after.
  template <bool HZ_INPUT, bool BIG5, bool CRLF>
  static const uint8_t* fast_with(Utf8DecodeState& state, const uint8_t* p, const uint8_t* stop, char*& out) {
    if (state.pending != DecodePending::NOTHING) return p;
    const Utf8Form* pairs = (BIG5 ? big5_pair_forms() : gb18030_pair_forms()).form;
    // Built only when an input has a passage; for HZ input (which nearly
    // always has one) before the loop, with no test at each passage.
    const Utf8Form* passage_pairs = HZ_INPUT ? passage_pair_forms().form : nullptr;
    HzPassage passage = state.passage;
    for (;;) {
      if (passage == HzPassage::OUTSIDE) {
        bool opened = false;
        p = outside<HZ_INPUT, !BIG5, CRLF>(p, stop, out, pairs, opened);
        if (!opened) {
          if (stop - p < 2 || p[0] != '~' || p[1] != '{') break;
          p += 2;
        }
        passage = HzPassage::INSIDE;
      }
      if (passage_pairs == nullptr) passage_pairs = passage_pair_forms().form;
      bool closed = false;
      p = inside<HZ_INPUT, CRLF>(p, stop, out, passage_pairs, closed);
      if (!closed) {
        if (stop - p < 2 || p[0] != '~' || p[1] != '}') break;
        p += 2;
      }
      passage = HzPassage::OUTSIDE;
    }
    state.passage = passage;
    return p;
  }

  static const uint8_t* fast(Utf8DecodeState& state, const uint8_t* p, const uint8_t* stop, char*& out) {
    if (state.hz_input)
      return state.write_crlf ? fast_with<true, false, true>(state, p, stop, out)
                              : fast_with<true, false, false>(state, p, stop, out);
    if (state.big5)
      return state.write_crlf ? fast_with<false, true, true>(state, p, stop, out)
                              : fast_with<false, true, false>(state, p, stop, out);
    return state.write_crlf ? fast_with<false, false, true>(state, p, stop, out)
                            : fast_with<false, false, false>(state, p, stop, out);
  }

  static char* step(Utf8DecodeState& state, uint8_t byte, char* out) { return utf8_decode_byte(state, byte, out); }

  static void zero_byte(Utf8DecodeState&) {}

  static char* finish(Utf8DecodeState& state, char* out) { return utf8_decode_finish(state, out); }
};

// ---- From UTF-8 ----------------------------------------------------------

// The bytes at p, p + 1 and p + 2 in the low 24 bits of a word, the first
// lowest, read with one four-byte load: at least four bytes must be left.
inline uint32_t first_three_bytes(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word & 0xFFFFFF;
}

// The eight bytes at p as a word, the first lowest.
inline uint64_t first_eight_bytes(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The form of a three-byte sequence in the low bytes of a word, the first
// lowest: the bits the mask keeps are those of the form.
constexpr uint32_t THREE_BYTE_MASK = 0xC0C0F0, THREE_BYTE_FORM = 0x8080E0;
constexpr uint64_t TWO_THREE_BYTE_MASK = uint64_t{THREE_BYTE_MASK} << 24 | THREE_BYTE_MASK;
constexpr uint64_t TWO_THREE_BYTE_FORMS = uint64_t{THREE_BYTE_FORM} << 24 | THREE_BYTE_FORM;

// The places in ThreeByteCodes of the three-byte sequences in the low three
// bytes and in the next three of a word of that form (an overlong form and
// a surrogate too): the first in bits 0-15, the second in bits 24-39, made
// for both at once. A place is a sequence's second and third bytes as they
// stand, crossed (xor) at bits 0-3, 6-9 and 12-15 with the four bits that
// its first byte adds (one multiply puts them at the three places): fewer
// steps than its code point, and as unique, since bits 6-7 and 14-15 of
// those bytes are fixed by the form.
constexpr uint64_t three_byte_places(uint64_t bytes) { return bytes >> 8 ^ (bytes & 0x0F00000F) * 0x1041; }

// The place of a code point's three-byte sequence, as three_byte_places
// gives it.
constexpr unsigned three_byte_place(unsigned code_point) {
  unsigned second = 0x80 | (code_point >> 6 & 0x3F), third = 0x80 | (code_point & 0x3F);
  return (second | third << 8) ^ (code_point >> 12) * 0x1041;
}
static_assert(three_byte_place(0x4E2D) == (three_byte_places(0xADB8E4) & 0xFFFF));  // E4 B8 AD
static_assert(three_byte_place(0xFFFD) == (three_byte_places(uint64_t{0xBDBFEF} << 24) >> 24 & 0xFFFF));

// The code of a code point of the Basic Multilingual Plane in the target's
// set, as unicode_to_gb and unicode_to_big5 give it.
template <EncodingType TARGET>
DbcsCode code_in(unsigned code_point) {
  if constexpr (TARGET == ENC_BIG5)
    return unicode_to_big5_pages[unicode_to_big5_page_index[code_point >> 8]][code_point & 0xFF];
  else
    return unicode_to_gb_pages[unicode_to_gb_page_index[code_point >> 8]][code_point & 0xFF];
}

// Writes an entry of ThreeByteCodes, its bytes as they stand.
inline void put_code_as_written(char* out, uint16_t code) { std::memcpy(out, &code, 2); }

template <typename Block>
struct Encoder {
  static constexpr size_t MIN_ROOM = UTF8_ENCODE_MIN_ROOM;
  // "~{" and a blank for a cut sequence, then "~}~~" for a tilde or "~}"
  // CR LF for an LF.
  static constexpr size_t STEP_ROOM = 8;
  static size_t step_room(const Utf8EncodeState&) { return STEP_ROOM; }
  static constexpr size_t END_ROOM = 6;
  // Three bytes out per byte in at most: a character of two bytes makes
  // four with the opening of a run ("~{" and its code), leaving two for the
  // run's closing before a single byte ("~}a", "~}~~" for a tilde, "~}" CR
  // LF for an LF); a block store reaches a block past.
  static constexpr size_t FAST_GROWTH = 3;
  static constexpr size_t FAST_MARGIN = 2 * Block::SIZE;
  // The closing of a run open before the fast loop ("~}").
  static constexpr size_t HELD_ROOM = 2;

  // Writes the whole two- and three-byte characters from p, up to anything
  // else; gives where it stopped.
  template <EncodingType TARGET>
  static const uint8_t* put_characters(const uint8_t* p, const uint8_t* stop, char*& out,
                                       const ThreeByteCodes& codes) {
    constexpr bool HZ = TARGET == ENC_HZ;
    char* o = out;
    // Eight bytes are left from p while p is below eights_end. (HZ, whose
    // loop around has more to keep in registers, tests what is left.)
    const uint8_t* eights_end = stop - p >= 8 ? stop - 7 : p;
    for (;;) {
      // Two three-byte characters at a time, the run of Chinese text.
      while (HZ ? stop - p >= 8 : p < eights_end) {
        uint64_t bytes = first_eight_bytes(p);
        if ((bytes & TWO_THREE_BYTE_MASK) != TWO_THREE_BYTE_FORMS) break;
        uint64_t places = three_byte_places(bytes);
        uint16_t first = codes.code[places & 0xFFFF];
        uint16_t second = codes.code[places >> 24 & 0xFFFF];
        // An overlong form or a surrogate (0) is for the one-at-a-time
        // test below, which leaves it to the machine.
        if (first == 0 || second == 0) break;
        put_code_as_written(o, first);
        put_code_as_written(o + 2, second);
        o += 4;
        p += 6;
      }
      // Then one; a run of Chinese text mostly ends at ASCII, tested first.
      if (p == stop || *p < 0x80) break;
      if (stop - p >= 4 && (first_three_bytes(p) & THREE_BYTE_MASK) == THREE_BYTE_FORM) {
        uint16_t code = codes.code[three_byte_places(first_three_bytes(p)) & 0xFFFF];
        if (code == 0) break;
        put_code_as_written(o, code);
        o += 2;
        p += 3;
        if (p == stop || *p < 0x80) break;
      } else if (stop - p >= 2 && static_cast<uint8_t>(p[0] - 0xC2) < 0x1E && (p[1] ^ 0x80) < 0x40) {
        unsigned code = code_in<TARGET>((p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu));
        if constexpr (HZ) code &= 0x7F7F;
        o[0] = static_cast<char>(code >> 8);
        o[1] = static_cast<char>(code & 0xFF);
        o += 2;
        p += 2;
      } else {
        break;
      }
    }
    out = o;
    return p;
  }

  // With nothing pending and the start passed: ASCII copied a block at a
  // time (for HZ its tildes doubled), whole two- and three-byte characters
  // written, and for HZ the runs opened and closed, up to a zero byte, a
  // byte of four-byte or malformed UTF-8, or a character cut by stop.
  template <EncodingType TARGET, bool CRLF>
  static const uint8_t* fast_to(Utf8EncodeState& state, const uint8_t* p, const uint8_t* stop, char*& out) {
    constexpr bool HZ = TARGET == ENC_HZ;
    const ThreeByteCodes& codes = TARGET == ENC_BIG5 ? big5_three_byte_codes()
                                : HZ                 ? hz_three_byte_codes()
                                                     : gb_three_byte_codes();
    bool in_run = HZ && state.passage == HzPassage::INSIDE;
    char* o = out;
    for (;;) {
      if (!in_run)
        p = copy_ascii<Block, CRLF, HZ>(
            p, stop, o, [](Block b) { return non_ascii_and_zeros(b); }, [](uint8_t c) { return c >= 0x80 || c == 0; });
      if (p == stop || *p == 0) break;
      if (*p < 0x80) {
        // HZ only: the single byte that ends a run, copied next turn.
        o[0] = '~';
        o[1] = '}';
        o += 2;
        in_run = false;
        continue;
      }
      const uint8_t* from = p;
      if (HZ && !in_run) {
        // The run's opening, taken back below if no character follows.
        o[0] = '~';
        o[1] = '{';
        o += 2;
      }
      p = put_characters<TARGET>(p, stop, o, codes);
      if (p == from) {
        if (HZ && !in_run) o -= 2;
        break;
      }
      if (HZ) in_run = true;
    }
    state.passage = in_run ? HzPassage::INSIDE : HzPassage::OUTSIDE;
    out = o;
    return p;
  }

  // Not inlined into run_coder: the hot loops of put_characters then keep
  // their constants in registers (fewer instructions for each byte).
  [[gnu::noinline]] static const uint8_t* fast(Utf8EncodeState& state, const uint8_t* p, const uint8_t* stop, char*& out) {
    if (state.needed != 0 || state.at_start) return p;
    if (state.write_crlf) {
      switch (state.target) {
        case ENC_HZ: return fast_to<ENC_HZ, true>(state, p, stop, out);
        case ENC_BIG5: return fast_to<ENC_BIG5, true>(state, p, stop, out);
        default: return fast_to<ENC_GB, true>(state, p, stop, out);
      }
    }
    switch (state.target) {
      case ENC_HZ: return fast_to<ENC_HZ, false>(state, p, stop, out);
      case ENC_BIG5: return fast_to<ENC_BIG5, false>(state, p, stop, out);
      default: return fast_to<ENC_GB, false>(state, p, stop, out);
    }
  }

  static char* step(Utf8EncodeState& state, uint8_t byte, char* out) { return utf8_encode_byte(state, byte, out); }

  // A zero byte ends what can be the start of the input.
  static void zero_byte(Utf8EncodeState& state) { state.at_start = false; }

  static char* finish(Utf8EncodeState& state, char* out) { return utf8_encode_finish(state, out); }
};

template <typename Block>
CoderProgress decode_to_utf8_in_blocks(Utf8DecodeState& state, const char* in, size_t in_size, char* out,
                                       size_t out_size, bool last) {
  return run_coder(Decoder<Block>{}, state, in, in_size, out, out_size, last);
}

template <typename Block>
CoderProgress encode_from_utf8_in_blocks(Utf8EncodeState& state, const char* in, size_t in_size, char* out,
                                         size_t out_size, bool last) {
  return run_coder(Encoder<Block>{}, state, in, in_size, out, out_size, last);
}

}  // namespace
