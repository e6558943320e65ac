// Plain references of the text-mode rules and the engine's pieces, shared by
// the tests, the fuzz targets and the benchmarks: written byte by byte from
// the rules, without any of the fast paths they check.
#pragma once

#include <string>
#include <vector>

// What a text-mode read delivers: everything before the first 0x1A, with
// each CR LF made LF.
inline std::string reference_delivered(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size() && raw[i] != '\x1a'; ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += raw[i];
  }
  return out;
}

// The text with every LF made CR LF, as every line end is written.
inline std::string reference_crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The delivered bytes cut into lines, or pieces of long lines, of at most
// size - 1 bytes, each ending after its LF: the pieces take_text_piece
// (tests/text_stream_helpers.h) gives with at most size - 1 bytes, and with
// 1024 the engine's pieces.
inline std::vector<std::string> reference_pieces(const std::string& delivered, size_t size) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : delivered) {
    piece += c;
    if (c == '\n' || piece.size() == size - 1) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// A piece as the engine sees it: up to its first zero byte.
inline std::string up_to_zero(const std::string& piece) {
  size_t zero = piece.find('\0');
  return zero == std::string::npos ? piece : piece.substr(0, zero);
}

// How many of the engine's pieces (see reference_pieces) the first `taken`
// delivered bytes reach into.
inline int pieces_reached(const std::string& delivered, size_t taken) {
  int pieces = 0;
  size_t start = 0;
  for (const std::string& piece : reference_pieces(delivered, 1024)) {
    if (start >= taken) break;
    ++pieces;
    start += piece.size();
  }
  return pieces;
}
