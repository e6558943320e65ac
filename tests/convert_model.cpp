/*
 * Steps through the input one byte at a time and returns the text that byte adds, holding back a
 * lead byte or tilde until the next byte settles its meaning. The target encoding alone picks the
 * encoder or the decoder, and both keep their mode and held byte in a state that the caller passes
 * from step to step. Whole-input conversion runs these steps over pieces of text, while a separate
 * scan finds the first break in HZ syntax.
 */
#include "tests/convert_model.h"

#include "engine/convert.h"
#include "tests/text_reference.h"

namespace {

std::string code_bytes(DbcsCode code) {
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

std::string hz_code_bytes(DbcsCode code) {
  return {static_cast<char>((code >> 8) & 0x7F), static_cast<char>(code & 0x7F)};
}

// Expects 0 to 255, which the unsigned char loop in model_convert supplies; a negative char would
// not count as a lead.
bool model_is_lead(int b) { return b >= 0x81; }

std::string model_decode(ModelState& s, int b, const ModelArgs& a) {
  std::string byte(1, static_cast<char>(b));
  if (s.decoder_mode == DecoderMode::ASCII) {
    if (s.pending == PendingByte::LEAD) {
      // The second byte is taken whatever its value: 0xC4 then 0xE3 gives 0xC4E3.
      DbcsCode code = static_cast<DbcsCode>(s.lead * 256 + b);
      if (a.mapper) code = a.mapper(code);
      s.pending = PendingByte::NOTHING;
      return code_bytes(code);
    }
    if (s.pending == PendingByte::TILDE) {
      s.pending = PendingByte::NOTHING;
      if (b == '{') { s.decoder_mode = DecoderMode::GB; return ""; }
      if (b == '~') return a.source == ENC_HZ ? "~" : "~~";
      if (b == '\n' && a.source == ENC_HZ) return "";  // a line continuation
      if (model_is_lead(b)) { s.pending = PendingByte::LEAD; s.lead = b; return "~"; }
      return "~" + byte;
    }
    if (model_is_lead(b)) { s.pending = PendingByte::LEAD; s.lead = b; return ""; }
    if (b == '~') { s.pending = PendingByte::TILDE; return ""; }
    return byte;
  }
  // The held lead is tested before the tilde, so a second byte of 0x7E completes its pair instead
  // of starting an escape.
  if (s.pending == PendingByte::LEAD) {
    // Setting both high bits turns an HZ pair into its GB code: "Dc" is 0x4463 and becomes 0xC4E3.
    DbcsCode code = static_cast<DbcsCode>((s.lead * 256 + b) | 0x8080);
    if (a.target == ENC_BIG5 && a.mapper) code = a.mapper(code);
    s.pending = PendingByte::NOTHING;
    return code_bytes(code);
  }
  if (s.pending == PendingByte::TILDE) {
    s.pending = PendingByte::NOTHING;
    if (b == '}') { s.decoder_mode = DecoderMode::ASCII; return ""; }
    if (b == '~') return "~";
    if (b == '\n') return "\n";
    return "";
  }
  if (b == '~') { s.pending = PendingByte::TILDE; return ""; }
  s.pending = PendingByte::LEAD;
  s.lead = b;
  return "";
}

std::string model_encode(ModelState& s, int b, const ModelArgs& a) {
  std::string byte(1, static_cast<char>(b));
  if (s.encoder_mode == EncoderMode::PLAIN) {
    if (s.pending == PendingByte::TILDE) {
      s.pending = PendingByte::NOTHING;
      if (b == '{') { s.encoder_mode = EncoderMode::PASS_THROUGH; return "~{"; }
      // The literal tilde is doubled before the passage opens; the character's two bytes follow on
      // the next step.
      if (model_is_lead(b)) { s.encoder_mode = EncoderMode::RUN; s.pending = PendingByte::LEAD; s.lead = b; return "~~~{"; }
      if (b == '~') return "~~~~";
      return "~~" + byte;
    }
    if (model_is_lead(b)) { s.encoder_mode = EncoderMode::RUN; s.pending = PendingByte::LEAD; s.lead = b; return "~{"; }
    if (b == '~') { s.pending = PendingByte::TILDE; return ""; }
    return byte;
  }
  if (s.encoder_mode == EncoderMode::RUN) {
    if (s.pending == PendingByte::LEAD) {
      DbcsCode code = static_cast<DbcsCode>(s.lead * 256 + b);
      if (a.source == ENC_BIG5 && a.mapper) code = a.mapper(code);
      s.pending = PendingByte::NOTHING;
      return hz_code_bytes(code);
    }
    if (s.pending == PendingByte::TILDE) {
      s.pending = PendingByte::NOTHING;
      // Nothing is written because the run's own "~{" is already open, so the bytes passed through
      // continue that passage.
      if (b == '{') { s.encoder_mode = EncoderMode::PASS_THROUGH; return ""; }
      // The run is closed before the tilde and opened again for a character.
      if (b == '~') { s.encoder_mode = EncoderMode::PLAIN; return "~}~~~~"; }
      if (model_is_lead(b)) { s.pending = PendingByte::LEAD; s.lead = b; return "~}~~~{"; }
      s.encoder_mode = EncoderMode::PLAIN;
      return "~}~~" + byte;
    }
    if (model_is_lead(b)) { s.pending = PendingByte::LEAD; s.lead = b; return ""; }
    if (b == '~') { s.pending = PendingByte::TILDE; return ""; }
    s.encoder_mode = EncoderMode::PLAIN;
    return "~}" + byte;
  }
  if (s.pending == PendingByte::TILDE) {
    s.pending = PendingByte::NOTHING;
    if (b == '}') { s.encoder_mode = EncoderMode::PLAIN; return "~}"; }
    return "~" + byte;
  }
  if (b == '~') { s.pending = PendingByte::TILDE; return ""; }
  return byte;
}

}  // namespace

std::string model_step(ModelState& s, int b, const ModelArgs& a) {
  return a.target == ENC_HZ ? model_encode(s, b, a) : model_decode(s, b, a);
}

std::vector<std::string> model_convert(const std::string& input, const ModelArgs& a) {
  std::vector<std::string> writes;
  ModelState s;
  // The state outlives each piece, so a pair or passage may span two of them; a piece with no
  // output still adds an empty write.
  for (const std::string& piece : reference_pieces(input, LINE_PIECE_SIZE + 1)) {
    std::string out;
    for (unsigned char b : up_to_zero(piece)) out += model_step(s, b, a);
    writes.push_back(out);
  }
  // A held lead byte or an open run without a tilde adds no final write.
  if (s.pending == PendingByte::TILDE)
    writes.push_back(a.target != ENC_HZ ? "~" : s.encoder_mode == EncoderMode::RUN ? "~}~~" : "~~");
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
