// The stream converter. Each direction is a small state machine applied byte
// by byte (decode_byte, encode_byte); the loops around them take the common
// states (nothing pending) in bulk: runs of single bytes are copied a word at
// a time and complete double-byte characters are converted pair by pair, so
// the per-byte tables only see the bytes that change the state or end the
// line.
//
// The mapper is chosen once per call: the two real mappers are instantiated
// with their inline lookups, any other goes through its pointer, and no
// mapper compiles the mapping away.
#include "engine/convert.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/code_tables.h"

namespace {

// Most bytes that one piece of at most 1023 bytes can produce. Encoding, the
// costliest steady input is lead, second byte, single byte ("~{", two code
// bytes, "~}", the byte: 7 for 3); a tilde pending in run mode from the
// previous piece adds "~~~}" before the first byte, so 5 + 340 * 7 + 4.
// Decoding, no byte produces more than one byte except that a tilde or lead
// byte pending from the previous piece adds one.
constexpr int ENCODER_MOST_PER_PIECE = 2389;
constexpr int DECODER_MOST_PER_PIECE = CONVERT_LINE_BUFFER_SIZE;

// Bytes past the line buffer that a four-byte read at its last byte may see.
constexpr int LINE_READ_AHEAD = 3;
static_assert(ENCODER_MOST_PER_PIECE <= CONVERT_OUTPUT_BUFFER_SIZE);
static_assert(DECODER_MOST_PER_PIECE <= CONVERT_OUTPUT_BUFFER_SIZE);

enum DecoderMode : uint8_t { ASCII_MODE, GB_MODE };
enum EncoderMode : uint8_t { PLAIN_MODE, RUN_MODE, PASS_THROUGH_MODE };
enum Pending : uint8_t { NOTHING_PENDING, TILDE_PENDING, LEAD_PENDING };

struct DecoderState {
  DecoderMode mode = ASCII_MODE;
  Pending pending = NOTHING_PENDING;
  uint8_t lead = 0;  // valid when pending == LEAD_PENDING
};

struct EncoderState {
  EncoderMode mode = PLAIN_MODE;
  Pending pending = NOTHING_PENDING;
  uint8_t lead = 0;
};

// What the decoder's arguments decide beyond the mapper itself.
struct DecoderRules {
  bool halve_tildes;   // HZ input: "~~" outside a passage is one "~"
  bool map_passages;   // BIG5 target: characters of HZ passages are mapped too
};

// The mapper, as a value the templates below are instantiated over.
struct NoMapping {
  static constexpr bool maps = false;
  DbcsCode operator()(DbcsCode code) const { return code; }
};
// The result of a lookup for every code, as its two bytes stand in memory
// (lead byte first), computed by the compiler: a character of the inner loop
// then costs one read. 128 KiB each; only the rows that the text uses are
// ever touched.
struct FlatCodeTable {
  uint16_t pair[0x10000];
};

constexpr uint16_t memory_order(DbcsCode code) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<uint16_t>(code >> 8 | (code & 0xFF) << 8);
  else
    return code;
}

constexpr FlatCodeTable flatten(DbcsCode (*lookup)(DbcsCode)) {
  FlatCodeTable table{};
  for (unsigned code = 0; code < 0x10000; ++code)
    table.pair[code] = memory_order(lookup(static_cast<DbcsCode>(code)));
  return table;
}

constexpr FlatCodeTable GB_TO_BIG5_PAIRS = flatten(lookup_gb_to_big5);
constexpr FlatCodeTable BIG5_TO_GB_PAIRS = flatten(lookup_big5_to_gb);

struct GbToBig5Mapping {
  static constexpr bool maps = true;
  static constexpr const FlatCodeTable* pairs = &GB_TO_BIG5_PAIRS;
  DbcsCode operator()(DbcsCode code) const { return lookup_gb_to_big5(code); }
};
struct Big5ToGbMapping {
  static constexpr bool maps = true;
  static constexpr const FlatCodeTable* pairs = &BIG5_TO_GB_PAIRS;
  DbcsCode operator()(DbcsCode code) const { return lookup_big5_to_gb(code); }
};
struct PointerMapping {
  static constexpr bool maps = true;
  CodeMapper mapper;
  DbcsCode operator()(DbcsCode code) const { return mapper(code); }
};

// 0x80 is a single byte; only the bytes above it start a character.
inline bool is_lead(uint8_t byte) { return byte > 0x80; }

inline char* put_code(char* out, DbcsCode code) {
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code & 0xFF);
  return out + 2;
}

inline char* put_hz_code(char* out, DbcsCode code) {
  out[0] = static_cast<char>((code >> 8) & 0x7F);
  out[1] = static_cast<char>(code & 0x7F);
  return out + 2;
}

// A character read as lead and second byte, mapped when the map maps:
// eight-bit (decoder) or in its seven-bit HZ form (encoder).
template <typename Map>
inline char* put_mapped(char* out, uint8_t lead, uint8_t second, Map map) {
  DbcsCode code = static_cast<DbcsCode>(lead << 8 | second);
  if constexpr (Map::maps) code = map(code);
  return put_code(out, code);
}

template <typename Map>
inline char* put_mapped_hz(char* out, uint8_t lead, uint8_t second, Map map) {
  DbcsCode code = static_cast<DbcsCode>(lead << 8 | second);
  if constexpr (Map::maps) code = map(code);
  return put_hz_code(out, code);
}

inline char* put(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

// Copies the run of single bytes other than "~" that starts at p (zero,
// "~" and lead bytes end it) and gives the byte after it. Words of eight
// bytes are taken while they lie inside the line buffer; the first word that
// holds a zero, a "~" or a byte of 0x80 or above is finished byte by byte.
inline const uint8_t* copy_single_run(const uint8_t* p, const uint8_t* buffer_end, char*& out) {
  constexpr uint64_t ONES = 0x0101010101010101ULL;
  constexpr uint64_t HIGHS = 0x8080808080808080ULL;
  constexpr uint64_t TILDES = 0x7E7E7E7E7E7E7E7EULL;
  while (buffer_end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    uint64_t with_tilde = word ^ TILDES;
    uint64_t has_zero = (word - ONES) & ~word;
    uint64_t has_tilde = (with_tilde - ONES) & ~with_tilde;
    if ((word | has_zero | has_tilde) & HIGHS) break;
    std::memcpy(out, p, 8);
    out += 8;
    p += 8;
  }
  while (*p != 0 && *p != '~' && !is_lead(*p)) *out++ = static_cast<char>(*p++);
  return p;
}

// Two bytes as they stand in memory, and two bytes stored, low address first.
inline unsigned load_pair(const uint8_t* p) { return static_cast<unsigned>(p[0] | p[1] << 8); }
inline void store_pair(char* out, unsigned bytes) {
  uint16_t pair = static_cast<uint16_t>(bytes);
  std::memcpy(out, &pair, 2);
}

// The mapped code of a character, high byte first in memory.
template <typename Map>
inline unsigned mapped_pair(uint8_t lead, uint8_t second, Map map) {
  if constexpr (requires { Map::pairs; }) {
    return Map::pairs->pair[lead << 8 | second];
  } else if constexpr (Map::maps) {
    return memory_order(map(static_cast<DbcsCode>(lead << 8 | second)));
  } else {
    return memory_order(static_cast<DbcsCode>(lead << 8 | second));
  }
}

// The decoder's common state, ASCII mode with nothing pending: characters
// are mapped and single bytes copied until a zero byte, a "~", or a lead byte
// whose second byte is not in this piece. Runs of characters and runs of
// single bytes each go through a loop of their own, which keeps the steps of
// a run independent of each other. The line ends in a zero byte, so p[1] can
// always be read.
template <typename Map>
inline const uint8_t* decode_ascii_run(const uint8_t* p, const uint8_t* buffer_end, char*& out,
                                       Map map) {
  char* o = out;
  for (;;) {
    // Two characters a step while four bytes above 0x80 follow (no zero
    // among them, so none is the line's end); the line buffer has room for
    // the four bytes read.
    for (;;) {
      uint32_t four;
      std::memcpy(&four, p, 4);
      if ((four & ((four & 0x7F7F7F7FU) + 0x7F7F7F7FU) & 0x80808080U) != 0x80808080U) break;
      store_pair(o, mapped_pair(p[0], p[1], map));
      store_pair(o + 2, mapped_pair(p[2], p[3], map));
      o += 4;
      p += 4;
    }
    while (is_lead(p[0]) && p[1] != 0) {
      store_pair(o, mapped_pair(p[0], p[1], map));
      o += 2;
      p += 2;
    }
    if (is_lead(p[0])) break;
    p = copy_single_run(p, buffer_end, o);
    if (!is_lead(p[0])) break;
  }
  out = o;
  return p;
}

// The decoder inside an HZ passage with nothing pending: every pair that
// does not start with "~" is a character, made eight-bit and mapped when the
// map maps (a passage is mapped only for a BIG5 target).
template <typename Map>
inline const uint8_t* decode_passage_run(const uint8_t* p, char*& out, Map map) {
  char* o = out;
  while (p[0] != 0 && p[0] != '~' && p[1] != 0) {
    store_pair(o, mapped_pair(static_cast<uint8_t>(p[0] | 0x80), static_cast<uint8_t>(p[1] | 0x80), map));
    o += 2;
    p += 2;
  }
  out = o;
  return p;
}

// ---- Decoder -------------------------------------------------------------

// One byte through the decoder's tables.
template <typename Map>
char* decode_byte(DecoderState& state, uint8_t byte, char* out, DecoderRules rules, Map map) {
  if (state.mode == ASCII_MODE) {
    switch (state.pending) {
      case NOTHING_PENDING:
        if (is_lead(byte)) {
          state.pending = LEAD_PENDING;
          state.lead = byte;
        } else if (byte == '~') {
          state.pending = TILDE_PENDING;
        } else {
          *out++ = static_cast<char>(byte);
        }
        break;
      case LEAD_PENDING:
        out = put_mapped(out, state.lead, byte, map);
        state.pending = NOTHING_PENDING;
        break;
      case TILDE_PENDING:
        state.pending = NOTHING_PENDING;
        if (byte == '{') {
          state.mode = GB_MODE;
        } else if (byte == '~') {
          out = put(out, rules.halve_tildes ? "~" : "~~");
        } else if (is_lead(byte)) {
          *out++ = '~';
          state.pending = LEAD_PENDING;
          state.lead = byte;
        } else {
          *out++ = '~';
          *out++ = static_cast<char>(byte);
        }
        break;
    }
  } else {  // GB_MODE
    switch (state.pending) {
      case NOTHING_PENDING:
        if (byte == '~') {
          state.pending = TILDE_PENDING;
        } else {
          state.pending = LEAD_PENDING;
          state.lead = byte;
        }
        break;
      case LEAD_PENDING: {
        DbcsCode code = static_cast<DbcsCode>((state.lead << 8 | byte) | 0x8080);
        if constexpr (Map::maps)
          if (rules.map_passages) code = map(code);
        out = put_code(out, code);
        state.pending = NOTHING_PENDING;
        break;
      }
      case TILDE_PENDING:
        state.pending = NOTHING_PENDING;
        if (byte == '}') {
          state.mode = ASCII_MODE;
        } else if (byte == '~') {
          *out++ = '~';
        } else if (byte == '\n') {
          *out++ = '\n';
        }  // any other byte: the tilde and the byte are both dropped
        break;
    }
  }
  return out;
}

// Decodes one line (up to its first zero byte) into out; gives the end of
// what was appended.
template <typename Map>
char* decode_line(DecoderState& state, const uint8_t* p, const uint8_t* buffer_end, char* out,
                  DecoderRules rules, Map map) {
  while (*p != 0) {
    if (state.pending == NOTHING_PENDING) {
      if (state.mode == ASCII_MODE) {
        p = decode_ascii_run(p, buffer_end, out, map);
      } else {
        p = rules.map_passages ? decode_passage_run(p, out, map) : decode_passage_run(p, out, NoMapping{});
      }
      if (*p == 0) break;
    }
    out = decode_byte(state, *p++, out, rules, map);
  }
  return out;
}

template <typename Map>
void decode_stream(TextFile* input, TextFile* output, DecoderRules rules, Map map) {
  // The word scans may look past a line's zero byte: keep those bytes
  // defined, and a few more past the end for the four-byte reads.
  char line[CONVERT_LINE_BUFFER_SIZE + LINE_READ_AHEAD] = {};
  char converted[CONVERT_OUTPUT_BUFFER_SIZE];
  const auto* line_end = reinterpret_cast<const uint8_t*>(line) + CONVERT_LINE_BUFFER_SIZE;
  DecoderState state;
  while (read_text_line(line, CONVERT_LINE_BUFFER_SIZE, input) != nullptr) {
    char* end = decode_line(state, reinterpret_cast<const uint8_t*>(line), line_end, converted,
                            rules, map);
    assert(end - converted <= DECODER_MOST_PER_PIECE);
    write_text_bytes(converted, static_cast<int>(end - converted), output);
  }
  if (state.pending == TILDE_PENDING) write_text_bytes("~", 1, output);
}

// ---- Encoder -------------------------------------------------------------

// One byte through the encoder's tables.
template <typename Map>
char* encode_byte(EncoderState& state, uint8_t byte, char* out, Map map) {
  switch (state.mode) {
    case PLAIN_MODE:
      if (state.pending == NOTHING_PENDING) {
        if (is_lead(byte)) {
          out = put(out, "~{");
          state.mode = RUN_MODE;
          state.pending = LEAD_PENDING;
          state.lead = byte;
        } else if (byte == '~') {
          state.pending = TILDE_PENDING;
        } else {
          *out++ = static_cast<char>(byte);
        }
      } else {  // TILDE_PENDING
        state.pending = NOTHING_PENDING;
        if (byte == '{') {
          out = put(out, "~{");
          state.mode = PASS_THROUGH_MODE;
        } else if (is_lead(byte)) {
          out = put(out, "~~~{");
          state.mode = RUN_MODE;
          state.pending = LEAD_PENDING;
          state.lead = byte;
        } else if (byte == '~') {
          out = put(out, "~~");
        } else {
          out = put(out, "~~");
          *out++ = static_cast<char>(byte);
        }
      }
      break;
    case RUN_MODE:
      switch (state.pending) {
        case LEAD_PENDING:
          out = put_mapped_hz(out, state.lead, byte, map);
          state.pending = NOTHING_PENDING;
          break;
        case NOTHING_PENDING:
          if (is_lead(byte)) {
            state.pending = LEAD_PENDING;
            state.lead = byte;
          } else if (byte == '~') {
            state.pending = TILDE_PENDING;
          } else {
            out = put(out, "~}");
            *out++ = static_cast<char>(byte);
            state.mode = PLAIN_MODE;
          }
          break;
        case TILDE_PENDING:
          state.pending = NOTHING_PENDING;
          if (byte == '{') {
            state.mode = PASS_THROUGH_MODE;  // the output is inside a run already
          } else if (byte == '~') {
            out = put(out, "~~");
          } else if (is_lead(byte)) {
            out = put(out, "~~");
            state.pending = LEAD_PENDING;
            state.lead = byte;
          } else {
            out = put(out, "~~~}");
            *out++ = static_cast<char>(byte);
            state.mode = PLAIN_MODE;
          }
          break;
      }
      break;
    case PASS_THROUGH_MODE:
      if (state.pending == NOTHING_PENDING) {
        if (byte == '~')
          state.pending = TILDE_PENDING;
        else
          *out++ = static_cast<char>(byte);
      } else {  // TILDE_PENDING
        state.pending = NOTHING_PENDING;
        if (byte == '}') {
          out = put(out, "~}");
          state.mode = PLAIN_MODE;
        } else {
          *out++ = '~';
          *out++ = static_cast<char>(byte);
        }
      }
      break;
  }
  return out;
}

template <typename Map>
char* encode_line(EncoderState& state, const uint8_t* p, const uint8_t* buffer_end, char* out,
                  Map map) {
  while (*p != 0) {
    if (state.pending == NOTHING_PENDING) {
      switch (state.mode) {
        case PLAIN_MODE:
          p = copy_single_run(p, buffer_end, out);
          break;
        case RUN_MODE:
          // Both bytes of the code lose their high bit: the HZ form.
          for (; is_lead(p[0]) && p[1] != 0; p += 2, out += 2)
            store_pair(out, mapped_pair(p[0], p[1], map) & 0x7F7F);
          break;
        case PASS_THROUGH_MODE:
          while (*p != 0 && *p != '~') *out++ = static_cast<char>(*p++);
          break;
      }
      if (*p == 0) break;
    }
    out = encode_byte(state, *p++, out, map);
  }
  return out;
}

template <typename Map>
void encode_stream(TextFile* input, TextFile* output, Map map) {
  // The word scan may look past a line's zero byte: keep those bytes defined.
  char line[CONVERT_LINE_BUFFER_SIZE] = {};
  char converted[CONVERT_OUTPUT_BUFFER_SIZE];
  const auto* line_end = reinterpret_cast<const uint8_t*>(line) + sizeof line;
  EncoderState state;
  while (read_text_line(line, sizeof line, input) != nullptr) {
    char* end = encode_line(state, reinterpret_cast<const uint8_t*>(line), line_end, converted, map);
    assert(end - converted <= ENCODER_MOST_PER_PIECE);
    write_text_bytes(converted, static_cast<int>(end - converted), output);
  }
  // A lead byte still pending is dropped, and an open run stays open.
  if (state.pending == TILDE_PENDING) write_text_bytes("~~", 2, output);
}

}  // namespace

void convert_stream(TextFile* input, EncodingType source, TextFile* output,
                    EncodingType target, CodeMapper mapper) {
  if (target == ENC_HZ) {
    // Only BIG5 text is mapped on its way into HZ.
    CodeMapper run_mapper = source == ENC_BIG5 ? mapper : nullptr;
    if (run_mapper == nullptr)
      encode_stream(input, output, NoMapping{});
    else if (run_mapper == gb_to_big5)
      encode_stream(input, output, GbToBig5Mapping{});
    else if (run_mapper == big5_to_gb)
      encode_stream(input, output, Big5ToGbMapping{});
    else
      encode_stream(input, output, PointerMapping{run_mapper});
    return;
  }
  DecoderRules rules{source == ENC_HZ, target == ENC_BIG5};
  if (mapper == nullptr)
    decode_stream(input, output, rules, NoMapping{});
  else if (mapper == gb_to_big5)
    decode_stream(input, output, rules, GbToBig5Mapping{});
  else if (mapper == big5_to_gb)
    decode_stream(input, output, rules, Big5ToGbMapping{});
  else
    decode_stream(input, output, rules, PointerMapping{mapper});
}
