// Bytes per second of the text file streams through the calls the program
// makes: reading whole spans and putting lines into the output's room, over
// files in /dev/shm (or $TMPDIR) so that the disk stays out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/bench_path.h"
#include "io/text_file.h"
#include "tests/text_stream_helpers.h"

namespace {

constexpr size_t FILE_SIZE = 32 << 20;

std::string line_text() {
  std::string text;
  while (text.size() < FILE_SIZE) text += std::string(70, '\xB0') + "\r\n";
  return text;
}

void read_spans(benchmark::State& state) {
  std::string path = bench_path("read");
  std::string text = line_text();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  for (auto _ : state) {
    TextFile* in = open_text_input(path.c_str());
    size_t lines = 0;
    for (TextBytes bytes = text_input_bytes(in); bytes.size > 0; bytes = text_input_bytes(in)) {
      lines += static_cast<size_t>(std::count(bytes.bytes, bytes.bytes + bytes.size, '\n'));
      take_text_input(in, bytes.size);
    }
    benchmark::DoNotOptimize(lines);
    close_text_file(in);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void write_lines(benchmark::State& state) {
  std::string path = bench_path("write");
  std::string line = std::string(70, '\xB0') + "\n";
  size_t count = FILE_SIZE / line.size();
  for (auto _ : state) {
    TextFile* out = create_text_output(path.c_str());
    for (size_t i = 0; i < count; ++i) put_text(out, line);
    close_text_file(out);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * line.size()));
}

BENCHMARK(read_spans)->Unit(benchmark::kMillisecond);
BENCHMARK(write_lines)->Unit(benchmark::kMillisecond);

}  // namespace
