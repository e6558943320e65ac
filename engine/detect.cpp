// Encoding detection by content: HZ by its shift sequences, otherwise GB2312
// or BIG5 by the trail bytes of the double-byte characters in the first part
// of the input. Text in UTF-8 or UTF-16 comes first: a UTF-8 byte order
// mark, or bytes read that are well-formed UTF-8 with a multi-byte sequence,
// make it UTF-8; a UTF-16 byte order mark makes it plain text, left alone. Real GB2312 and BIG5 text is practically
// never well-formed UTF-8: its lead bytes are followed by bytes of 0xA1 and
// above (or by ASCII), where UTF-8 needs continuation bytes 0x80-0xBF.
#include "engine/detect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/code_tables.h"
#include "engine/convert.h"

namespace {

// Reading stops after the piece on which more lead bytes than this were
// seen: by then the trail bytes and ideographic spaces that
// detected_encoding weighs have been counted over 256 characters (BIG5
// text with no trail byte 0x40-0xA0 among so many is very rare), and a
// large Chinese text is read for a few lines only. The count is looked at
// only at a piece's end, so where reading stops does not depend on how the
// input is cut into spans. Where it stops also decides whether a shift
// sequence further on is seen, so the number stays as it always was.
constexpr uint32_t LEAD_COUNT_LIMIT = 256;


// The index of the first byte at or above 0x80 from i on, or length. ASCII,
// most of what a long read holds, goes eight bytes at a time.
size_t skip_ascii(const unsigned char* bytes, size_t i, size_t length) {
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < length && bytes[i] < 0x80) ++i;
  return i;
}

// Each lead byte sets the count of continuation bytes and the range of the
// first; the narrower ranges after E0, ED, F0 and F4 rule out overlong forms,
// surrogates and code points above U+10FFFF. A sequence cut by the end of
// what is read is accepted as far as it goes, since every byte of it was
// checked against its range.
void check_utf8(const unsigned char* bytes, size_t length, Utf8Check& check) {
  if (!check.well_formed) return;
  for (size_t i = 0; i < length; ++i) {
    if (check.continuations > 0) {
      if (bytes[i] < check.low || bytes[i] > check.high) {
        check.well_formed = false;
        return;
      }
      check.low = 0x80;
      check.high = 0xBF;
      if (--check.continuations == 0) check.multi_byte = true;
      continue;
    }
    i = skip_ascii(bytes, i, length);
    if (i == length) return;
    unsigned char b = bytes[i];
    if (b >= 0xC2 && b <= 0xDF) {
      check.continuations = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      check.continuations = 2;
      if (b == 0xE0) check.low = 0xA0;
      if (b == 0xED) check.high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      check.continuations = 3;
      if (b == 0xF0) check.low = 0x90;
      if (b == 0xF4) check.high = 0x8F;
    } else {
      check.well_formed = false;  // a continuation byte alone, C0, C1, F5-FF
      return;
    }
  }
}

ByteOrderMark byte_order_mark_at_start(const char* bytes, size_t length) {
  auto starts_with = [&](const char* mark, size_t mark_length) {
    return length >= mark_length && std::memcmp(bytes, mark, mark_length) == 0;
  };
  if (starts_with("\xEF\xBB\xBF", 3)) return ByteOrderMark::UTF8;
  if (starts_with("\xFF\xFE", 2) || starts_with("\xFE\xFF", 2)) return ByteOrderMark::UTF16;
  return ByteOrderMark::NONE;
}

// True when the bytes hold "~{" or "~}". Only this one line (or piece of a
// long line) is looked at: a sequence split over two pieces is not found.
bool has_shift_sequence(const char* bytes, size_t length) {
  const char* end = bytes + length;
  const char* p = bytes;
  while (p < end) {
    const char* tilde = static_cast<const char*>(std::memchr(p, '~', end - p));
    if (!tilde || tilde + 1 >= end) return false;
    if (tilde[1] == '{' || tilde[1] == '}') return true;
    p = tilde + 1;
  }
  return false;
}

// Pairs the bytes into double-byte characters and counts them. The pair
// state is carried in counts, so a lead byte at the end of one line takes
// the first byte of the next as its trail (whatever that byte is, LF too).
void count_pairs(const unsigned char* bytes, size_t length, PairCounts& counts) {
  for (size_t i = 0; i < length; ++i) {
    if (!counts.in_pair) {
      // Bytes below 0x80 outside a pair are passed over.
      i = skip_ascii(bytes, i, length);
      if (i == length) return;
      ++counts.leads;
      counts.held_lead = bytes[i];
      counts.in_pair = true;
      continue;
    }
    unsigned char b = bytes[i];
    if (b >= 0x40 && b <= 0xA0) ++counts.low_trails;
    DbcsCode code = static_cast<DbcsCode>(counts.held_lead << 8 | b);
    if (code == GB_IDEOGRAPHIC_SPACE) ++counts.gb_spaces;
    if (code == BIG5_IDEOGRAPHIC_SPACE) ++counts.big5_spaces;
    counts.in_pair = false;
  }
}

// One whole piece, as the bytes before its zero byte.
void look_at_piece(DetectorState& s, const char* piece, size_t length) {
  if (s.first_piece) {
    s.byte_order_mark = byte_order_mark_at_start(piece, length);
    if (s.byte_order_mark != ByteOrderMark::NONE) {
      s.done = true;
      return;
    }
  }
  s.first_piece = false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece);
  check_utf8(bytes, length, s.utf8);
  if (has_shift_sequence(piece, length)) {
    s.shift_sequence = true;
    s.done = true;
    return;
  }
  count_pairs(bytes, length, s.counts);
  if (s.counts.leads > LEAD_COUNT_LIMIT) s.done = true;
}

void end_piece(DetectorState& s) {
  look_at_piece(s, s.piece, s.piece_seen);
  s.piece_seen = 0;
  s.piece_taken = 0;
  s.hidden = false;
}

}  // namespace

size_t detect_bytes(DetectorState& s, const char* input, size_t size, bool last) {
  size_t at = 0;
  while (at < size && !s.done) {
    size_t look = std::min(LINE_PIECE_SIZE - s.piece_taken, size - at);
    const char* from = input + at;
    const void* lf = std::memchr(from, '\n', look);
    size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - from) + 1 : look;
    if (!s.hidden) {
      const void* zero = std::memchr(from, 0, take);
      size_t seen = zero ? static_cast<size_t>(static_cast<const char*>(zero) - from) : take;
      std::memcpy(s.piece + s.piece_seen, from, seen);
      s.piece_seen += seen;
      s.hidden = zero != nullptr;
    }
    s.piece_taken += take;
    at += take;
    if (lf || s.piece_taken == LINE_PIECE_SIZE) end_piece(s);
  }
  if (last && at == size && !s.done) {
    if (s.piece_taken > 0) end_piece(s);
    s.done = true;
  }
  return at;
}

EncodingType detected_encoding(const DetectorState& s) {
  if (s.byte_order_mark == ByteOrderMark::UTF16) return ENC_PLAIN;
  if (s.byte_order_mark == ByteOrderMark::UTF8) return ENC_UTF8;
  if (s.utf8.well_formed && s.utf8.multi_byte) return ENC_UTF8;
  if (s.shift_sequence) return ENC_HZ;
  if (s.counts.leads == 0) return ENC_PLAIN;
  if (s.counts.low_trails == 0) return ENC_GB;
  return s.counts.big5_spaces >= s.counts.gb_spaces ? ENC_BIG5 : ENC_GB;
}
