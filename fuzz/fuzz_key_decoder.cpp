// The terminal key decoder, fed the fuzz bytes twice: once as they come
// with "no more bytes" at the end, and once with every byte 0xF0 taken as
// "no more bytes" (the wait that tells Esc from a sequence) instead. Checks:
//   - a key gives at most two codes; one code is a character (1-255); two
//     codes are a prefix (0 or 224) and a second code other than 0, or a
//     cell of the enhanced-key table as it stands;
//   - "no more bytes" always brings the decoder back between keys, and
//     between keys it decodes exactly as a fresh decoder does: nothing of an
//     earlier sequence leaks into the next;
//   - between keys every byte but ESC is a key of its own, so nothing typed
//     is swallowed;
//   - the parameter string never grows past its buffer.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "io/key_decoder.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t IDLE_MARK = 0xF0;

bool is_enhanced_cell(uint8_t first, uint8_t second) {
  for (const EnhancedKeyRow& row : enhanced_key_table)
    for (const KeyCodePair& pair : row.pairs)
      if (pair.first == first && pair.second == second) return true;
  return false;
}

void check_codes(const KeyCodes& codes) {
  fuzz_check(codes.count >= 0 && codes.count <= 2, "a key gives at most two codes");
  if (codes.count == 1) fuzz_check(codes.codes[0] != 0, "a single code is a character, 1-255");
  if (codes.count == 2) {
    bool prefixed = (codes.codes[0] == 0 || codes.codes[0] == 224) && codes.codes[1] != 0;
    fuzz_check(prefixed || is_enhanced_cell(codes.codes[0], codes.codes[1]),
               "two codes are a prefix and a second code, or an enhanced-key cell");
  }
}

bool same_codes(const KeyCodes& a, const KeyCodes& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i)
    if (a.codes[i] != b.codes[i]) return false;
  return true;
}

void check_decoder(const KeyDecoder& decoder) {
  fuzz_check(decoder.parameter_length >= 0 && decoder.parameter_length <= KEY_SEQUENCE_PARAMETER_SIZE,
             "the parameter string stays within its buffer");
}

// Feeds the decoder under test and a shadow that is made fresh whenever the
// decoder is between keys; the two must agree on every key.
struct Pair {
  KeyDecoder tested;
  KeyDecoder shadow;
};

void feed(Pair& p, uint8_t byte) {
  bool between_keys = !key_decoder_in_sequence(p.tested);
  KeyCodes codes = decode_key_byte(p.tested, byte);
  KeyCodes shadow_codes = decode_key_byte(p.shadow, byte);
  check_codes(codes);
  check_decoder(p.tested);
  fuzz_check(same_codes(codes, shadow_codes), "between keys it decodes as a fresh decoder");
  if (between_keys && byte != ESC) fuzz_check(codes.count > 0, "between keys a byte other than ESC is a key");
  if (!key_decoder_in_sequence(p.tested)) p.shadow = KeyDecoder{};
}

void idle(Pair& p) {
  bool between_keys = !key_decoder_in_sequence(p.tested);
  KeyCodes codes = decode_key_idle(p.tested);
  KeyCodes shadow_codes = decode_key_idle(p.shadow);
  check_codes(codes);
  fuzz_check(same_codes(codes, shadow_codes), "between keys it decodes as a fresh decoder");
  fuzz_check(!key_decoder_in_sequence(p.tested), "\"no more bytes\" ends every sequence");
  if (between_keys) fuzz_check(codes.count == 0, "\"no more bytes\" between keys gives no key");
  p.shadow = KeyDecoder{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pair as_they_come;
  for (size_t i = 0; i < size; ++i) feed(as_they_come, data[i]);
  idle(as_they_come);

  Pair with_waits;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == IDLE_MARK)
      idle(with_waits);
    else
      feed(with_waits, data[i]);
  }
  idle(with_waits);
  return 0;
}
