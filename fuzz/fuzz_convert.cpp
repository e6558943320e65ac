// convert_stream over in-memory streams, for the six conversions that the
// driver makes. Each run checks, for the fuzz bytes taken as they are:
//   - every write holds at most what one piece can produce (2389 bytes
//     encoding, 1024 decoding), and the writes are those of a plain
//     byte-at-a-time reading of the conversion tables, one per piece plus
//     one for a tilde left pending at the end;
// and, for GB2312 text built from the fuzz bytes (printable ASCII without
// "~", LF, and pairs of bytes 0xA1-0xFE):
//   - GB -> HZ -> GB gives the text back, and HZ -> GB -> HZ its HZ form;
//   - GB -> BIG5 -> GB gives every character x back as
//     big5_to_gb(gb_to_big5(x)), so x itself wherever the tables round-trip;
//   - HZ -> BIG5 agrees with GB -> BIG5, and BIG5 -> HZ with the HZ form of
//     what BIG5 -> GB gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/code_tables.h"
#include "engine/convert.h"
#include "fuzz/fuzz_check.h"
#include "tests/memory_text_file.h"

namespace {

struct Conversion {
  const char* name;
  EncodingType source;
  EncodingType target;
  CodeMapper mapper;
};

// The driver's calls, as its run loop makes them.
const Conversion HZ_TO_GB = {"HZ to GB", ENC_HZ, ENC_GB, nullptr};
const Conversion HZ_TO_BIG5 = {"HZ to BIG5", ENC_HZ, ENC_BIG5, gb_to_big5};
const Conversion GB_TO_HZ = {"GB to HZ", ENC_GB, ENC_HZ, nullptr};
const Conversion GB_TO_BIG5 = {"GB to BIG5", ENC_GB, ENC_BIG5, gb_to_big5};
const Conversion BIG5_TO_HZ = {"BIG5 to HZ", ENC_BIG5, ENC_HZ, big5_to_gb};
const Conversion BIG5_TO_GB = {"BIG5 to GB", ENC_BIG5, ENC_GB, big5_to_gb};
const Conversion DRIVER_CALLS[] = {HZ_TO_GB, GB_TO_HZ, HZ_TO_BIG5, GB_TO_BIG5, BIG5_TO_HZ, BIG5_TO_GB};

constexpr size_t ENCODER_MOST_PER_PIECE = 2389;
constexpr size_t DECODER_MOST_PER_PIECE = 1024;

std::vector<std::string> run_converter(const std::string& input_bytes, const Conversion& conversion) {
  TextFile* input = memory_input(input_bytes);
  TextFile* output = memory_output();
  convert_stream(input, conversion.source, output, conversion.target, conversion.mapper);
  std::vector<std::string> writes = memory_writes(output);
  memory_free(input);
  memory_free(output);
  return writes;
}

std::string joined(const std::vector<std::string>& writes) {
  std::string all;
  for (const std::string& w : writes) all += w;
  return all;
}

// ---- The conversion tables, one byte at a time ----

bool is_lead(unsigned char b) { return b > 0x80; }

void put_code(std::string& out, unsigned code) {
  out += static_cast<char>((code >> 8) & 0xFF);
  out += static_cast<char>(code & 0xFF);
}

enum Mode { ASCII_OR_PLAIN, GB_OR_RUN, PASS_THROUGH };
enum Pending { NONE, TILDE, LEAD };

struct TableState {
  Mode mode = ASCII_OR_PLAIN;
  Pending pending = NONE;
  unsigned char lead = 0;
};

void decode_byte(TableState& s, unsigned char b, const Conversion& c, std::string& out) {
  if (s.mode == ASCII_OR_PLAIN) {
    if (s.pending == LEAD) {
      unsigned code = s.lead << 8 | b;
      if (c.mapper) code = c.mapper(static_cast<DbcsCode>(code));
      put_code(out, code);
      s.pending = NONE;
    } else if (s.pending == TILDE) {
      s.pending = NONE;
      if (b == '{') {
        s.mode = GB_OR_RUN;
      } else if (b == '~') {
        out += c.source == ENC_HZ ? "~" : "~~";
      } else if (is_lead(b)) {
        out += '~';
        s.pending = LEAD;
        s.lead = b;
      } else {
        out += '~';
        out += static_cast<char>(b);
      }
    } else if (is_lead(b)) {
      s.pending = LEAD;
      s.lead = b;
    } else if (b == '~') {
      s.pending = TILDE;
    } else {
      out += static_cast<char>(b);
    }
    return;
  }
  // GB mode
  if (s.pending == LEAD) {
    unsigned code = (s.lead << 8 | b) | 0x8080;
    if (c.target == ENC_BIG5 && c.mapper) code = c.mapper(static_cast<DbcsCode>(code));
    put_code(out, code);
    s.pending = NONE;
  } else if (s.pending == TILDE) {
    s.pending = NONE;
    if (b == '}') s.mode = ASCII_OR_PLAIN;
    else if (b == '~') out += '~';
    else if (b == '\n') out += '\n';
  } else if (b == '~') {
    s.pending = TILDE;
  } else {
    s.pending = LEAD;
    s.lead = b;
  }
}

void encode_byte(TableState& s, unsigned char b, const Conversion& c, std::string& out) {
  switch (s.mode) {
    case ASCII_OR_PLAIN:
      if (s.pending == TILDE) {
        s.pending = NONE;
        if (b == '{') {
          out += "~{";
          s.mode = PASS_THROUGH;
        } else if (is_lead(b)) {
          out += "~~~{";
          s.mode = GB_OR_RUN;
          s.pending = LEAD;
          s.lead = b;
        } else if (b == '~') {
          out += "~~";
        } else {
          out += "~~";
          out += static_cast<char>(b);
        }
      } else if (is_lead(b)) {
        out += "~{";
        s.mode = GB_OR_RUN;
        s.pending = LEAD;
        s.lead = b;
      } else if (b == '~') {
        s.pending = TILDE;
      } else {
        out += static_cast<char>(b);
      }
      return;
    case GB_OR_RUN:
      if (s.pending == LEAD) {
        unsigned code = s.lead << 8 | b;
        if (c.source == ENC_BIG5 && c.mapper) code = c.mapper(static_cast<DbcsCode>(code));
        out += static_cast<char>((code >> 8) & 0x7F);
        out += static_cast<char>(code & 0x7F);
        s.pending = NONE;
      } else if (s.pending == TILDE) {
        s.pending = NONE;
        if (b == '{') {
          s.mode = PASS_THROUGH;
        } else if (b == '~') {
          out += "~~";
        } else if (is_lead(b)) {
          out += "~~";
          s.pending = LEAD;
          s.lead = b;
        } else {
          out += "~~~}";
          out += static_cast<char>(b);
          s.mode = ASCII_OR_PLAIN;
        }
      } else if (is_lead(b)) {
        s.pending = LEAD;
        s.lead = b;
      } else if (b == '~') {
        s.pending = TILDE;
      } else {
        out += "~}";
        out += static_cast<char>(b);
        s.mode = ASCII_OR_PLAIN;
      }
      return;
    case PASS_THROUGH:
      if (s.pending == TILDE) {
        s.pending = NONE;
        if (b == '}') {
          out += "~}";
          s.mode = ASCII_OR_PLAIN;
        } else {
          out += '~';
          out += static_cast<char>(b);
        }
      } else if (b == '~') {
        s.pending = TILDE;
      } else {
        out += static_cast<char>(b);
      }
      return;
  }
}

// The writes that the tables give: one per piece, each piece handled up to
// its first zero byte, and one more when a tilde is left pending.
std::vector<std::string> table_writes(const std::string& input_bytes, const Conversion& c) {
  bool encoding = c.target == ENC_HZ;
  TableState state;
  std::vector<std::string> writes;
  for (const std::string& piece : fuzz_line_pieces(input_bytes, CONVERT_LINE_BUFFER_SIZE)) {
    std::string out;
    for (char byte : fuzz_up_to_zero(piece)) {
      if (encoding)
        encode_byte(state, static_cast<unsigned char>(byte), c, out);
      else
        decode_byte(state, static_cast<unsigned char>(byte), c, out);
    }
    writes.push_back(out);
  }
  if (state.pending == TILDE) writes.push_back(encoding ? "~~" : "~");
  return writes;
}

void check_against_tables(const std::string& input_bytes, const Conversion& c) {
  std::vector<std::string> writes = run_converter(input_bytes, c);
  std::string name = c.name;
  size_t bound = c.target == ENC_HZ ? ENCODER_MOST_PER_PIECE : DECODER_MOST_PER_PIECE;
  for (const std::string& w : writes)
    if (w.size() > bound)
      fuzz_check_number(static_cast<long>(w.size()), static_cast<long>(bound),
                        (name + ": a write holds no more than one piece can produce").c_str());
  std::vector<std::string> expected = table_writes(input_bytes, c);
  if (writes.size() != expected.size())
    fuzz_check(false, (name + ": one write per piece, one more for a pending tilde").c_str(), joined(writes),
               joined(expected));
  for (size_t i = 0; i < writes.size(); ++i)
    if (writes[i] != expected[i])
      fuzz_check(false, (name + ": write " + std::to_string(i) + " is what the tables give").c_str(), writes[i],
                 expected[i]);
}

// ---- Valid GB2312 text and its round trips ----

// Printable ASCII except "~", LF, and pairs of bytes 0xA1-0xFE; a fuzz byte
// from 0x80 up starts a pair with the byte after it. The lead stops at 0xFD:
// the HZ form of a lead 0xFE would be "~", which no HZ text can hold there
// (GB2312's rows end at 0xF7 anyway).
std::string gb_text_from(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    if (b >= 0x80) {
      if (i + 1 == size) break;
      text += static_cast<char>(0xA1 + (b - 0x80) % 93);
      text += static_cast<char>(0xA1 + data[++i] % 94);
    } else if (b == '\n' || (b >= 0x20 && b < 0x7E)) {
      text += static_cast<char>(b);
    }
  }
  return text;
}

// The text with every character x replaced by big5_to_gb(gb_to_big5(x)).
std::string through_big5_and_back(const std::string& gb_text) {
  std::string text;
  for (size_t i = 0; i < gb_text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(gb_text[i]);
    if (b < 0x80) {
      text += static_cast<char>(b);
      continue;
    }
    DbcsCode x = static_cast<DbcsCode>(b << 8 | static_cast<unsigned char>(gb_text[++i]));
    put_code(text, big5_to_gb(gb_to_big5(x)));
  }
  return text;
}

void check_round_trips(const std::string& gb) {
  std::string hz = joined(run_converter(gb, GB_TO_HZ));
  std::string gb_again = joined(run_converter(hz, HZ_TO_GB));
  fuzz_check(gb_again == gb, "GB -> HZ -> GB gives the text back", gb_again, gb);
  std::string hz_again = joined(run_converter(gb_again, GB_TO_HZ));
  fuzz_check(hz_again == hz, "HZ -> GB -> HZ gives the HZ back", hz_again, hz);

  std::string big5 = joined(run_converter(gb, GB_TO_BIG5));
  std::string gb_from_big5 = joined(run_converter(big5, BIG5_TO_GB));
  std::string want = through_big5_and_back(gb);
  fuzz_check(gb_from_big5 == want, "GB -> BIG5 -> GB keeps every character that the tables round-trip",
             gb_from_big5, want);

  std::string big5_from_hz = joined(run_converter(hz, HZ_TO_BIG5));
  fuzz_check(big5_from_hz == big5, "HZ -> BIG5 agrees with GB -> BIG5", big5_from_hz, big5);
  std::string hz_from_big5 = joined(run_converter(big5, BIG5_TO_HZ));
  std::string hz_of_back = joined(run_converter(gb_from_big5, GB_TO_HZ));
  fuzz_check(hz_from_big5 == hz_of_back, "BIG5 -> HZ agrees with BIG5 -> GB -> HZ", hz_from_big5,
             hz_of_back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const Conversion& conversion : DRIVER_CALLS) check_against_tables(bytes, conversion);
  check_round_trips(gb_text_from(data, size));
  return 0;
}
