// The stream converter. Each direction is a small state machine applied byte
// by byte (decode_byte, encode_byte); the loops around them take the common
// states (nothing pending) in bulk: runs of single bytes are copied a word at
// a time and complete double-byte characters are converted pair by pair, so
// the per-byte tables only see the bytes that change the state or end the
// line.
//
// The mapper is chosen once per call: the two real mappers read flat tables
// that the compiler builds from the code tables, any other goes through its
// pointer, and no mapper compiles the mapping away.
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

// The mapper, as a value the templates below are instantiated over: pair()
// gives the (mapped) code of a character, its two bytes in memory order.
struct NoMapping {
  unsigned pair(uint8_t lead, uint8_t second) const {
    return memory_order(static_cast<DbcsCode>(lead << 8 | second));
  }
};
// gb_to_big5 and big5_to_gb, through their flat tables.
struct TableMapping {
  const FlatCodeTable* table;
  unsigned pair(uint8_t lead, uint8_t second) const { return table->pair[lead << 8 | second]; }
};
// Any other mapper, called through its pointer.
struct PointerMapping {
  CodeMapper mapper;
  unsigned pair(uint8_t lead, uint8_t second) const {
    return memory_order(mapper(static_cast<DbcsCode>(lead << 8 | second)));
  }
};

// Calls convert with the mapping that stands for the mapper.
template <typename Convert>
void with_mapping(CodeMapper mapper, Convert convert) {
  if (mapper == nullptr)
    convert(NoMapping{});
  else if (mapper == gb_to_big5)
    convert(TableMapping{&GB_TO_BIG5_PAIRS});
  else if (mapper == big5_to_gb)
    convert(TableMapping{&BIG5_TO_GB_PAIRS});
  else
    convert(PointerMapping{mapper});
}

// 0x80 is a single byte; only the bytes above it start a character.
inline bool is_lead(uint8_t byte) { return byte > 0x80; }

// Two bytes stored as they stand in memory order.
inline void store_pair(char* out, unsigned bytes) {
  uint16_t pair = static_cast<uint16_t>(bytes);
  std::memcpy(out, &pair, 2);
}

// A character read as lead and second byte, mapped by the map: eight-bit
// (decoder), or in its seven-bit HZ form, both high bits cleared (encoder).
template <typename Map>
inline char* put_character(char* out, uint8_t lead, uint8_t second, Map map) {
  store_pair(out, map.pair(lead, second));
  return out + 2;
}

template <typename Map>
inline char* put_hz_character(char* out, uint8_t lead, uint8_t second, Map map) {
  store_pair(out, map.pair(lead, second) & 0x7F7F);
  return out + 2;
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
      o = put_character(o, p[0], p[1], map);
      o = put_character(o, p[2], p[3], map);
      p += 4;
    }
    for (; is_lead(p[0]) && p[1] != 0; p += 2) o = put_character(o, p[0], p[1], map);
    if (is_lead(p[0])) break;
    p = copy_single_run(p, buffer_end, o);
    if (!is_lead(p[0])) break;
  }
  out = o;
  return p;
}

// The decoder inside an HZ passage with nothing pending: every pair that
// does not start with "~" is a character, made eight-bit and mapped by the
// map (the caller passes NoMapping unless the target is BIG5).
template <typename Map>
inline const uint8_t* decode_passage_run(const uint8_t* p, char*& out, Map map) {
  for (; p[0] != 0 && p[0] != '~' && p[1] != 0; p += 2)
    out = put_character(out, static_cast<uint8_t>(p[0] | 0x80), static_cast<uint8_t>(p[1] | 0x80), map);
  return p;
}

// Reads the input a line or piece at a time, converts each with
// convert_line(line, line_end, out) into the output buffer, and writes that
// with exactly one call per piece, also when it is empty.
template <int MOST_PER_PIECE, typename ConvertLine>
void convert_lines(TextFile* input, TextFile* output, ConvertLine convert_line) {
  // The word scans may look past a line's zero byte: keep those bytes
  // defined, and a few more past the end for the four-byte reads.
  char line[CONVERT_LINE_BUFFER_SIZE + LINE_READ_AHEAD] = {};
  char converted[CONVERT_OUTPUT_BUFFER_SIZE];
  const auto* first = reinterpret_cast<const uint8_t*>(line);
  while (read_text_line(line, CONVERT_LINE_BUFFER_SIZE, input) != nullptr) {
    char* end = convert_line(first, first + CONVERT_LINE_BUFFER_SIZE, converted);
    assert(end - converted <= MOST_PER_PIECE);
    write_text_bytes(converted, static_cast<int>(end - converted), output);
  }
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
        out = put_character(out, state.lead, byte, map);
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
        // The OR with 0x80 makes both bytes eight-bit.
        auto lead = static_cast<uint8_t>(state.lead | 0x80);
        auto second = static_cast<uint8_t>(byte | 0x80);
        out = rules.map_passages ? put_character(out, lead, second, map)
                                 : put_character(out, lead, second, NoMapping{});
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
  DecoderState state;
  convert_lines<DECODER_MOST_PER_PIECE>(input, output, [&](const uint8_t* line, const uint8_t* line_end, char* out) {
    return decode_line(state, line, line_end, out, rules, map);
  });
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
          out = put_hz_character(out, state.lead, byte, map);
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
          for (; is_lead(p[0]) && p[1] != 0; p += 2) out = put_hz_character(out, p[0], p[1], map);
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
  EncoderState state;
  convert_lines<ENCODER_MOST_PER_PIECE>(input, output, [&](const uint8_t* line, const uint8_t* line_end, char* out) {
    return encode_line(state, line, line_end, out, map);
  });
  // A lead byte still pending is dropped, and an open run stays open.
  if (state.pending == TILDE_PENDING) write_text_bytes("~~", 2, output);
}

}  // namespace

void convert_stream(TextFile* input, EncodingType source, TextFile* output,
                    EncodingType target, CodeMapper mapper) {
  if (target == ENC_HZ) {
    // Only BIG5 text is mapped on its way into HZ.
    with_mapping(source == ENC_BIG5 ? mapper : nullptr,
                 [&](auto map) { encode_stream(input, output, map); });
    return;
  }
  DecoderRules rules{source == ENC_HZ, target == ENC_BIG5};
  with_mapping(mapper, [&](auto map) { decode_stream(input, output, rules, map); });
}
