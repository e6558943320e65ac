// Bytes per second of the text file streams: reading lines and writing
// bytes, over files in /dev/shm (or $TMPDIR) so that the disk stays out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_path.h"
#include "io/text_file.h"

namespace {

constexpr size_t FILE_SIZE = 32 << 20;

std::string line_text() {
  std::string text;
  while (text.size() < FILE_SIZE) text += std::string(70, '\xB0') + "\r\n";
  return text;
}

void read_lines(benchmark::State& state) {
  std::string path = bench_path("read");
  std::string text = line_text();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  char line[1024];
  for (auto _ : state) {
    TextFile* in = open_text_input(path.c_str());
    size_t lines = 0;
    while (read_text_line(line, sizeof line, in)) ++lines;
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
    for (size_t i = 0; i < count; ++i) write_text_bytes(line.data(), static_cast<int>(line.size()), out);
    close_text_file(out);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * line.size()));
}

BENCHMARK(read_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(write_lines)->Unit(benchmark::kMillisecond);

}  // namespace
