// The stream converter. Each direction is a small state machine applied byte
// by byte (decode_byte, encode_byte); the loops around them take the common
// states (nothing pending) in bulk. A classification of 16 bytes at a time
// (lead bytes; zero and "~") finds the runs: runs of single bytes are copied
// 16 bytes at a time and runs of characters converted eight at a time, so the
// per-byte tables only see the bytes that change the state or end the line.
//
// The mapper is chosen once per call: the two real mappers read flat tables
// that the compiler builds from the code tables, any other goes through its
// pointer, and no mapper compiles the mapping away.
#include "engine/convert.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/code_tables.h"
#include "io/byte_block.h"

namespace {

// Most bytes that one piece of at most 1023 bytes can produce. Encoding, the
// costliest steady input is a character and a tilde in turn (the two code
// bytes, then "~}~~~{" at the next lead byte: 8 for 3); with a tilde pending
// in a run from the previous piece, a lead byte first and a single byte last
// ("~}" and the byte), that is 6 + 2 + 340 * 8 + 3.
// Decoding, no byte produces more than one byte except that a tilde or lead
// byte pending from the previous piece adds one.
constexpr int ENCODER_MOST_PER_PIECE = 2731;
constexpr int DECODER_MOST_PER_PIECE = CONVERT_LINE_BUFFER_SIZE;

// The bulk loops look at 16 bytes at a time, starting at most at the line's
// zero byte: the line buffer keeps 15 defined bytes after its last.
constexpr int LINE_READ_AHEAD = BYTE_BLOCK_SIZE - 1;
static_assert(ENCODER_MOST_PER_PIECE + BYTE_BLOCK_SIZE <= CONVERT_OUTPUT_BUFFER_SIZE);
static_assert(DECODER_MOST_PER_PIECE + BYTE_BLOCK_SIZE <= CONVERT_OUTPUT_BUFFER_SIZE);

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

// The result of a lookup for every code, computed by the compiler. Both the
// index and the entry are a code's two bytes as they stand in memory (lead
// byte first), so a character of the inner loops costs one 16-bit read of
// the input, one of the table and one write. 128 KiB each; only the rows
// that the text uses are ever touched.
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
    table.pair[memory_order(static_cast<DbcsCode>(code))] = memory_order(lookup(static_cast<DbcsCode>(code)));
  return table;
}

constexpr FlatCodeTable GB_TO_BIG5_PAIRS = flatten(lookup_gb_to_big5);
constexpr FlatCodeTable BIG5_TO_GB_PAIRS = flatten(lookup_big5_to_gb);

// The mapper, as a value the templates below are instantiated over: code()
// gives the (mapped) code of a character, both in memory order.
struct NoMapping {
  unsigned code(unsigned bytes) const { return bytes; }
};
// gb_to_big5 and big5_to_gb, through their flat tables.
struct TableMapping {
  const FlatCodeTable* table;
  unsigned code(unsigned bytes) const { return table->pair[bytes]; }
};
// Any other mapper, called through its pointer.
struct PointerMapping {
  CodeMapper mapper;
  unsigned code(unsigned bytes) const {
    return memory_order(mapper(memory_order(static_cast<DbcsCode>(bytes))));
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
// with READ_OR (0x8080 inside HZ passages: seven-bit input), the mapped code
// ANDed with WRITE_AND (0x7F7F for HZ output: both high bits cleared).
template <unsigned READ_OR, unsigned WRITE_AND>
struct CharacterForm {};
using EightBit = CharacterForm<0, 0xFFFF>;
using SevenBitIn = CharacterForm<0x8080, 0xFFFF>;
using SevenBitOut = CharacterForm<0, 0x7F7F>;

// A character read as lead and second byte, through the form and the map.
template <unsigned READ_OR, unsigned WRITE_AND, typename Map>
inline char* put_character(char* out, uint8_t lead, uint8_t second, CharacterForm<READ_OR, WRITE_AND>,
                           Map map) {
  store_pair(out, map.code(memory_order(static_cast<DbcsCode>(lead << 8 | second)) | READ_OR) & WRITE_AND);
  return out + 2;
}

// The eight characters of the 16 bytes at p.
template <unsigned READ_OR, unsigned WRITE_AND, typename Map>
inline void put_eight_characters(char* out, const uint8_t* p, CharacterForm<READ_OR, WRITE_AND>, Map map) {
  for (int i = 0; i < BYTE_BLOCK_SIZE; i += 2)
    store_pair(out + i, map.code(load_pair(p + i) | READ_OR) & WRITE_AND);
}

// Converts the first characters of the block at p, those in its first
// `bytes` bytes (an even count below 16), and gives the byte after them. A
// mapping that costs no more than a table read converts all eight pairs and
// keeps the first: the pairs past them are overwritten by what follows, and
// a count that varies from block to block costs no mispredicted loop. Any
// other mapper is called once for each character only.
template <typename Form, typename Map>
inline const uint8_t* put_characters_of_block(const uint8_t* p, char*& out, int bytes, Form form, Map map) {
  if constexpr (std::is_same_v<Map, PointerMapping>) {
    for (const uint8_t* end = p + bytes; p < end; p += 2) out = put_character(out, p[0], p[1], form, map);
    return p;
  } else {
    put_eight_characters(out, p, form, map);
    out += bytes;
    return p + bytes;
  }
}

inline char* put(char* out, const char* text) {
  while (*text) *out++ = *text++;
  return out;
}

// One bit for each of the 16 bytes at p (bit i for p[i]): the lead bytes,
// the zero bytes and the tildes.
struct ByteClasses {
  unsigned leads;
  unsigned zeros;
  unsigned tildes;
};

inline ByteClasses classify(const uint8_t* p) {
  ByteBlock block = load_byte_block(p);
  return {bytes_above(block, 0x80), bytes_equal(block, 0), bytes_equal(block, '~')};
}

// The bits of the first bytes of the eight pairs of a block.
constexpr unsigned PAIR_STARTS = 0x5555;

// Converts the characters that start at p, each a lead byte and a second
// byte other than zero, and gives the byte after them: one that is not a
// lead byte, or a lead byte before the line's zero byte.
template <typename Form, typename Map>
inline const uint8_t* put_character_run(const uint8_t* p, char*& out, Form form, Map map) {
  char* o = out;
  for (;;) {
    ByteClasses classes = classify(p);
    unsigned characters = classes.leads & ~(classes.zeros >> 1) & PAIR_STARTS;
    if (characters != PAIR_STARTS) {
      p = put_characters_of_block(p, o, first_set_bit(~characters & PAIR_STARTS), form, map);
      break;
    }
    put_eight_characters(o, p, form, map);
    p += BYTE_BLOCK_SIZE;
    o += BYTE_BLOCK_SIZE;
  }
  out = o;
  return p;
}

// Copies the run of single bytes other than "~" that starts at p (zero,
// "~" and lead bytes end it) and gives the byte after it. Whole blocks are
// stored, so out needs 16 bytes of room past the run.
inline const uint8_t* copy_single_run(const uint8_t* p, char*& out) {
  for (;;) {
    ByteBlock block = load_byte_block(p);
    unsigned stops = bytes_above(block, 0x80) | bytes_equal(block, 0) | bytes_equal(block, '~');
    store_byte_block(out, block);
    if (stops != 0) {
      int run = first_set_bit(stops);
      out += run;
      return p + run;
    }
    p += BYTE_BLOCK_SIZE;
    out += BYTE_BLOCK_SIZE;
  }
}

// The decoder's common state, ASCII mode with nothing pending: characters
// are mapped and single bytes copied until a zero byte, a "~", or a lead byte
// whose second byte is not in this piece.
template <typename Map>
inline const uint8_t* decode_ascii_run(const uint8_t* p, char*& out, Map map) {
  for (;;) {
    p = put_character_run(p, out, EightBit{}, map);
    if (is_lead(p[0])) break;
    p = copy_single_run(p, out);
    if (!is_lead(p[0])) break;
  }
  return p;
}

// The decoder inside an HZ passage with nothing pending: every pair that
// does not start with "~" is a character, made eight-bit and mapped by the
// map (the caller passes NoMapping unless the target is BIG5).
template <typename Map>
inline const uint8_t* decode_passage_run(const uint8_t* p, char*& out, Map map) {
  char* o = out;
  for (;;) {
    ByteClasses classes = classify(p);
    unsigned characters = ~(classes.zeros | classes.tildes) & ~(classes.zeros >> 1) & PAIR_STARTS;
    if (characters != PAIR_STARTS) {
      p = put_characters_of_block(p, o, first_set_bit(~characters & PAIR_STARTS), SevenBitIn{}, map);
      break;
    }
    put_eight_characters(o, p, SevenBitIn{}, map);
    p += BYTE_BLOCK_SIZE;
    o += BYTE_BLOCK_SIZE;
  }
  out = o;
  return p;
}

// Reads the input a line or piece at a time, converts each with
// convert_line(line, out) into the output buffer, and writes that with
// exactly one call per piece, also when it is empty.
template <int MOST_PER_PIECE, typename ConvertLine>
void convert_lines(TextFile* input, TextFile* output, ConvertLine convert_line) {
  // The block reads may look past a line's zero byte: keep those bytes
  // defined, also past the end of the buffer. Whole blocks are stored into
  // the output buffer, which has room for a block past the most a piece
  // produces.
  char line[CONVERT_LINE_BUFFER_SIZE + LINE_READ_AHEAD] = {};
  char converted[CONVERT_OUTPUT_BUFFER_SIZE];
  const auto* first = reinterpret_cast<const uint8_t*>(line);
  while (read_text_line(line, CONVERT_LINE_BUFFER_SIZE, input) != nullptr) {
    char* end = convert_line(first, converted);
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
        out = put_character(out, state.lead, byte, EightBit{}, map);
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
        out = rules.map_passages ? put_character(out, lead, second, EightBit{}, map)
                                 : put_character(out, lead, second, EightBit{}, NoMapping{});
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
char* decode_line(DecoderState& state, const uint8_t* p, char* out,
                  DecoderRules rules, Map map) {
  while (*p != 0) {
    if (state.pending == NOTHING_PENDING) {
      if (state.mode == ASCII_MODE) {
        p = decode_ascii_run(p, out, map);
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
  convert_lines<DECODER_MOST_PER_PIECE>(input, output, [&](const uint8_t* line, char* out) {
    return decode_line(state, line, out, rules, map);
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
          out = put(out, "~~~~");  // two tildes
        } else {
          out = put(out, "~~");
          *out++ = static_cast<char>(byte);
        }
      }
      break;
    case RUN_MODE:
      switch (state.pending) {
        case LEAD_PENDING:
          out = put_character(out, state.lead, byte, SevenBitOut{}, map);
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
            break;
          }
          // HZ has no tilde inside a run: close it, write the tilde, and
          // open a new run for a character that follows.
          out = put(out, "~}~~");
          state.mode = PLAIN_MODE;
          if (byte == '~') {
            out = put(out, "~~");
          } else if (is_lead(byte)) {
            out = put(out, "~{");
            state.mode = RUN_MODE;
            state.pending = LEAD_PENDING;
            state.lead = byte;
          } else {
            *out++ = static_cast<char>(byte);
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
char* encode_line(EncoderState& state, const uint8_t* p, char* out,
                  Map map) {
  while (*p != 0) {
    if (state.pending == NOTHING_PENDING) {
      switch (state.mode) {
        case PLAIN_MODE:
          p = copy_single_run(p, out);
          break;
        case RUN_MODE:
          p = put_character_run(p, out, SevenBitOut{}, map);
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
  convert_lines<ENCODER_MOST_PER_PIECE>(input, output, [&](const uint8_t* line, char* out) {
    return encode_line(state, line, out, map);
  });
  // A lead byte still pending is dropped, and an open run stays open; a
  // tilde still pending in a run closes it first.
  if (state.pending == TILDE_PENDING) {
    if (state.mode == RUN_MODE)
      write_text_bytes("~}~~", 4, output);
    else
      write_text_bytes("~~", 2, output);
  }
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
