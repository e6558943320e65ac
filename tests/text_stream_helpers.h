// Pieces and counts of bytes over the text streams' own calls
// (text_input_bytes, take_text_input, text_output_room, put_text_output),
// for the tests, the benchmarks and the fuzz targets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "io/text_file.h"

// Takes the delivered bytes up to and including the next LF, but at most
// `most` (at least 1) of them, into *piece. False at the end of the input.
inline bool take_text_piece(TextFile* file, size_t most, std::string* piece) {
  piece->clear();
  while (piece->size() < most) {
    TextBytes bytes = text_input_bytes(file);
    if (bytes.size == 0) break;
    size_t look = std::min(bytes.size, most - piece->size());
    const void* lf = std::memchr(bytes.bytes, '\n', look);
    size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - bytes.bytes) + 1 : look;
    piece->append(bytes.bytes, take);
    take_text_input(file, take);
    if (lf) break;
  }
  return !piece->empty();
}

// Every piece left in the input, as take_text_piece gives them.
inline std::vector<std::string> take_text_pieces(TextFile* file, size_t most) {
  std::vector<std::string> pieces;
  std::string piece;
  while (take_text_piece(file, most, &piece)) pieces.push_back(piece);
  return pieces;
}

// Every delivered byte left in the input, taken a whole span at a time;
// the size of each span goes to *spans when given.
inline std::string take_all_text(TextFile* file, std::vector<size_t>* spans = nullptr) {
  std::string all;
  for (TextBytes bytes = text_input_bytes(file); bytes.size > 0; bytes = text_input_bytes(file)) {
    all.append(bytes.bytes, bytes.size);
    if (spans) spans->push_back(bytes.size);
    take_text_input(file, bytes.size);
  }
  return all;
}

// Puts count bytes into an output, asking for rooms of at least `at_least`
// bytes; false when the output has failed.
inline bool put_text(TextFile* file, const char* bytes, size_t count, size_t at_least = 1) {
  for (size_t done = 0; done < count;) {
    TextRoom room = text_output_room(file, at_least);
    size_t take = std::min(room.size, count - done);
    std::memcpy(room.bytes, bytes + done, take);
    put_text_output(file, take);
    done += take;
  }
  return !text_file_failed(file);
}

inline bool put_text(TextFile* file, const std::string& bytes, size_t at_least = 1) {
  return put_text(file, bytes.data(), bytes.size(), at_least);
}
