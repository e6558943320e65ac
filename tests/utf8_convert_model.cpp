/*
 * Converts GB, Big5 or HZ bytes to UTF-8 and back one character at a time, as the expected result
 * for tests. Both directions first reduce the delivered input to the bytes that count, and walk
 * those with an index or as a list of read items. Characters are looked up in the engine's code
 * tables, so only the reading rules are modelled independently. Line ends are expanded in a last
 * pass over the finished output, which keeps that option out of the decoding and encoding loops.
 */
#include "tests/utf8_convert_model.h"

#include <vector>

#include "engine/code_tables.h"
#include "engine/convert.h"
#include "engine/utf8_tables.h"
#include "tests/text_reference.h"

namespace {

bool model_is_lead(unsigned b) { return b >= 0x81 && b <= 0xFE; }

const std::string REPLACEMENT = "\xEF\xBF\xBD";

// One read character of UTF-8 input: an ASCII byte, a code point, or a
// malformed part (-1).
using Items = std::vector<long>;
constexpr long MALFORMED = -1;

Items read_utf8(const std::string& s, size_t start) {
  Items items;
  // Without the cast, a byte above 0x7F would be negative where char is signed, and the range
  // tests would fail.
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  size_t i = start;
  while (i < s.size()) {
    unsigned b = at(i);
    if (b < 0x80) {
      items.push_back(b);
      ++i;
      continue;
    }
    int length;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b >= 0xE0 && b <= 0xEF) length = 3;
    else if (b >= 0xF0 && b <= 0xF4) length = 4;
    else {
      items.push_back(MALFORMED);
      ++i;
      continue;
    }
    // These four leads narrow the second byte: 0xE0 and 0xF0 to bar overlong forms, 0xED to bar
    // surrogates, 0xF4 to stay within U+10FFFF. So ED A0 80 gives three malformed items, since A0
    // does not fit and neither it nor 80 can start a sequence.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
    // Keeps the lead's payload bits; each later byte adds six. For E4 B8 AD: 4, then 0x138, then
    // 0x4E2D.
    long code_point = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    size_t j = i + 1;
    bool whole = true;
    for (int k = 1; k < length; ++k, ++j) {
      unsigned lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
      if (j >= s.size() || at(j) < lo || at(j) > hi) {
        whole = false;
        break;
      }
      code_point = code_point << 6 | (at(j) & 0x3F);
    }
    // A malformed part is the bytes up to the first that does not fit; that
    // byte is read afresh.
    items.push_back(whole ? code_point : MALFORMED);
    // j is at least i + 1, so the loop advances even when the second byte fails.
    i = j;
  }
  return items;
}

}  // namespace

// Joining the pieces before any decoding lets a character continue across a piece end or a skipped
// zero byte.
std::string model_read_bytes(const std::string& delivered) {
  std::string bytes;
  for (const std::string& piece : reference_pieces(delivered, LINE_PIECE_SIZE + 1)) bytes += up_to_zero(piece);
  return bytes;
}

std::string model_utf8(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string model_crlf(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    // A CR already present is not looked at, so CR LF becomes CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string model_to_utf8(const std::string& delivered, EncodingType source, bool crlf) {
  const std::string s = model_read_bytes(delivered);
  const bool hz = source == ENC_HZ;
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  auto pair = [&](unsigned lead, unsigned trail) {
    if (source != ENC_BIG5) return static_cast<uint32_t>(gbk_pair_to_unicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)));
    // The decoder reads the Big5-HKSCS pairs of one BMP character only.
    uint32_t u = big5_pair_to_unicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
    return u > 0xFFFF || big5_pair_combining_mark(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)) ? 0 : u;
  };
  std::string out;
  bool passage = false;
  size_t i = 0;
  while (i < s.size()) {
    unsigned b = at(i);
    bool has_next = i + 1 < s.size();
    unsigned next = has_next ? at(i + 1) : 0;
    // Tested before the passage and pair branches, so a tilde in first position is an escape; as
    // the second byte of a pair it has already been consumed with its lead.
    if (b == '~') {
      if (!has_next) {  // a tilde at the end is written
        out += '~';
        ++i;
      } else if (!passage) {
        if (next == '{') passage = true;
        else if (next == '~') out += hz ? "~" : "~~";
        else if (next == '\n' && hz) {}  // a line continuation
        else {
          out += '~';  // the byte after it is read on its own
          ++i;
          continue;
        }
        i += 2;
      } else {
        if (next == '}') passage = false;
        else if (next == '~' || next == '\n') out += static_cast<char>(next);
        i += 2;  // any other byte is dropped with the tilde
      }
    } else if (passage) {
      // Any two bytes, their high bits set, are a GB pair.
      unsigned c = has_next ? gbk_pair_to_unicode(static_cast<uint8_t>(b | 0x80), static_cast<uint8_t>(next | 0x80)) : 0;
      out += c ? model_utf8(c) : REPLACEMENT;
      // May step one past the end after a lone last byte; the loop condition allows for that.
      i += 2;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (!model_is_lead(b) || !has_next) {
      out += REPLACEMENT;
      ++i;
    } else if (unsigned c = pair(b, next)) {
      out += model_utf8(c);
      i += 2;
    } else {
      // Undefined: an ASCII second byte is read on its own.
      out += REPLACEMENT;
      i += next < 0x80 ? 1 : 2;
    }
  }
  return crlf ? model_crlf(out) : out;
}

std::string model_from_utf8(const std::string& delivered, EncodingType target, bool crlf) {
  const std::string s = model_read_bytes(delivered);
  // Looks at the delivered bytes, not at s: after a leading zero byte, s may begin with a mark
  // that was not at the start of the input, and that one is converted as a character.
  size_t start = delivered.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::string out;
  bool run = false;
  for (long item : read_utf8(s, start)) {
    if (item >= 0 && item < 0x80) {
      if (target == ENC_HZ) {
        // The run must close before any ASCII, LF included, or a reader would take that byte as
        // half of a pair.
        if (run) out += "~}";
        run = false;
        if (item == '~') out += '~';
      }
      out += static_cast<char>(item);
      continue;
    }
    DbcsCode code;
    if (target == ENC_BIG5)
      code = item == MALFORMED ? BIG5_IDEOGRAPHIC_SPACE : unicode_to_big5(static_cast<uint32_t>(item));
    else
      code = item == MALFORMED ? GB_IDEOGRAPHIC_SPACE : unicode_to_gb(static_cast<uint32_t>(item));
    if (target == ENC_HZ) {
      if (!run) out += "~{";
      run = true;
      // HZ carries the GB code in seven bits: 0xD6D0 becomes 0x5650, "VP".
      code &= 0x7F7F;
    }
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }
  if (run) out += "~}";
  return crlf ? model_crlf(out) : out;
}
