// Bytes per second of whole conversions as the program runs them: a file in
// /dev/shm (or $TMPDIR) with CR LF line ends opened as a text input, a text
// output created beside it, and convert_stream between them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_path.h"
#include "bench/bench_text.h"
#include "engine/code_tables.h"
#include "engine/convert.h"

namespace {

constexpr size_t TEXT_SIZE = 32 << 20;

std::string with_crlf(const std::string& text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

void convert_file(benchmark::State& state, EncodingType source, EncodingType target, CodeMapper mapper) {
  const std::string input = bench_path("input");
  const std::string output = bench_path("output");
  const std::string text = with_crlf(bench_text(source, TEXT_SIZE));
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    state.SkipWithError("cannot write the input");
    return;
  }
  for (auto _ : state) {
    TextFile* in = open_text_input(input.c_str());
    TextFile* out = create_text_output(output.c_str());
    convert_stream(in, source, out, target, mapper);
    close_text_file(in);
    close_text_file(out);
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(convert_file, gb_to_big5, ENC_GB, ENC_BIG5, gb_to_big5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_file, big5_to_gb, ENC_BIG5, ENC_GB, big5_to_gb)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_file, hz_to_gb, ENC_HZ, ENC_GB, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_file, gb_to_hz, ENC_GB, ENC_HZ, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_file, big5_to_hz, ENC_BIG5, ENC_HZ, big5_to_gb)->Unit(benchmark::kMillisecond);

}  // namespace
