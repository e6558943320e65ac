// Runs one UTF-8 coder over a file in memory, in spans of 128 KiB into a
// room of 256 KiB, so that callgrind can count its instructions per input
// byte (only the coder's calls are counted with --toggle-collect; the
// pattern names the entry point alone, as a pattern that also matched the
// ..._wide loops inside it would toggle the count off again there):
//
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null
//     --toggle-collect='decode_to_utf8_at(*' --toggle-collect='encode_from_utf8_at(*'
//     build/bench/bench_utf8_count to-utf8 gb FILE
//
//   bench_utf8_count [-crlf] [-w16|-w32] to-utf8|from-utf8 gb|b5|hz FILE [ROUNDS]
//
// -crlf has the coder write each LF as CR LF (write_crlf); -w16 and -w32
// take the loops of that block width (util/block_width.h) in place of the
// widest this processor runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/utf8_convert.h"
#include "util/block_width.h"

int main(int argc, char** argv) {
  const char* program = argv[0];
  bool crlf = argc > 1 && std::strcmp(argv[1], "-crlf") == 0;
  if (crlf) {
    --argc;
    ++argv;
  }
  BlockWidth width = program_block_width();
  if (argc > 1 && (std::strcmp(argv[1], "-w16") == 0 || std::strcmp(argv[1], "-w32") == 0)) {
    width = std::strcmp(argv[1], "-w32") == 0 ? BlockWidth::BLOCKS_32 : BlockWidth::BLOCKS_16;
    if (!block_width_runs_here(width)) {
      std::fprintf(stderr, "%s: this processor does not run the %s-byte block loops\n", program, argv[1] + 2);
      return 2;
    }
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s [-crlf] [-w16|-w32] to-utf8|from-utf8 gb|b5|hz FILE [ROUNDS]\n", program);
    return 2;
  }
  bool to_utf8 = std::strcmp(argv[1], "to-utf8") == 0;
  std::string name = argv[2];
  EncodingType encoding = name == "hz" ? ENC_HZ : name == "b5" ? ENC_BIG5 : ENC_GB;
  std::ifstream file(argv[3], std::ios::binary);
  std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  int rounds = argc > 4 ? std::atoi(argv[4]) : 1;
  constexpr size_t SPAN = 128 * 1024;
  std::vector<char> room(2 * SPAN);
  size_t written = 0;
  for (int round = 0; round < rounds; ++round) {
    Utf8DecodeState decoder = utf8_decode_start(encoding);
    Utf8EncodeState encoder = utf8_encode_start(encoding);
    decoder.write_crlf = crlf;
    encoder.write_crlf = crlf;
    for (size_t at = 0; at < input.size();) {
      size_t span = std::min(SPAN, input.size() - at);
      bool last = at + span == input.size();
      CoderProgress progress =
          to_utf8 ? decode_to_utf8_at(width, decoder, input.data() + at, span, room.data(), room.size(), last)
                  : encode_from_utf8_at(width, encoder, input.data() + at, span, room.data(), room.size(), last);
      at += progress.read;
      written += progress.written;
    }
  }
  std::printf("%zu bytes in, %zu bytes out\n", input.size() * rounds, written);
  return 0;
}
