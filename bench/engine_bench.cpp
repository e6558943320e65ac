// Bytes per second of convert_stream for each conversion, and of
// detect_encoding, over in-memory streams.
#include <benchmark/benchmark.h>

#include "bench/bench_text.h"
#include "engine/code_tables.h"
#include "engine/convert.h"
#include "engine/detect.h"
#include "bench/bench_memory_file.h"

namespace {

constexpr size_t TEXT_SIZE = 8 << 20;

void convert(benchmark::State& state, EncodingType source, EncodingType target, CodeMapper mapper) {
  const std::string text = bench_text(source, TEXT_SIZE);
  for (auto _ : state) {
    TextFile* in = bench_input(text);
    TextFile* out = bench_output(1 << 20);
    convert_stream(in, source, out, target, mapper);
    benchmark::DoNotOptimize(bench_written(out));
    bench_free(in);
    bench_free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void detect(benchmark::State& state) {
  // ASCII text is the costly case: it is read to its end.
  const std::string text(TEXT_SIZE, 'a');
  std::string lines = text;
  for (size_t i = 70; i < lines.size(); i += 71) lines[i] = '\n';
  for (auto _ : state) {
    TextFile* in = bench_input(lines);
    benchmark::DoNotOptimize(detect_encoding(in));
    bench_free(in);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}

BENCHMARK_CAPTURE(convert, gb_to_big5, ENC_GB, ENC_BIG5, gb_to_big5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, big5_to_gb, ENC_BIG5, ENC_GB, big5_to_gb)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, hz_to_gb, ENC_HZ, ENC_GB, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, hz_to_big5, ENC_HZ, ENC_BIG5, gb_to_big5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, gb_to_hz, ENC_GB, ENC_HZ, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, big5_to_hz, ENC_BIG5, ENC_HZ, big5_to_gb)->Unit(benchmark::kMillisecond);
BENCHMARK(detect)->Unit(benchmark::kMillisecond);

}  // namespace
