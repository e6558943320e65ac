/*
 * Implements the text-file calls over memory, with one struct serving both directions: an input
 * borrows the caller's string and moves position through it, while an output owns a vector sized
 * once and moves written. The calls that take a path return null, so a benchmark gets its files
 * from bench_input and bench_output.
 */
#include "bench/bench_memory_file.h"

#include <cstring>
#include <vector>

struct TextFile {
  const std::string* input = nullptr;
  size_t position = 0;
  std::vector<char> output;
  size_t written = 0;
};

TextFile* bench_input(const std::string& delivered_bytes) {
  auto* file = new TextFile;
  // Only the address is kept, so the string must outlive the file.
  file->input = &delivered_bytes;
  return file;
}

TextFile* bench_output(size_t capacity) {
  auto* file = new TextFile;
  file->output.resize(capacity);
  return file;
}

size_t bench_written(const TextFile* output) { return output->written; }

void bench_free(TextFile* file) { delete file; }

TextFile* open_text_input(const char*) { return nullptr; }
TextFile* create_text_output(const char*) { return nullptr; }

char* read_text_line(char* buffer, int size, TextFile* file) {
  const std::string& in = *file->input;
  if (size <= 0 || file->position >= in.size()) return nullptr;
  // One byte of size is kept for the terminating NUL: with size 5 and "abcdefg\n" left, this call
  // gives "abcd" and the next "efg\n".
  size_t room = std::min(static_cast<size_t>(size - 1), in.size() - file->position);
  const char* start = in.data() + file->position;
  const void* lf = std::memchr(start, '\n', room);
  size_t n = lf ? static_cast<const char*>(lf) - start + 1 : room;
  std::memcpy(buffer, start, n);
  buffer[n] = '\0';
  file->position += n;
  return buffer;
}

int write_text_bytes(const char* bytes, int count, TextFile* file) {
  if (file->written + count > file->output.size()) file->written = 0;  // wrap: only speed matters
  std::memcpy(file->output.data() + file->written, bytes, count);
  file->written += count;
  return count;
}

int rewind_text_file(TextFile* file) {
  file->position = 0;
  return 0;
}

int close_text_file(TextFile* file) {
  delete file;
  return 0;
}

bool text_file_failed(const TextFile*) { return false; }
FileIdentity text_file_identity(const TextFile*) { return {}; }
