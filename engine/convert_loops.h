// The stream converter's loops, written once over a block type (ByteBlock
// of util/byte_block.h, 16 bytes; WideByteBlock of util/wide_byte_block.h,
// 32) and instantiated once per width, in engine/convert.cpp and
// engine/convert_avx2.cpp. Everything here has internal linkage, and it
// calls no inline function of the headers it includes (but those of
// engine/coder_loops.h, which have internal linkage too), so that no
// copy built for one width serves the other.
//
// Each direction is a small state machine applied byte by byte
// (decode_byte, encode_byte); the loops around them take the common states
// (nothing pending) a block or two at a time, so that the per-byte tables
// only see the bytes that change the state: a tilde, a zero byte, a
// character cut by the end of a block, and where GB text is read as
// GB18030, a character whose second byte is a digit that starts no form of
// the Basic Multilingual Plane whole in the span (perhaps the first half of
// another four-byte form, which the tables hold until it is known). The
// loops read the plane's forms in place from gb18030_four_bmp_cells; the
// tables read all forms through four_byte_form_code, built once for the
// baseline processor in engine/convert.cpp.
//
// What a tilde and the byte after it mean (engine/hz_grammar.h) is read
// from one place by decode_byte and by the tilde pairs decode_span takes
// itself, as by the UTF-8 decoder (engine/utf8_convert_loops.h).
//
// Outside HZ passages the decoder is length-preserving up to a four-byte
// form (four bytes in, two out): a block is stored as it is and its
// characters are then overwritten with their mapped codes, found by
// walking its lead bytes in pairs. Runs of characters that fill a block are
// mapped a block at a time without the walk. GB text to HZ writes the codes
// of the GB2312 box a block at a time without lookups, as the table gives
// them unchanged.
//
// Both directions run on the outer loop of engine/coder_loops.h, as the
// UTF-8 coders do (the pieces of a line, the room, the end of input):
// Converter below gives its parts and room constants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/convert.h"
#include "engine/coder_loops.h"
#include "engine/hz_grammar.h"
#include "util/block_masks.h"
#include "util/line_ends.h"

namespace {

// Output room taken per input byte, at most: the decoder makes no more bytes
// than it takes, but for one byte of what was pending before; the encoder
// no more than three (a tilde in a run and the byte after it give up to six:
// "~}~~~~", "~}~~~{"). The margin covers what was pending, one step of the
// tables and the blocks stored whole past the last byte.
constexpr size_t DECODER_GROWTH = 1;
constexpr size_t ENCODER_GROWTH = 3;
constexpr size_t ROOM_MARGIN = 32;
static_assert(CONVERT_MIN_ROOM >= ROOM_MARGIN + 8 * ENCODER_GROWTH);
// The most the end of input writes ("~}~~"; a pair, with CR LF three bytes).
constexpr size_t END_OF_INPUT_ROOM = 4;

// The mapper, as a value the templates below are instantiated over: code()
// gives the (mapped) code of a character outside passages, both in memory
// order. FOUR_BYTE_FORMS: the text is read as GB18030, whose four-byte
// forms are looked for; PASSAGES: the decoder maps the characters of HZ
// passages too, through `passages`; SAME_IN_GB2312_BOX: the table gives
// every code of the GB2312 box itself (GB18030_TO_GB2312_PAIRS), so that
// blocks of such codes need no lookup; HZ_TEXT: the decoder reads HZ text,
// whose passages open and close often (a choice of loop only: the state
// still says how a tilde is read). All are known to the compiler, so
// that an instance pays only for what its conversion does.
struct NoMapping {
  static constexpr bool FOUR_BYTE_FORMS = false;
  static constexpr bool PASSAGES = false;
  static constexpr bool SAME_IN_GB2312_BOX = false;
  static constexpr bool HZ_TEXT = true;  // HZ to GB
  unsigned code(unsigned bytes) const { return bytes; }
};
template <bool FORMS, bool MAPS_PASSAGES, bool SAME_IN_BOX = false, bool OF_HZ = false>
struct PairsMapping {
  static constexpr bool FOUR_BYTE_FORMS = FORMS;
  static constexpr bool PASSAGES = MAPS_PASSAGES;
  static constexpr bool SAME_IN_GB2312_BOX = SAME_IN_BOX;
  static constexpr bool HZ_TEXT = OF_HZ;
  const CodePairs* pairs;
  const CodePairs* passages;
  unsigned code(unsigned bytes) const { return pairs->pair[bytes]; }
};
using TableMapping = PairsMapping<false, false>;

// The mapper of a state's tables. A state maps passages only where it
// maps the text outside them too.
template <typename Convert>
auto with_mapping(const ConverterState& state, Convert convert) {
  const CodePairs* pairs = state.outside;
  const CodePairs* passages = state.inside;
  if (!pairs) return convert(NoMapping{});
  if (pairs == &GB18030_TO_GB2312_PAIRS) return convert(PairsMapping<true, false, true>{pairs, nullptr});
  if (state.four_byte_forms)
    return passages ? (state.hz_input ? convert(PairsMapping<true, true, false, true>{pairs, passages})
                                      : convert(PairsMapping<true, true>{pairs, passages}))
                    : convert(PairsMapping<true, false>{pairs, nullptr});
  return passages ? convert(PairsMapping<false, true>{pairs, passages}) : convert(TableMapping{pairs, nullptr});
}

// The encoder's mapper: it copies passages as they are, so that it needs
// only one instance for each table of the text outside them.
template <typename Map>
auto encoder_mapping(Map map) {
  if constexpr (std::is_same_v<Map, NoMapping>)
    return map;
  else
    return PairsMapping<Map::FOUR_BYTE_FORMS, false, Map::SAME_IN_GB2312_BOX>{map.pairs, nullptr};
}

// The mapper of the characters of HZ passages.
template <typename Map>
auto passage_mapping(Map map) {
  if constexpr (Map::PASSAGES)
    return TableMapping{map.passages, nullptr};
  else
    return NoMapping{};
}

// 0x80 is a single byte; only the bytes above it start a pair (a
// character, or the first half of a four-byte form).
inline bool starts_pair(uint8_t byte) { return byte > 0x80; }

// The second and fourth bytes of a four-byte form.
inline bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

inline unsigned load_pair(const uint8_t* p) {
  uint16_t pair;
  std::memcpy(&pair, p, 2);
  return pair;
}

inline void store_pair(char* out, unsigned bytes) {
  auto pair = static_cast<uint16_t>(bytes);
  std::memcpy(out, &pair, 2);
}

// How a character's two bytes are read and written: the input's bytes ORed
// with READ_OR, the mapped code ANDed with WRITE_AND (0x7F7F for HZ output:
// both high bits cleared). Passages' bytes are made eight-bit a block at a
// time instead (decode_inside_passage).
template <unsigned READ_OR, unsigned WRITE_AND>
struct CharacterForm {};
using EightBit = CharacterForm<0, 0xFFFF>;
using SevenBitOut = CharacterForm<0, 0x7F7F>;

template <unsigned READ_OR, unsigned WRITE_AND, typename Map>
inline char* put_character(char* out, uint8_t lead, uint8_t second, CharacterForm<READ_OR, WRITE_AND>, Map map) {
  const uint8_t bytes[2] = {lead, second};
  store_pair(out, map.code(load_pair(bytes) | READ_OR) & WRITE_AND);
  return out + 2;
}

// The code of a defined four-byte form (lead byte in the high bits), 0 for
// none (engine/convert.cpp).
}  // namespace
DbcsCode four_byte_form_code(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, bool to_hz);
namespace {

// The cell of the four-byte form at p, where p[0] is a lead byte and p[1] a
// digit: null unless p[2] and p[3] make it a form of the Basic Multilingual
// Plane. A lead byte above 0x84 gives an index past the plane's forms.
inline const Gb18030FourCell* plane_form_at(const uint8_t* p) {
  unsigned third = p[2] - 0x81u;
  unsigned fourth = p[3] - 0x30u;
  if (third >= 126 || fourth >= 10) return nullptr;
  unsigned index = (p[0] - 0x81u) * 12600 + (p[1] - 0x30u) * 1260 + third * 10 + fourth;
  return index < GB18030_FOUR_BMP_FORMS ? &gb18030_four_bmp_cells[index] : nullptr;
}

// A form's code as a pair to store: its GB2312 code seven-bit for HZ
// output, else its BIG5 code.
template <bool TO_HZ>
inline unsigned form_pair(const Gb18030FourCell& cell) {
  unsigned code = TO_HZ ? cell.gb2312 & 0x7F7Fu : cell.big5;
  const uint8_t bytes[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)};
  return load_pair(bytes);
}

// The form the loops read last, its four bytes as loaded and its pair:
// text that has forms mostly repeats a few (no-break spaces, bullets),
// which then need no reckoning. None at first: its bytes are 0, and the
// loops ask first at a lead byte.
struct LastForm {
  uint32_t bytes = 0;
  unsigned pair = 0;
};

// Writes the forms of the plane that follow each other from p, a lead
// byte, all before stop (text often has them back to back), and keeps the
// last in `last`; gives the byte after them.
template <bool TO_HZ>
inline const uint8_t* put_forms_with_last(const uint8_t* p, const uint8_t* stop, char*& out, LastForm& last) {
  char* o = out;
  while (stop - p >= 4) {
    uint32_t bytes;
    std::memcpy(&bytes, p, 4);
    if (bytes != last.bytes) {
      if (!starts_pair(p[0]) || !is_digit(p[1])) break;
      const Gb18030FourCell* cell = plane_form_at(p);
      if (!cell) break;
      last = {bytes, form_pair<TO_HZ>(*cell)};
    }
    store_pair(o, last.pair);
    o += 2;
    p += 4;
  }
  out = o;
  return p;
}

// Writes the forms of the plane that follow each other from p, all before
// stop, each reckoned (GB text to HZ, whose runs end at each form the
// table does not hold); gives the byte after them.
template <bool TO_HZ>
inline const uint8_t* put_forms(const uint8_t* p, const uint8_t* stop, char*& out) {
  while (stop - p >= 4 && is_digit(p[1]) && starts_pair(p[0])) {
    const Gb18030FourCell* cell = plane_form_at(p);
    if (!cell) break;
    store_pair(out, form_pair<TO_HZ>(*cell));
    out += 2;
    p += 4;
  }
  return p;
}

// The pairs of the block that are codes of the GB2312 box (lead
// 0xA1-0xF7, trail 0xA1-0xFE), marked at their first byte.
template <typename Block>
inline typename Block::Mask pairs_in_gb2312_box(Block block) {
  using Mask = typename Block::Mask;
  constexpr Mask PAIR_STARTS = EVERY_OTHER_BIT<Mask> >> (8 * sizeof(Mask) - Block::SIZE);
  Mask outside = ~Block::above(block, 0xA0) | Block::equal(block, 0xFF) | (Block::above(block, 0xF7) & PAIR_STARTS);
  return ~(outside | outside >> 1) & PAIR_STARTS;
}

// The digits of a block, given its bytes above 0x80 (leads): with every top
// bit set, the digits and the bytes 0xB0-0xB9 compare as 0xB0-0xB9.
// (A block of characters in the encoder's runs.)
template <typename Block>
inline typename Block::Mask digits_of(Block block, typename Block::Mask leads) {
  Block high = Block::with_top_bits(block);
  return Block::above(high, 0xAF) & ~Block::above(high, 0xB9) & ~leads;
}

// The place of the first digit among the bytes at p that `places` marks,
// or the mask's width when there is none. The outside loops ask only
// about the second bytes that are no lead bytes, which GB2312 text never
// has, so that it pays for no digit test.
template <typename Mask>
inline size_t first_digit(const uint8_t* p, Mask places) {
  for (; places != 0; places &= places - 1) {
    size_t at = lowest_set_bit(places);
    if (is_digit(p[at])) return at;
  }
  return 8 * sizeof(Mask);
}

// The characters of the block at p, one in each pair of bytes.
template <typename Block, unsigned READ_OR, unsigned WRITE_AND, typename Map>
inline void put_block_of_characters(char* out, const uint8_t* p, CharacterForm<READ_OR, WRITE_AND>, Map map) {
  for (int i = 0; i < Block::SIZE; i += 2) store_pair(out + i, map.code(load_pair(p + i) | READ_OR) & WRITE_AND);
}

// Appends a literal's bytes (not its zero).
template <size_t N>
inline char* put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

// A byte after a lead byte and a digit (LEAD_DIGIT), and perhaps a lead
// byte after them (LEAD_DIGIT_LEAD), outside passages or in a run. A
// four-byte form GB18030 defines is one character. Else the lead byte and
// the digit are a pair, and what follows is read as after any pair: a lead
// byte after them pairs with the byte, except that with a digit it may
// start a form itself, so those two are held instead.
template <unsigned READ_OR, unsigned WRITE_AND, typename Map>
char* read_form_byte(ConverterState& state, uint8_t byte, char* out, CharacterForm<READ_OR, WRITE_AND> form,
                     Map map) {
  constexpr bool TO_HZ = WRITE_AND != 0xFFFF;
  if (state.pending == PendingByte::LEAD_DIGIT) {
    if (starts_pair(byte)) {
      state.pending = PendingByte::LEAD_DIGIT_LEAD;
      state.second_lead = byte;
      return out;
    }
    out = put_character(out, state.lead, state.digit, form, map);
    // The byte is no lead byte (nor a zero byte, which ends the span).
    if (byte == '~') {
      state.pending = PendingByte::TILDE;
      return out;
    }
    state.pending = PendingByte::NOTHING;
    if constexpr (TO_HZ) {
      out = put(out, "~}");
      state.encoder_mode = EncoderMode::PLAIN;
    }
    *out++ = static_cast<char>(byte);
    return out;
  }
  if (is_digit(byte)) {
    if (DbcsCode code = four_byte_form_code(state.lead, state.digit, state.second_lead, byte, TO_HZ)) {
      state.pending = PendingByte::NOTHING;
      *out++ = static_cast<char>((code >> 8) & (WRITE_AND >> 8));
      *out++ = static_cast<char>(code & WRITE_AND & 0xFF);
      return out;
    }
    out = put_character(out, state.lead, state.digit, form, map);
    state.lead = state.second_lead;
    state.digit = byte;
    state.pending = PendingByte::LEAD_DIGIT;
    return out;
  }
  out = put_character(out, state.lead, state.digit, form, map);
  state.pending = PendingByte::NOTHING;
  return put_character(out, state.second_lead, byte, form, map);
}

// Converts the characters that start at p, each a lead byte and a second
// byte other than zero (and reading four-byte forms, the forms of the
// plane), while a whole block is left before stop; gives the byte after
// them. The last, partial block's pairs are all converted and
// only those that are characters kept: the rest is overwritten by what
// follows, as out has room for a block past its end.
template <typename Block, typename Form, typename Map>
inline const uint8_t* put_character_run(const uint8_t* p, const uint8_t* stop, char*& out, Form form, Map map) {
  using Mask = typename Block::Mask;
  constexpr Mask PAIR_STARTS = EVERY_OTHER_BIT<Mask> >> (8 * sizeof(Mask) - Block::SIZE);
  char* o = out;
  while (stop - p >= Block::SIZE) {
    Block block = Block::load(p);
    Mask in_box = 0;
    if constexpr (Map::SAME_IN_GB2312_BOX) {
      // The codes of the box are written as they are, seven-bit: a block of
      // them, or of them up to a single byte, is done without the masks of
      // the characters.
      Block::store(o, Block::without_top_bits(block));
      in_box = pairs_in_gb2312_box(block);
      if (in_box == PAIR_STARTS) {
        p += Block::SIZE;
        o += Block::SIZE;
        continue;
      }
      size_t first_outside = lowest_set_bit(~in_box & PAIR_STARTS);
      if (!starts_pair(p[first_outside])) {
        p += first_outside;
        o += first_outside;
        break;
      }
    }
    Mask leads = Block::above(block, 0x80);
    Mask zeros = Block::equal(block, 0);
    Mask characters = leads & ~(zeros >> 1) & PAIR_STARTS;
    // A pair whose second byte is a digit may start a four-byte form.
    if constexpr (Map::FOUR_BYTE_FORMS) characters &= ~(digits_of(block, leads) >> 1);
    if constexpr (Map::SAME_IN_GB2312_BOX) {
      // Only the characters outside the box, up to the first pair that is
      // none, are looked up.
      Mask ends = ~characters & PAIR_STARTS;
      Mask before_end = (ends & (~ends + 1)) - 1;
      for (Mask outside = ~in_box & characters & before_end; outside != 0; outside &= outside - 1) {
        size_t at = lowest_set_bit(outside);
        store_pair(o + at, map.code(load_pair(p + at)) & 0x7F7F);
      }
    } else {
      put_block_of_characters<Block>(o, p, form, map);
    }
    if (characters != PAIR_STARTS) {
      size_t bytes = lowest_set_bit(~characters & PAIR_STARTS);
      p += bytes;
      o += bytes;
      // Forms of the plane, whole before stop, are read here and the run
      // goes on; any other is left to the byte tables.
      if constexpr (Map::FOUR_BYTE_FORMS) {
        const uint8_t* after = put_forms<true>(p, stop, o);
        if (after != p) {
          p = after;
          continue;
        }
      }
      break;
    }
    p += Block::SIZE;
    o += Block::SIZE;
  }
  out = o;
  return p;
}

// Copies the bytes from p up to the first one of `stops` (a mask function
// of a block), while a whole block is left before stop; gives the byte it
// stopped at.
template <typename Block, typename Stops>
inline const uint8_t* copy_until(const uint8_t* p, const uint8_t* stop, char*& out, Stops stops_of) {
  char* o = out;
  while (stop - p >= Block::SIZE) {
    Block block = Block::load(p);
    Block::store(o, block);
    if (typename Block::Mask stops = stops_of(block)) {
      size_t run = lowest_set_bit(stops);
      p += run;
      o += run;
      break;
    }
    p += Block::SIZE;
    o += Block::SIZE;
  }
  out = o;
  return p;
}

template <typename Block>
inline typename Block::Mask zeros_and_tildes(Block block) {
  return Block::equal_either(block, 0, '~');
}

// ---- Decoder -------------------------------------------------------------

// The lead bytes that start a character, given that the first byte starts
// one or is a single byte: in each run of lead bytes, every other one from
// the run's first, as the byte after a lead byte is its second byte
// whatever it is. Adding a run's first bit to the run carries through it,
// which marks the runs that start at an odd place.
template <typename Mask>
inline Mask character_starts(Mask leads) {
  Mask run_firsts = leads & ~(leads << 1);
  Mask odd_firsts = run_firsts & ~EVERY_OTHER_BIT<Mask>;
  Mask odd_runs = leads & ~(leads + odd_firsts);
  return leads & (EVERY_OTHER_BIT<Mask> ^ odd_runs);
}

// The characters that `starts` marks among the bytes at p, written at the
// same places from out.
template <typename Mask, typename Map>
inline void put_characters(char* out, const uint8_t* p, Mask starts, Map map) {
  for (; starts != 0; starts &= starts - 1) {
    size_t at = lowest_set_bit(starts);
    store_pair(out + at, map.code(load_pair(p + at)));
  }
}

// The rest of a window of two blocks at p, stored as it is at out, from a
// digit that is the second byte of a character (at `digit`): `starts` marks
// the characters, `seconds` the second bytes that are no lead bytes, and the
// window is taken up to `taken`. The forms of the plane there are read, and
// after each run of them the rest of the window is stored again nearer by
// two bytes a form, so that the window goes on without being looked at
// again. Gives true where the loop stops: at a digit that starts no form of
// the plane whole before stop (left to the byte tables), or at the window's
// end where it has a stop.
template <typename Block, typename Mask, typename Map>
inline bool put_window_from_digit(const uint8_t*& p, const uint8_t* stop, char*& out, Mask starts, Mask seconds,
                                  size_t digit, size_t taken, bool stopped, LastForm& last_form, Map map) {
  constexpr size_t SPAN = 2 * Block::SIZE;
  const uint8_t* window = p;
  char* to = out;  // byte i of the window goes to to + i
  LastForm last = last_form;
  bool stops_loop = stopped;
  for (;;) {
    size_t lead = digit - 1;
    put_characters(to, window, starts & ((Mask{1} << lead) - 1), map);
    char* o = to + lead;
    p = put_forms_with_last<false>(window + lead, stop, o, last);
    out = o;
    if (p == window + lead) {
      stops_loop = true;
      break;
    }
    size_t after = static_cast<size_t>(p - window);
    // Forms up to the window's end, or too near stop for the blocks: the
    // next window starts after them.
    if (after >= taken || static_cast<size_t>(stop - p) < SPAN) {
      stops_loop = false;
      break;
    }
    Block::store(o, Block::load(p));
    Block::store(o + Block::SIZE, Block::load(p + Block::SIZE));
    to = o - after;
    Mask later = ~((Mask{1} << after) - 1);
    starts &= later;
    seconds &= later;
    digit = first_digit(window, seconds);
    if (digit >= SPAN) {
      put_characters(to, window, starts, map);
      p = window + taken;
      out = to + taken;
      break;
    }
  }
  last_form = last;
  return stops_loop;
}

// The characters of a window of two blocks at p, stored as they are at o,
// up to `length` bytes (those before its first stop, if `stopped`); `leads`
// marks the lead bytes before the stop. A character that starts on the last
// byte before the stop is stored too (its second byte lies past what is
// taken), then left for later. Gives true where the loop stops.
template <typename Block, typename Mask, typename Map>
[[gnu::always_inline]] inline bool take_window(const uint8_t*& p, const uint8_t* stop, char*& o, Mask leads,
                                               size_t length, bool stopped, LastForm& last_form, Map map) {
  constexpr size_t SPAN = 2 * Block::SIZE;
  size_t taken = length;
  if (leads != 0) {  // seven-bit text (HZ) skips the reckoning
    Mask starts = character_starts(leads);
    taken -= starts >> (length - 1) & 1;
    if constexpr (Map::FOUR_BYTE_FORMS) {
      // Only second bytes that are no lead bytes may be digits.
      Mask seconds = starts << 1 & ~leads;
      if (size_t digit = first_digit(p, seconds); digit < SPAN)
        return put_window_from_digit<Block>(p, stop, o, starts, seconds, digit, taken, stopped, last_form, map);
    }
    // The first lead byte starts a character: the loop needs no test
    // before its first turn.
    do {
      size_t at = lowest_set_bit(starts);
      store_pair(o + at, map.code(load_pair(p + at)));
      starts &= starts - 1;
    } while (starts != 0);
  }
  p += taken;
  o += taken;
  return stopped;
}

// ASCII mode with nothing pending: single bytes are copied and characters
// mapped, two blocks at a time, up to a tilde or a zero byte (or the lead
// byte of a character whose second byte is one), or until fewer than two
// blocks and a byte are left before stop. Reading four-byte forms, the
// forms of the plane are read here, and a character whose second byte is a
// digit that starts none stops the loop, for the byte tables.
template <typename Block, typename Map>
const uint8_t* decode_outside_passage(const uint8_t* p, const uint8_t* stop, char*& out, LastForm& last_form,
                                      Map map) {
  using Mask = typename Block::Mask;
  constexpr Mask PAIR_STARTS = EVERY_OTHER_BIT<Mask> >> (8 * sizeof(Mask) - Block::SIZE);
  constexpr size_t SPAN = 2 * Block::SIZE;
  constexpr Mask ALL_BYTES = ~Mask{0} >> (8 * sizeof(Mask) - Block::SIZE);
  char* o = out;
  while (static_cast<size_t>(stop - p) > SPAN) {
    Block low = Block::load(p);
    Block high = Block::load(p + Block::SIZE);
    Mask low_leads = Block::above(low, 0x80);
    Mask stops = zeros_and_tildes(low) | zeros_and_tildes(high) << Block::SIZE;
    // A second byte may be a digit only where it is no lead byte (none,
    // in a block of GB2312 characters).
    if ((low_leads & PAIR_STARTS) == PAIR_STARTS && stops == 0 &&
        !(Map::FOUR_BYTE_FORMS && low_leads != ALL_BYTES &&
          first_digit(p, PAIR_STARTS << 1 & ~low_leads) < Block::SIZE)) {
      // A block of characters: it is done, the second block is looked at
      // next.
      put_block_of_characters<Block>(o, p, EightBit{}, map);
      p += Block::SIZE;
      o += Block::SIZE;
      continue;
    }
    // The blocks as they are, then their characters over them, up to the
    // first stop. A character whose second byte is that stop, or lies past
    // the blocks, is left for later.
    Block::store(o, low);
    Block::store(o + Block::SIZE, high);
    Mask leads = low_leads | Block::above(high, 0x80) << Block::SIZE;
    // Reading forms, the window without a stop, the common one, has a copy
    // of its own with the length known.
    if (Map::FOUR_BYTE_FORMS && stops == 0) {
      if (take_window<Block>(p, stop, o, leads, SPAN, false, last_form, map)) break;
    } else {
      size_t length = stops ? lowest_set_bit(stops) : SPAN;
      if (length < SPAN) leads &= (Mask{1} << length) - 1;
      if (take_window<Block>(p, stop, o, leads, length, stops != 0, last_form, map)) break;
    }
  }
  out = o;
  return p;
}

// GB mode with nothing pending: every pair that does not start with "~" is
// a character, made eight-bit and mapped by map (NoMapping unless the
// state maps passages). A block is made eight-bit and stored whole, also
// when only its first pairs are characters: what lies past them is
// overwritten by what follows.
template <typename Block, typename Map>
inline const uint8_t* decode_inside_passage(const uint8_t* p, const uint8_t* stop, char*& out, Map map) {
  using Mask = typename Block::Mask;
  constexpr Mask PAIR_STARTS = EVERY_OTHER_BIT<Mask> >> (8 * sizeof(Mask) - Block::SIZE);
  constexpr bool UNMAPPED = std::is_same_v<Map, NoMapping>;
  char* o = out;
  while (stop - p >= Block::SIZE) {
    Block block = Block::load(p);
    Mask zeros = Block::equal(block, 0);
    Mask characters = ~(zeros | Block::equal(block, '~')) & ~(zeros >> 1) & PAIR_STARTS;
    // Made eight-bit a block at a time; mapped, the pairs are then read
    // back from the output.
    Block::store(o, Block::with_top_bits(block));
    const auto* eight_bit = reinterpret_cast<const uint8_t*>(o);
    if (characters != PAIR_STARTS) {
      // The characters before the first pair that is not one, two at a
      // time: a pair past them, in the block, is mapped too and then
      // overwritten by what follows.
      size_t bytes = lowest_set_bit(~characters & PAIR_STARTS);
      if constexpr (!UNMAPPED)
        for (size_t i = 0; i < bytes; i += 4) {
          store_pair(o + i, map.code(load_pair(eight_bit + i)));
          store_pair(o + i + 2, map.code(load_pair(eight_bit + i + 2)));
        }
      p += bytes;
      o += bytes;
      break;
    }
    if constexpr (!UNMAPPED) put_block_of_characters<Block>(o, eight_bit, EightBit{}, map);
    p += Block::SIZE;
    o += Block::SIZE;
  }
  out = o;
  return p;
}

// One byte through the decoder's tables.
template <typename Map>
char* decode_byte(ConverterState& state, uint8_t byte, char* out, Map map) {
  if (state.decoder_mode == DecoderMode::ASCII) {
    switch (state.pending) {
      case PendingByte::NOTHING:
        if (starts_pair(byte)) {
          state.pending = PendingByte::LEAD;
          state.lead = byte;
        } else if (byte == '~') {
          state.pending = PendingByte::TILDE;
        } else {
          *out++ = static_cast<char>(byte);
        }
        break;
      case PendingByte::LEAD:
        if (Map::FOUR_BYTE_FORMS && is_digit(byte)) {
          state.pending = PendingByte::LEAD_DIGIT;
          state.digit = byte;
          break;
        }
        out = put_character(out, state.lead, byte, EightBit{}, map);
        state.pending = PendingByte::NOTHING;
        break;
      case PendingByte::LEAD_DIGIT:
      case PendingByte::LEAD_DIGIT_LEAD:
        if constexpr (Map::FOUR_BYTE_FORMS) out = read_form_byte(state, byte, out, EightBit{}, map);
        break;
      case PendingByte::TILDE:
        state.pending = PendingByte::NOTHING;
        if (TildeMeaning meaning = tilde_outside_passage(byte, state.hz_input);
            meaning == TildeMeaning::OPEN_PASSAGE) {
          state.decoder_mode = DecoderMode::GB;
        } else if (meaning == TildeMeaning::ONE_TILDE) {
          *out++ = '~';
        } else if (meaning == TildeMeaning::TWO_TILDES) {
          out = put(out, "~~");
        } else if (meaning == TildeMeaning::LINE_CONTINUATION) {
          // the tilde and the line end are both dropped
        } else if (meaning == TildeMeaning::TILDE_LINE_END) {
          out = put(out, "~\n");
        } else if (starts_pair(byte)) {  // TILDE_THEN_BYTE
          *out++ = '~';
          state.pending = PendingByte::LEAD;
          state.lead = byte;
        } else {
          *out++ = '~';
          *out++ = static_cast<char>(byte);
        }
        break;
    }
  } else {  // DecoderMode::GB
    switch (state.pending) {
      case PendingByte::NOTHING:
        if (byte == '~') {
          state.pending = PendingByte::TILDE;
        } else {
          state.pending = PendingByte::LEAD;
          state.lead = byte;
        }
        break;
      case PendingByte::LEAD: {
        // The OR with 0x80 makes both bytes eight-bit.
        auto lead = static_cast<uint8_t>(state.lead | 0x80);
        auto second = static_cast<uint8_t>(byte | 0x80);
        out = put_character(out, lead, second, EightBit{}, passage_mapping(map));
        state.pending = PendingByte::NOTHING;
        break;
      }
      case PendingByte::LEAD_DIGIT:
      case PendingByte::LEAD_DIGIT_LEAD:
        break;  // never inside a passage
      case PendingByte::TILDE:
        state.pending = PendingByte::NOTHING;
        if (TildeMeaning meaning = tilde_inside_passage(byte); meaning == TildeMeaning::CLOSE_PASSAGE)
          state.decoder_mode = DecoderMode::ASCII;
        else if (meaning == TildeMeaning::ONE_TILDE)
          *out++ = '~';
        else if (meaning == TildeMeaning::LINE_END)
          *out++ = '\n';
        // DROPPED: the tilde and the byte are both dropped
        break;
    }
  }
  return out;
}

// The tilde pair at p, in `mode`, where the pair changes the mode or is
// written whole: a passage's start or end, a tilde pair and a tilde before
// a line end, made here rather than through the tables. Gives false, and
// takes nothing, for any other (left to the tables).
inline bool take_tilde_pair(const uint8_t*& p, char*& out, DecoderMode& mode, bool hz_input) {
  if (mode == DecoderMode::ASCII) {
    // "~{" tested first, by its byte: the loop keeps its registers better so.
    static_assert(tilde_outside_passage('{', true) == TildeMeaning::OPEN_PASSAGE &&
                  tilde_outside_passage('{', false) == TildeMeaning::OPEN_PASSAGE);
    if (p[1] == '{') {
      mode = DecoderMode::GB;
    } else {
      TildeMeaning meaning = tilde_outside_passage(p[1], hz_input);
      if (meaning == TildeMeaning::TILDE_THEN_BYTE) return false;
      if (meaning == TildeMeaning::ONE_TILDE)
        *out++ = '~';
      else if (meaning == TildeMeaning::TWO_TILDES)
        out = put(out, "~~");
      else if (meaning == TildeMeaning::TILDE_LINE_END)
        out = put(out, "~\n");
      // LINE_CONTINUATION: dropped whole
    }
  } else if (tilde_inside_passage(p[1]) == TildeMeaning::CLOSE_PASSAGE) {
    mode = DecoderMode::ASCII;
  } else {
    return false;
  }
  p += 2;
  return true;
}

// HZ text closes its passages at each line end: after one, the plain bytes
// of the block at p before its first lead byte, zero byte or tilde are
// copied, and a "~{" there opens the next passage, in place of a turn of
// the loop outside passages. Gives true where it opened one; takes
// nothing where the block is not whole before stop.
template <typename Block>
inline bool copy_to_next_passage(const uint8_t*& p, const uint8_t* stop, char*& out) {
  if (static_cast<size_t>(stop - p) <= Block::SIZE) return false;
  Block block = Block::load(p);
  typename Block::Mask stops = zeros_and_tildes(block) | Block::above(block, 0x80);
  Block::store(out, block);
  size_t plain = stops ? lowest_set_bit(stops) : Block::SIZE;
  p += plain;
  out += plain;
  if (stops == 0 || p[0] != '~' || p[1] != '{') return false;
  p += 2;
  return true;
}

// Decodes [p, stop) into out up to the first zero byte; gives where it
// stopped (stop, or the zero byte).
template <typename Block, typename Map>
const uint8_t* decode_span(ConverterState& state, const uint8_t* p, const uint8_t* stop, char*& out,
                           LastForm& last_form, Map map) {
  char* o = out;
  const bool hz_input = state.hz_input;
  while (p < stop) {
    if (state.pending == PendingByte::NOTHING) {
      if constexpr (!Map::HZ_TEXT) {
        // GB and BIG5 text seldom have passages: the mode stays in the state,
        // leaving the registers to the loop outside them.
        if (state.decoder_mode == DecoderMode::ASCII)
          p = decode_outside_passage<Block>(p, stop, o, last_form, map);
        else
          p = decode_inside_passage<Block>(p, stop, o, passage_mapping(map));
        if (stop - p < 2) {
          if (p == stop) break;
        } else if (p[0] == '~') {
          if (state.decoder_mode == DecoderMode::ASCII) {
            if (p[1] == '{') {
              state.decoder_mode = DecoderMode::GB;
              p += 2;
              continue;
            }
            if (take_tilde_pair(p, o, state.decoder_mode, state.hz_input)) continue;
          } else if (tilde_inside_passage(p[1]) == TildeMeaning::CLOSE_PASSAGE) {
            state.decoder_mode = DecoderMode::ASCII;
            p += 2;
            continue;
          }
        }
      } else {
        // The mode is kept in a register while passages open and close
        // (the output's stores may alias the state), and written back once.
        DecoderMode mode = state.decoder_mode;
        for (;;) {
          if (mode == DecoderMode::ASCII)
            p = decode_outside_passage<Block>(p, stop, o, last_form, map);
          else
            p = decode_inside_passage<Block>(p, stop, o, passage_mapping(map));
          if (stop - p < 2 || p[0] != '~') break;
          // A passage's start or end and a tilde pair: in HZ text a
          // passage's start most often, tested first.
          if (mode == DecoderMode::ASCII && p[1] == '{') {
            mode = DecoderMode::GB;
            p += 2;
            continue;
          }
          bool closes = mode == DecoderMode::GB;
          if (!take_tilde_pair(p, o, mode, hz_input)) break;
          if (closes && copy_to_next_passage<Block>(p, stop, o)) mode = DecoderMode::GB;
        }
        state.decoder_mode = mode;
        if (p == stop) break;
      }
    }
    if (*p == 0) break;
    o = decode_byte(state, *p++, o, map);
  }
  out = o;
  return p;
}

// ---- Encoder -------------------------------------------------------------

// One byte through the encoder's tables.
template <typename Map>
char* encode_byte(ConverterState& state, uint8_t byte, char* out, Map map) {
  switch (state.encoder_mode) {
    case EncoderMode::PLAIN:
      if (state.pending == PendingByte::NOTHING) {
        if (starts_pair(byte)) {
          out = put(out, "~{");
          state.encoder_mode = EncoderMode::RUN;
          state.pending = PendingByte::LEAD;
          state.lead = byte;
        } else if (byte == '~') {
          state.pending = PendingByte::TILDE;
        } else {
          *out++ = static_cast<char>(byte);
        }
      } else {  // PendingByte::TILDE
        state.pending = PendingByte::NOTHING;
        if (byte == '{') {
          out = put(out, "~{");
          state.encoder_mode = EncoderMode::PASS_THROUGH;
        } else if (starts_pair(byte)) {
          out = put(out, "~~~{");
          state.encoder_mode = EncoderMode::RUN;
          state.pending = PendingByte::LEAD;
          state.lead = byte;
        } else if (byte == '~') {
          out = put(out, "~~~~");  // two tildes
        } else {
          out = put(out, "~~");
          *out++ = static_cast<char>(byte);
        }
      }
      break;
    case EncoderMode::RUN:
      switch (state.pending) {
        case PendingByte::LEAD:
          if (Map::FOUR_BYTE_FORMS && is_digit(byte)) {
            state.pending = PendingByte::LEAD_DIGIT;
            state.digit = byte;
            break;
          }
          out = put_character(out, state.lead, byte, SevenBitOut{}, map);
          state.pending = PendingByte::NOTHING;
          break;
        case PendingByte::LEAD_DIGIT:
        case PendingByte::LEAD_DIGIT_LEAD:
          if constexpr (Map::FOUR_BYTE_FORMS) out = read_form_byte(state, byte, out, SevenBitOut{}, map);
          break;
        case PendingByte::NOTHING:
          if (starts_pair(byte)) {
            state.pending = PendingByte::LEAD;
            state.lead = byte;
          } else if (byte == '~') {
            state.pending = PendingByte::TILDE;
          } else {
            out = put(out, "~}");
            *out++ = static_cast<char>(byte);
            state.encoder_mode = EncoderMode::PLAIN;
          }
          break;
        case PendingByte::TILDE:
          state.pending = PendingByte::NOTHING;
          if (byte == '{') {
            state.encoder_mode = EncoderMode::PASS_THROUGH;  // the output is inside a run already
            break;
          }
          // HZ has no tilde inside a run: close it, write the tilde, and
          // open a new run for a character that follows.
          out = put(out, "~}~~");
          state.encoder_mode = EncoderMode::PLAIN;
          if (byte == '~') {
            out = put(out, "~~");
          } else if (starts_pair(byte)) {
            out = put(out, "~{");
            state.encoder_mode = EncoderMode::RUN;
            state.pending = PendingByte::LEAD;
            state.lead = byte;
          } else {
            *out++ = static_cast<char>(byte);
          }
          break;
      }
      break;
    case EncoderMode::PASS_THROUGH:
      if (state.pending == PendingByte::NOTHING) {
        if (byte == '~')
          state.pending = PendingByte::TILDE;
        else
          *out++ = static_cast<char>(byte);
      } else {  // PendingByte::TILDE
        state.pending = PendingByte::NOTHING;
        if (byte == '}') {
          out = put(out, "~}");
          state.encoder_mode = EncoderMode::PLAIN;
        } else {
          *out++ = '~';
          *out++ = static_cast<char>(byte);
        }
      }
      break;
  }
  return out;
}

template <typename Block, typename Map>
const uint8_t* encode_span(ConverterState& state, const uint8_t* p, const uint8_t* stop, char*& out, Map map) {
  char* o = out;
  while (p < stop) {
    if (state.pending == PendingByte::NOTHING) {
      // The common changes of mode, a run's start before a lead byte and
      // its end before a single byte, are made here rather than byte by
      // byte through the tables, the mode kept in a register meanwhile
      // (the output's stores may alias the state).
      EncoderMode mode = state.encoder_mode;
      for (;;) {
        if (mode == EncoderMode::PASS_THROUGH) {
          p = copy_until<Block>(p, stop, o, zeros_and_tildes<Block>);
          break;
        }
        if (mode == EncoderMode::PLAIN) {
          p = copy_until<Block>(p, stop, o, [](Block b) { return Block::above(b, 0x80) | zeros_and_tildes(b); });
          if (p == stop || !starts_pair(*p)) break;
          o = put(o, "~{");
          mode = EncoderMode::RUN;
        }
        p = put_character_run<Block>(p, stop, o, SevenBitOut{}, map);
        if (p == stop || starts_pair(*p) || *p == '~' || *p == 0) break;
        o = put(o, "~}");
        mode = EncoderMode::PLAIN;
      }
      state.encoder_mode = mode;
      if (p == stop) break;
    }
    if (*p == 0) break;
    o = encode_byte(state, *p++, o, map);
  }
  out = o;
  return p;
}

// The converter's parts for the loop of engine/coder_loops.h, one
// direction (ENCODER: to HZ) over one mapper. Its fast loop is the span's,
// which takes the bytes that change the state through the tables too: the
// growth of each byte and the margin cover them.
//
// With CRLF each LF goes out as CR LF: the span's output is expanded in
// place stretch by stretch, while it is still in cache. An LF out comes
// only from an LF in, so CR LF adds at most one byte per byte taken.
template <typename Block, typename Map, bool ENCODER, bool CRLF>
struct Converter {
  static constexpr size_t MIN_ROOM = CONVERT_MIN_ROOM;
  // A tilde in a run and a tilde after it ("~}~~~~"); for the decoder, a
  // lead byte and a digit, then a lead byte and the byte after it.
  static constexpr size_t STEP_ROOM = (ENCODER ? 6 : 4) * (CRLF ? 2 : 1);
  static size_t step_room(const ConverterState&) { return STEP_ROOM; }
  static constexpr size_t END_ROOM = END_OF_INPUT_ROOM;
  static constexpr size_t FAST_GROWTH = (ENCODER ? ENCODER_GROWTH : DECODER_GROWTH) + (CRLF ? 1 : 0);
  static constexpr size_t FAST_MARGIN = ROOM_MARGIN;
  // What was pending before the span adds, within the margin.
  static constexpr size_t HELD_ROOM = ROOM_MARGIN / 2;

  Map map;
  // The form the decoder read last, for the whole call: kept here, in
  // memory, rather than in the registers of the span's loops, as only the
  // forms' loop reads it.
  mutable LastForm last_form;

  // Not inlined, and the one caller of the span and its byte tables: they
  // are then inlined into it, not called byte by byte.
  [[gnu::noinline]] const uint8_t* fast(ConverterState& state, const uint8_t* p, const uint8_t* stop,
                                        char*& out) const {
    if constexpr (CRLF) {
      // The LF converter's fast loop, one stretch at a time into a buffer
      // on the stack, and its bytes then copied out with each LF made CR LF
      // while they are still in cache: the span and its tables stay inlined
      // into that one function.
      const Converter<Block, Map, ENCODER, false> lf{map, {}};
      char staging[STAGING_SIZE];
      for (;;) {
        // The room left by the loop's reckoning: FAST_GROWTH for each byte
        // up to stop, and the margin less what was held before the span.
        size_t room = FAST_GROWTH * static_cast<size_t>(stop - p) + FAST_MARGIN - HELD_ROOM;
        const uint8_t* stretch_stop = p + smaller(static_cast<size_t>(stop - p), CRLF_STRETCH);
        char* staged = staging;
        p = lf.fast(state, p, stretch_stop, staged);
        size_t size = static_cast<size_t>(staged - staging);
        if (2 * size <= room)
          out = expand_line_ends(staging, staged, out);
        else
          out = expand_line_ends_exactly(staging, staged, out);
        if (p != stretch_stop || p == stop) return p;
      }
    } else if constexpr (ENCODER) {
      return encode_span<Block>(state, p, stop, out, map);
    } else {
      return decode_span<Block>(state, p, stop, out, last_form, map);
    }
  }

  // The input bytes of one stretch, and the buffer its LF output fills:
  // the growth of each byte, and the margin for what was held and for the
  // blocks stored whole past the end.
  static constexpr size_t CRLF_STRETCH = 32768;
  static constexpr size_t STAGING_SIZE =
      CRLF_STRETCH * (ENCODER ? ENCODER_GROWTH : DECODER_GROWTH) + ROOM_MARGIN;

  // [from, end) copied to `to` with each LF made CR LF, writing no byte
  // past the copy: for the rare stretch whose output is more than half the
  // room (an LF out comes only from an LF in, so the copy itself fits).
  static char* expand_line_ends_exactly(const char* from, const char* end, char* to) {
    for (; from < end; ++from) {
      if (*from == LF) *to++ = '\r';
      *to++ = *from;
    }
    return to;
  }

  // The span over the one byte, which is no zero byte: too short for the
  // blocks, it goes through the tables (the encoder perhaps opening or
  // closing a run first, as they would).
  char* step(ConverterState& state, uint8_t byte, char* out) const {
    const uint8_t one[1] = {byte};
    fast(state, one, one + 1, out);
    return out;
  }

  static void zero_byte(ConverterState&) {}

  // A pending lead byte is dropped, and an open run stays open; a tilde
  // still pending in a run closes it first. A lead byte and a digit are a
  // pair, and a lead byte after them is dropped.
  char* finish(ConverterState& state, char* out) const {
    if (state.pending == PendingByte::TILDE) {
      if (!ENCODER)
        out = put(out, "~");
      else if (state.encoder_mode == EncoderMode::RUN)
        out = put(out, "~}~~");
      else
        out = put(out, "~~");
    } else if (Map::FOUR_BYTE_FORMS &&
               (state.pending == PendingByte::LEAD_DIGIT || state.pending == PendingByte::LEAD_DIGIT_LEAD)) {
      // A seven-bit pair may hold an LF byte (0x8A made seven-bit): with
      // CRLF it goes out as CR LF, as everywhere else in the output.
      char pair[2];
      char* end = ENCODER ? put_character(pair, state.lead, state.digit, SevenBitOut{}, map)
                          : put_character(pair, state.lead, state.digit, EightBit{}, map);
      if (CRLF) {
        out = expand_line_ends_exactly(pair, end, out);
      } else {
        std::memcpy(out, pair, sizeof pair);
        out += sizeof pair;
      }
    }
    state.pending = PendingByte::NOTHING;
    return out;
  }
};

// The whole conversion over one block type: convert_bytes on its width.
template <typename Block>
CoderProgress convert_in_blocks(ConverterState& state, const char* input, size_t in_size, char* output,
                                size_t out_size, bool last) {
  return with_mapping(state, [&](auto map) {
    using Map = decltype(map);
    auto encoder_map = encoder_mapping(map);
    using EncoderMap = decltype(encoder_map);
    if (state.write_crlf) {
      if (state.encoder)
        return run_coder(Converter<Block, EncoderMap, true, true>{encoder_map, {}}, state, input, in_size, output,
                         out_size, last);
      return run_coder(Converter<Block, Map, false, true>{map, {}}, state, input, in_size, output, out_size, last);
    }
    if (state.encoder)
      return run_coder(Converter<Block, EncoderMap, true, false>{encoder_map, {}}, state, input, in_size, output,
                       out_size, last);
    return run_coder(Converter<Block, Map, false, false>{map, {}}, state, input, in_size, output, out_size, last);
  });
}

}  // namespace

#if HANSWAP_WIDE_BLOCKS
// The 32-byte instance, in engine/convert_avx2.cpp.
CoderProgress convert_bytes_wide(ConverterState& state, const char* input, size_t in_size, char* output,
                                 size_t out_size, bool last);
#endif
