/*
 * Serves the text file functions from memory: reads hand out lines from a string and move a
 * position along it, and each write is stored as a string of its own. Files come from new, and the
 * caller must release each one exactly once, by memory_free or close_text_file. Opening by path
 * always gives null.
 */
#include "tests/memory_text_file.h"

#include <cstring>

struct TextFile {
  bool is_input = true;
  std::string bytes;  // input: what is delivered; unused for outputs
  size_t position = 0;
  int lines_read = 0;
  std::vector<std::string> writes;
};

TextFile* memory_input(const std::string& delivered_bytes) {
  auto* file = new TextFile;
  file->bytes = delivered_bytes;
  return file;
}

TextFile* memory_output() {
  auto* file = new TextFile;
  file->is_input = false;
  return file;
}

// The reference is into the file itself, so it must not be used after the file is freed.
const std::vector<std::string>& memory_writes(const TextFile* output) { return output->writes; }

std::string memory_written(const TextFile* output) {
  std::string all;
  for (const auto& w : output->writes) all += w;
  return all;
}

int memory_lines_read(const TextFile* input) { return input->lines_read; }

void memory_free(TextFile* file) { delete file; }

TextFile* open_text_input(const char*) { return nullptr; }
TextFile* create_text_output(const char*) { return nullptr; }

char* read_text_line(char* buffer, int size, TextFile* file) {
  if (size <= 0 || file->position >= file->bytes.size()) return nullptr;
  size_t n = 0;
  // Keeps one byte for the final NUL: with size 4, "abcd\n" comes as "abc" and then "d\n".
  while (n + 1 < static_cast<size_t>(size) && file->position < file->bytes.size()) {
    char c = file->bytes[file->position++];
    buffer[n++] = c;
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  ++file->lines_read;
  return buffer;
}

int write_text_bytes(const char* bytes, int count, TextFile* file) {
  file->writes.emplace_back(bytes, bytes + count);
  return count;
}

int rewind_text_file(TextFile* file) {
  // lines_read is kept, so the count runs on over a second pass.
  file->position = 0;
  return 0;
}

int close_text_file(TextFile* file) {
  delete file;
  return 0;
}

bool text_file_failed(const TextFile*) { return false; }
FileIdentity text_file_identity(const TextFile*) { return {}; }
