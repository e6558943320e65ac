// Bytes per second of the converter for each conversion, and of the
// detector, called on spans of delivered bytes in memory, as the text
// streams hand them over (128 KiB at a time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/bench_text.h"
#include "engine/code_tables.h"
#include "engine/convert.h"
#include "engine/detect.h"

namespace {

constexpr size_t TEXT_SIZE = 8 << 20;
constexpr size_t SPAN_SIZE = 128 << 10;

void convert(benchmark::State& state, EncodingType source, EncodingType target) {
  const std::string text = bench_text(source, TEXT_SIZE);
  std::vector<char> room(SPAN_SIZE);
  for (auto _ : state) {
    ConverterState converter = converter_start(source, target);
    size_t produced = 0;
    for (size_t at = 0; at < text.size();) {
      size_t span = std::min(SPAN_SIZE, text.size() - at);
      CoderProgress progress =
          convert_bytes(converter, text.data() + at, span, room.data(), room.size(), at + span == text.size());
      at += progress.read;
      produced += progress.written;
      benchmark::DoNotOptimize(room.data());
    }
    benchmark::DoNotOptimize(produced);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void detect(benchmark::State& state) {
  // ASCII text is the costly case: it is read to its end.
  std::string lines(TEXT_SIZE, 'a');
  // Line feeds land at 70, 141, 212 and so on, giving lines of 70 letters.
  for (size_t i = 70; i < lines.size(); i += 71) lines[i] = '\n';
  for (auto _ : state) {
    DetectorState detector;
    for (size_t at = 0; !detector_done(detector);) {
      // Once the text is used up span is 0, and that empty call carries the end flag. The loop
      // ends only through detector_done, so the detector must learn that nothing follows.
      size_t span = std::min(SPAN_SIZE, lines.size() - at);
      at += detect_bytes(detector, lines.data() + at, span, span == 0);
    }
    benchmark::DoNotOptimize(detected_encoding(detector));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}

BENCHMARK_CAPTURE(convert, gb_to_big5, ENC_GB, ENC_BIG5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, big5_to_gb, ENC_BIG5, ENC_GB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, hz_to_gb, ENC_HZ, ENC_GB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, hz_to_big5, ENC_HZ, ENC_BIG5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, gb_to_hz, ENC_GB, ENC_HZ)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, big5_to_hz, ENC_BIG5, ENC_HZ)->Unit(benchmark::kMillisecond);
BENCHMARK(detect)->Unit(benchmark::kMillisecond);

}  // namespace
