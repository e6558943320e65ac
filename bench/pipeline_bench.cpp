// Bytes per second of whole conversions as the program runs them: a file in
// /dev/shm (or $TMPDIR) with CR LF line ends opened as a text input, a text
// output created beside it, and convert_text_file between them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_path.h"
#include "bench/bench_text.h"
#include "cli/transcode.h"
#include "engine/code_tables.h"
#include "tests/text_reference.h"

namespace {

constexpr size_t TEXT_SIZE = 32 << 20;

void convert_file(benchmark::State& state, EncodingType source, EncodingType target) {
  const std::string input = bench_path("input");
  const std::string output = bench_path("output");
  const std::string text = reference_crlf(bench_text(source, TEXT_SIZE));
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    state.SkipWithError("cannot write the input");
    return;
  }
  for (auto _ : state) {
    TextFile* in = open_text_input(input.c_str());
    TextFile* out = create_text_output(output.c_str());
    convert_text_file(in, source, out, target, true);
    close_text_file(in);
    close_text_file(out);
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(convert_file, gb_to_big5, ENC_GB, ENC_BIG5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_file, big5_to_gb, ENC_BIG5, ENC_GB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_file, hz_to_gb, ENC_HZ, ENC_GB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_file, gb_to_hz, ENC_GB, ENC_HZ)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert_file, big5_to_hz, ENC_BIG5, ENC_HZ)->Unit(benchmark::kMillisecond);

}  // namespace
