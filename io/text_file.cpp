// Text-mode streams over raw files. Reading turns CR LF into LF and stops at
// the first 0x1A; writing turns every LF into CR LF. Both work on whole runs
// of bytes found with memchr, never byte by byte.
#include "io/text_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char CTRL_Z = 0x1A;

// Where the CR LF expansion of an output is put together before it goes to
// the file.
constexpr size_t STAGING_SIZE = 64 * 1024;

// Room inside the record itself, used when a buffer cannot be allocated: the
// file then goes to the operating system in small steps with the same bytes.
constexpr size_t SMALL_AREA_SIZE = 64;

}  // namespace

struct TextFile {
  PlatformFile file = NO_PLATFORM_FILE;
  bool writing = false;
  bool buffers_set = false;  // allocated (or given up on) at the first use

  // Reading: translated bytes at [position, position + count); writing: the
  // caller's bytes at [0, count), untranslated.
  char* buffer = nullptr;
  size_t capacity = 0;
  bool buffer_allocated = false;
  size_t position = 0;
  size_t count = 0;

  char* staging = nullptr;  // writing only
  size_t staging_capacity = 0;
  bool staging_allocated = false;

  bool at_end = false;       // a fill found no more input
  bool met_ctrl_z = false;   // a 0x1A ended the input; cleared by rewinding
  bool held_cr = false;      // a fill ended in CR, resolved by the next fill
  bool failed = false;       // a read or a write-out failed

  char small_area[SMALL_AREA_SIZE];
};

namespace {

TextFile* new_text_file(PlatformFile file, bool writing) {
  if (file == NO_PLATFORM_FILE) return nullptr;
  TextFile* text = new (std::nothrow) TextFile;
  if (!text) {
    platform_close(file);
    return nullptr;
  }
  text->file = file;
  text->writing = writing;
  return text;
}

void set_up_buffers(TextFile* text) {
  if (text->buffers_set) return;
  text->buffers_set = true;
  size_t wanted = text->writing ? TEXT_WRITE_BUFFER_SIZE : TEXT_READ_BUFFER_SIZE;
  text->buffer = new (std::nothrow) char[wanted];
  if (text->buffer) {
    text->capacity = wanted;
    text->buffer_allocated = true;
  } else if (!text->writing) {
    text->buffer = text->small_area;
    text->capacity = SMALL_AREA_SIZE;
  }
  // Without a buffer an output writes each call's bytes through at once.
  if (!text->writing) return;
  text->staging = new (std::nothrow) char[STAGING_SIZE];
  if (text->staging) {
    text->staging_capacity = STAGING_SIZE;
    text->staging_allocated = true;
  } else {
    text->staging = text->small_area;
    text->staging_capacity = SMALL_AREA_SIZE;
  }
}

void free_buffers(TextFile* text) {
  if (text->buffer_allocated) delete[] text->buffer;
  if (text->staging_allocated) delete[] text->staging;
}

// Turns each CR LF of bytes[0, size) into LF in place and gives the new
// size. A CR at the very end stays a CR: the caller holds back a CR whose
// next byte is still unknown.
size_t collapse_crlf(char* bytes, size_t size) {
  char* end = bytes + size;
  char* cr = static_cast<char*>(std::memchr(bytes, CR, size));
  if (!cr) return size;
  char* to = cr;
  char* from = cr;
  while (from < end) {
    // from points at a CR.
    if (from + 1 < end && from[1] == LF) {
      *to++ = LF;
      from += 2;
    } else {
      *to++ = CR;
      from += 1;
    }
    char* next_cr = static_cast<char*>(std::memchr(from, CR, static_cast<size_t>(end - from)));
    char* run_end = next_cr ? next_cr : end;
    size_t run = static_cast<size_t>(run_end - from);
    std::memmove(to, from, run);
    to += run;
    from = run_end;
  }
  return static_cast<size_t>(to - bytes);
}

// Refills an input's buffer with translated bytes. False at the end of the
// input (the end of the file, a 0x1A, or a failed read).
bool fill_buffer(TextFile* text) {
  if (text->at_end) return false;
  set_up_buffers(text);
  text->position = 0;
  text->count = 0;
  while (text->count == 0) {
    if (text->met_ctrl_z) {
      text->at_end = true;
      return false;
    }
    // A CR held back from the last fill is put in front of the new bytes, so
    // that a CR LF pair across two fills is seen whole.
    size_t start = 0;
    if (text->held_cr) text->buffer[start++] = CR;
    long got = platform_read(text->file, text->buffer + start, text->capacity - start);
    if (got <= 0) {
      if (got < 0) text->failed = true;
      text->at_end = true;
      // The held CR had no LF after it: it is delivered as it is.
      text->count = start;
      text->held_cr = false;
      return text->count > 0;
    }
    text->held_cr = false;
    size_t size = start + static_cast<size_t>(got);
    if (void* ctrl_z = std::memchr(text->buffer + start, CTRL_Z, static_cast<size_t>(got))) {
      size = static_cast<size_t>(static_cast<char*>(ctrl_z) - text->buffer);
      text->met_ctrl_z = true;
    } else if (text->buffer[size - 1] == CR) {
      --size;
      text->held_cr = true;
    }
    text->count = collapse_crlf(text->buffer, size);
  }
  return true;
}

// Writes bytes to the file with each LF turned into CR LF, staging the
// expanded bytes so that the file gets few large writes.
bool write_expanded(TextFile* text, const char* bytes, size_t size) {
  char* staging = text->staging;
  size_t room = text->staging_capacity;
  size_t used = 0;
  const char* end = bytes + size;
  const char* from = bytes;
  while (from < end) {
    const char* lf = static_cast<const char*>(std::memchr(from, LF, static_cast<size_t>(end - from)));
    const char* run_end = lf ? lf : end;
    while (from < run_end) {
      if (used == room) {
        if (!platform_write_all(text->file, staging, used)) return false;
        used = 0;
      }
      size_t take = std::min(room - used, static_cast<size_t>(run_end - from));
      std::memcpy(staging + used, from, take);
      used += take;
      from += take;
    }
    if (lf) {
      if (room - used < 2) {
        if (!platform_write_all(text->file, staging, used)) return false;
        used = 0;
      }
      staging[used++] = CR;
      staging[used++] = LF;
      from = lf + 1;
    }
  }
  return used == 0 || platform_write_all(text->file, staging, used);
}

// Sends the buffered bytes of an output to the file. After a failure nothing
// more is written, so that the file is short rather than holed.
bool write_out(TextFile* text) {
  size_t size = text->count;
  text->count = 0;
  if (text->failed) return false;
  if (size == 0) return true;
  if (!write_expanded(text, text->buffer, size)) text->failed = true;
  return !text->failed;
}

}  // namespace

TextFile* open_text_input(const char* path) {
  return new_text_file(platform_open_read(path), false);
}

TextFile* create_text_output(const char* path) {
  return new_text_file(platform_create_write(path), true);
}

char* read_text_line(char* buffer, int size, TextFile* file) {
  if (!file || file->writing || !buffer || size <= 0) return nullptr;
  size_t room = static_cast<size_t>(size) - 1;
  size_t copied = 0;
  while (copied < room) {
    if (file->count == 0 && !fill_buffer(file)) break;
    size_t take = std::min(file->count, room - copied);
    const char* from = file->buffer + file->position;
    const void* lf = std::memchr(from, LF, take);
    if (lf) take = static_cast<size_t>(static_cast<const char*>(lf) - from) + 1;
    std::memcpy(buffer + copied, from, take);
    copied += take;
    file->position += take;
    file->count -= take;
    if (lf) break;
  }
  if (copied == 0) {
    // Nothing copied: the end of the input, unless the line had no room at
    // all (size 1) and input is still left.
    if (room > 0 || (file->count == 0 && !fill_buffer(file))) return nullptr;
  }
  buffer[copied] = '\0';
  return buffer;
}

int write_text_bytes(const char* bytes, int count, TextFile* file) {
  if (!file || !file->writing || !bytes || count <= 0 || file->failed) return 0;
  set_up_buffers(file);
  size_t total = static_cast<size_t>(count);
  if (!file->buffer) {
    if (!write_expanded(file, bytes, total)) {
      file->failed = true;
      return 0;
    }
    return count;
  }
  size_t taken = 0;
  while (taken < total) {
    if (file->count == file->capacity && !write_out(file)) return static_cast<int>(taken);
    size_t take = std::min(file->capacity - file->count, total - taken);
    std::memcpy(file->buffer + file->count, bytes + taken, take);
    file->count += take;
    taken += take;
  }
  return count;
}

int rewind_text_file(TextFile* file) {
  if (!file) return -1;
  if (file->writing) {
    write_out(file);
  } else {
    file->position = 0;
    file->count = 0;
  }
  file->at_end = false;
  file->met_ctrl_z = false;
  file->held_cr = false;
  return platform_rewind(file->file) ? 0 : -1;
}

int close_text_file(TextFile* file) {
  if (!file) return -1;
  bool ok = true;
  if (file->writing) ok = write_out(file);
  if (!platform_close(file->file)) ok = false;
  free_buffers(file);
  delete file;
  return ok ? 0 : -1;
}

bool text_file_failed(const TextFile* file) { return file && file->failed; }

bool text_file_is_path(const TextFile* file, const char* path) {
  return file && path && platform_is_same_file(file->file, path);
}

bool text_files_are_same(const TextFile* a, const TextFile* b) {
  return a && b && platform_are_same_file(a->file, b->file);
}
