#include "tests/convert_model.h"

#include "engine/code_tables.h"
#include "engine/exchange.h"
#include "engine/utf8_tables.h"
#include "tests/text_reference.h"

namespace {

std::string code_bytes(DbcsCode code) {
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

std::string hz_code_bytes(DbcsCode code) {
  return {static_cast<char>((code >> 8) & 0x7F), static_cast<char>(code & 0x7F)};
}

int byte_at(const std::string& bytes, size_t i) { return static_cast<unsigned char>(bytes[i]); }

// A byte from 0x81 up starts a pair; a four-byte form's first and third
// bytes are 0x81-0xFE, its second and fourth digits.
bool starts_pair(int b) { return b >= 0x81; }
bool is_form_lead(int b) { return b >= 0x81 && b <= 0xFE; }
bool is_digit(int b) { return b >= '0' && b <= '9'; }

// ---- The characters: which code each one gets ----

// GB text outside passages to BIG5: gb_to_big5's cell inside its range,
// else the exchange of the GB18030 character, else the blank.
DbcsCode gb_text_to_big5(DbcsCode code) {
  int lead = code >> 8, trail = code & 0xFF;
  if (lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE) return gb_to_big5(code);
  if (uint16_t c = gb18030_pair_to_unicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)))
    return exchange_to_big5(c);
  return BIG5_IDEOGRAPHIC_SPACE;
}

// GB text to HZ: GB2312 codes stay, other GB18030 characters are
// exchanged, other pairs stay as they are.
DbcsCode gb_text_to_gb2312(DbcsCode code) {
  int lead = code >> 8, trail = code & 0xFF;
  if (lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE) return code;
  if (uint16_t c = gb18030_pair_to_unicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)))
    return exchange_to_gb(c);
  return code;
}

// BIG5 text to GB or HZ: its table.
DbcsCode big5_text_to_gb(DbcsCode code) {
  return code_in_memory_order(BIG5_TO_GB_PAIRS.pair[code_in_memory_order(code)]);
}

bool reads_forms(const ModelArgs& a) {
  return (a.source != ENC_BIG5 && a.target == ENC_BIG5) || (a.source == ENC_GB && a.target == ENC_HZ);
}

// The code of a pair outside passages (for HZ output: in a run).
DbcsCode outside_code(DbcsCode code, const ModelArgs& a) {
  if (a.target == ENC_HZ) {
    if (a.source == ENC_BIG5) return a.test_mapper ? a.test_mapper(code) : big5_text_to_gb(code);
    return a.source == ENC_GB ? gb_text_to_gb2312(code) : code;
  }
  if (a.test_mapper) return a.test_mapper(code);
  if (a.source == ENC_BIG5) return big5_text_to_gb(code);
  if (a.target == ENC_BIG5) return gb_text_to_big5(code);
  return code;
}

// The code of a pair of an HZ passage, made eight-bit: mapped only for a
// BIG5 target, as GB2312.
DbcsCode passage_code(DbcsCode code, const ModelArgs& a) {
  if (a.target != ENC_BIG5) return code;
  if (a.test_mapper) return a.test_mapper(code);
  return a.source == ENC_BIG5 ? code : gb_to_big5(code);
}

// The code of a four-byte form's character, 0 where GB18030 defines none.
DbcsCode form_code(int b1, int b2, int b3, int b4, const ModelArgs& a) {
  uint32_t c = gb18030_four_to_unicode(static_cast<uint8_t>(b1), static_cast<uint8_t>(b2), static_cast<uint8_t>(b3),
                                       static_cast<uint8_t>(b4));
  if (c == 0) return 0;
  return a.target == ENC_HZ ? exchange_to_gb(c) : exchange_to_big5(c);
}

// Holds back b alone.
void hold(ModelState& s, int b) { s.held.assign(1, static_cast<char>(b)); }

DbcsCode pair_code(int lead, int trail, const ModelArgs& a) {
  return outside_code(static_cast<DbcsCode>(lead << 8 | trail), a);
}

// The byte b after held bytes that start with a lead byte, outside
// passages: gives the codes this writes, and sets `again` when b is then to
// be read afresh (a lead byte and a digit that no lead byte follows are a
// pair, and b comes after it).
std::vector<DbcsCode> after_lead(ModelState& s, int b, const ModelArgs& a, bool& again) {
  again = false;
  const int lead = byte_at(s.held, 0);
  if (s.held.size() == 1) {
    if (reads_forms(a) && is_form_lead(lead) && is_digit(b)) {
      s.held += static_cast<char>(b);
      return {};
    }
    s.held.clear();
    return {pair_code(lead, b, a)};
  }
  const int digit = byte_at(s.held, 1);
  if (s.held.size() == 2) {
    if (is_form_lead(b)) {
      s.held += static_cast<char>(b);
      return {};
    }
    s.held.clear();
    again = true;
    return {pair_code(lead, digit, a)};
  }
  const int second_lead = byte_at(s.held, 2);
  s.held.clear();
  if (!is_digit(b)) return {pair_code(lead, digit, a), pair_code(second_lead, b, a)};
  if (DbcsCode code = form_code(lead, digit, second_lead, b, a)) return {code};
  // Not a form: the first two bytes are a pair, and the next two may start one.
  s.held = {static_cast<char>(second_lead), static_cast<char>(b)};
  return {pair_code(lead, digit, a)};
}

std::string model_decode(ModelState& s, int b, const ModelArgs& a) {
  std::string byte(1, static_cast<char>(b));
  if (s.place == ModelPlace::PASSAGE) {
    if (s.held.empty()) {
      hold(s, b);  // "~", or a character's first byte
      return "";
    }
    int first = byte_at(s.held, 0);
    s.held.clear();
    if (first != '~') return code_bytes(passage_code(static_cast<DbcsCode>((first << 8 | b) | 0x8080), a));
    if (b == '}') { s.place = ModelPlace::TEXT; return ""; }
    if (b == '~') return "~";
    if (b == '\n') return "\n";
    return "";  // a tilde and any other byte are dropped
  }
  if (s.held.empty()) {
    if (starts_pair(b) || b == '~') { hold(s, b); return ""; }
    return byte;
  }
  if (s.held == "~") {
    s.held.clear();
    if (b == '{') { s.place = ModelPlace::PASSAGE; return ""; }
    if (b == '~') return a.source == ENC_HZ ? "~" : "~~";
    if (b == '\n' && a.source == ENC_HZ) return "";  // a line continuation
    if (starts_pair(b)) { hold(s, b); return "~"; }
    return "~" + byte;
  }
  bool again = false;
  std::string out;
  for (DbcsCode code : after_lead(s, b, a, again)) out += code_bytes(code);
  return again ? out + model_decode(s, b, a) : out;
}

std::string model_encode(ModelState& s, int b, const ModelArgs& a) {
  std::string byte(1, static_cast<char>(b));
  switch (s.place) {
    case ModelPlace::TEXT:
    case ModelPlace::PASSAGE:  // never for HZ output
      if (s.held == "~") {
        s.held.clear();
        if (b == '{') { s.place = ModelPlace::COPIED; return "~{"; }
        if (starts_pair(b)) { s.place = ModelPlace::RUN; hold(s, b); return "~~~{"; }
        if (b == '~') return "~~~~";
        return "~~" + byte;
      }
      if (starts_pair(b)) { s.place = ModelPlace::RUN; hold(s, b); return "~{"; }
      if (b == '~') { hold(s, '~'); return ""; }
      return byte;
    case ModelPlace::RUN: {
      if (s.held.empty()) {
        if (starts_pair(b) || b == '~') { hold(s, b); return ""; }
        s.place = ModelPlace::TEXT;
        return "~}" + byte;
      }
      if (s.held == "~") {
        s.held.clear();
        if (b == '{') { s.place = ModelPlace::COPIED; return ""; }
        // The run is closed before the tilde and opened again for a character.
        if (b == '~') { s.place = ModelPlace::TEXT; return "~}~~~~"; }
        if (starts_pair(b)) { hold(s, b); return "~}~~~{"; }
        s.place = ModelPlace::TEXT;
        return "~}~~" + byte;
      }
      bool again = false;
      std::string out;
      for (DbcsCode code : after_lead(s, b, a, again)) out += hz_code_bytes(code);
      return again ? out + model_encode(s, b, a) : out;
    }
    case ModelPlace::COPIED:
      if (s.held == "~") {
        s.held.clear();
        if (b == '}') { s.place = ModelPlace::TEXT; return "~}"; }
        return "~" + byte;
      }
      if (b == '~') { hold(s, '~'); return ""; }
      return byte;
  }
  return "";
}

// What the end of input writes for the bytes still held: a tilde as it
// would be before any other byte, a lead byte and a digit as a pair (a
// lone lead byte, or one after them, is dropped).
std::string model_end(const ModelState& s, const ModelArgs& a) {
  if (s.held == "~") return a.target != ENC_HZ ? "~" : s.place == ModelPlace::RUN ? "~}~~" : "~~";
  if (s.held.size() < 2) return "";
  DbcsCode code = pair_code(byte_at(s.held, 0), byte_at(s.held, 1), a);
  return a.target == ENC_HZ ? hz_code_bytes(code) : code_bytes(code);
}

}  // namespace

std::string model_step(ModelState& s, int b, const ModelArgs& a) {
  return a.target == ENC_HZ ? model_encode(s, b, a) : model_decode(s, b, a);
}

std::vector<std::string> model_convert(const std::string& input, const ModelArgs& a) {
  std::vector<std::string> writes;
  ModelState s;
  for (const std::string& piece : reference_pieces(input, LINE_PIECE_SIZE + 1)) {
    std::string out;
    for (unsigned char b : up_to_zero(piece)) out += model_step(s, b, a);
    writes.push_back(out);
  }
  if (s.held == "~" || s.held.size() >= 2) writes.push_back(model_end(s, a));
  return writes;
}

size_t model_hz_fault(const std::string& hz) {
  bool in_passage = false;
  size_t i = 0;
  // Past the end this gives -1, which fails the tests below, so a final lone tilde or half pair is
  // reported at its own index.
  auto at = [&](size_t k) { return k < hz.size() ? static_cast<unsigned char>(hz[k]) : -1; };
  while (i < hz.size()) {
    int b = at(i), next = at(i + 1);
    if (b == '~') {
      if (in_passage ? next != '}' : next != '~' && next != '{' && next != '\n') return i;
      if (next == '{' || next == '}') in_passage = next == '{';
      i += 2;
    } else if (!in_passage) {
      if (b >= 0x80) return i;
      i += 1;
    } else {
      if (b < 0x21 || b > 0x7E || next < 0x21 || next > 0x7E) return i;
      // Moving past both bytes keeps a second byte of 0x7E from being read as a tilde.
      i += 2;
    }
  }
  return std::string::npos;
}
