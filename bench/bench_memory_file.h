// A fast in-memory TextFile for the engine benchmarks: lines are found with
// memchr and copied out, writes are appended to one reused buffer, so that
// the measurement is the engine's and not the stream's.
#pragma once

#include <string>

#include "io/text_file.h"

TextFile* bench_input(const std::string& delivered_bytes);
TextFile* bench_output(size_t capacity);
size_t bench_written(const TextFile* output);
void bench_free(TextFile* file);
