// Text-mode streams over raw files. An input reads a buffer at a time;
// when the bytes read hold a CR, each CR LF is made LF in place (else they
// are lent as they are), and they end before the first 0x1A. An output
// gathers the caller's bytes and makes each LF CR LF into a buffer of twice
// the size as it writes them out, in whole units of OUTPUT_WRITE_UNIT but
// for the last write. The translation is util/line_ends.h, a block at a
// time.
#include "io/text_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "util/line_ends.h"

namespace {

constexpr char CR = LINE_END_CR;
constexpr char CTRL_Z = 0x1A;  // ends an input

// Room inside the record itself, used when the buffers cannot be allocated:
// the file then goes to the operating system in small steps with the same
// bytes. It is the room an output promises.
constexpr size_t SMALL_AREA_SIZE = TEXT_OUTPUT_ROOM_LIMIT;

// The buffers the file's bytes are read into and written from start on a
// cache line: the kernel's copies to and from them run markedly slower
// when they do not.
constexpr size_t BUFFER_ALIGNMENT = 64;

// An output goes to the file in whole multiples of this many bytes, the
// rest held back for the next write, so that every write starts and ends on
// such a boundary of the file: Linux's page cache then takes each write in
// large pieces (folios), at a markedly lower cost than for writes that
// straddle them.
constexpr size_t OUTPUT_WRITE_UNIT = 64 * 1024;

// A place in `block` (of size + BUFFER_ALIGNMENT bytes) for size bytes,
// whose byte at `aligned_at` starts a cache line.
char* aligned_within(char* block, size_t aligned_at) {
  auto address = reinterpret_cast<uintptr_t>(block) + aligned_at;
  size_t shift = (BUFFER_ALIGNMENT - address % BUFFER_ALIGNMENT) % BUFFER_ALIGNMENT;
  return block + shift;
}

}  // namespace

struct TextFile {
  PlatformFile file = 0;
  bool writing = false;
  bool buffers_set = false;  // allocated (or given up on) at the first use

  // Reading: a fill's bytes as read go to raw + CR_LF_IN_PLACE_GAP + 1,
  // the byte before them taking a CR held back from the fill before; they
  // are lent from there, or, when a CR LF had to be made LF, from where the
  // translation put them, CR_LF_IN_PLACE_GAP bytes earlier. The bytes lent
  // are [position, position + count) of `delivered`. Writing: the caller's
  // bytes at [0, count) of `raw`, each LF made CR LF into `second` on the
  // way out.
  char* raw = nullptr;         // input: gap + 1 + capacity bytes; output: capacity
  char* second = nullptr;      // output: expanded (2 * capacity + a unit)
  char* raw_block = nullptr;   // the allocations that hold them
  char* second_block = nullptr;
  const char* delivered = nullptr;
  size_t capacity = 0;
  bool buffers_allocated = false;
  size_t position = 0;
  size_t count = 0;
  size_t held = 0;  // output: expanded bytes at the start of `second`, not yet written

  bool at_end = false;      // a fill found no more input
  bool met_ctrl_z = false;  // a 0x1A ended the input; cleared by rewinding
  bool held_cr = false;     // a fill ended in CR, resolved by the next fill
  bool failed = false;      // a read or a write-out failed
  int error = 0;            // then platform_error() of that failure

  char small_area[CR_LF_IN_PLACE_GAP + 1 + SMALL_AREA_SIZE];
  char small_second[2 * SMALL_AREA_SIZE];
};

namespace {

TextFile* new_text_file(PlatformFile file, bool writing) {
  TextFile* text = new (std::nothrow) TextFile;
  if (!text) {
    platform_close(file);
    return nullptr;
  }
  text->file = file;
  text->writing = writing;
  return text;
}

// The first failure of a read or write-out, with its reason.
void note_failure(TextFile* text) {
  if (!text->failed) text->error = platform_error();
  text->failed = true;
}

void set_up_buffers(TextFile* text) {
  if (text->buffers_set) return;
  text->buffers_set = true;
  size_t wanted = text->writing ? TEXT_WRITE_BUFFER_SIZE : TEXT_READ_BUFFER_SIZE;
  // An input's fill is read after the gap and the held CR's byte, and starts
  // a cache line; an output expands into a second buffer. Together the
  // blocks of one input and one output stay below the size at which glibc
  // hands freed heap memory back at once: a run over many small files then
  // reuses the same pages rather than faulting them in anew for each file.
  size_t fill_at = text->writing ? 0 : CR_LF_IN_PLACE_GAP + 1;
  text->raw_block = new (std::nothrow) char[fill_at + wanted + BUFFER_ALIGNMENT];
  if (text->writing)
    text->second_block = new (std::nothrow) char[2 * wanted + OUTPUT_WRITE_UNIT + BUFFER_ALIGNMENT];
  if (text->raw_block && (!text->writing || text->second_block)) {
    text->raw = aligned_within(text->raw_block, fill_at);
    if (text->writing) text->second = aligned_within(text->second_block, 0);
    text->capacity = wanted;
    text->buffers_allocated = true;
    return;
  }
  delete[] text->raw_block;
  delete[] text->second_block;
  text->raw = text->small_area;
  text->second = text->small_second;
  text->capacity = SMALL_AREA_SIZE;
}

// Refills an input's buffer. False at the end of the input (the end of the
// file, a 0x1A, or a failed read).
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
    char* fill = text->raw + CR_LF_IN_PLACE_GAP + 1;
    size_t got = 0;
    bool read = platform_read(text->file, fill, text->capacity, &got);
    // A CR held back from the last fill is put in front of the new bytes, so
    // that a CR LF pair across two fills is seen whole.
    char* first = fill;
    if (text->held_cr) *--first = CR;
    text->held_cr = false;
    text->delivered = first;
    if (!read || got == 0) {
      if (!read) note_failure(text);
      text->at_end = true;
      // The held CR had no LF after it: it is delivered as it is.
      text->count = static_cast<size_t>(fill - first);
      return text->count > 0;
    }
    size_t size = got;
    if (const void* ctrl_z = std::memchr(fill, CTRL_Z, size)) {
      size = static_cast<size_t>(static_cast<const char*>(ctrl_z) - fill);
      text->met_ctrl_z = true;
    } else if (fill[size - 1] == CR) {
      --size;
      text->held_cr = true;
    }
    size += static_cast<size_t>(fill - first);
    if (std::memchr(first, CR, size)) {
      text->delivered = first - CR_LF_IN_PLACE_GAP;
      size = copy_without_cr_before_lf(first, size, first - CR_LF_IN_PLACE_GAP);
    }
    text->count = size;
  }
  return true;
}

// Sends the buffered bytes of an output to the file, each LF made CR LF:
// whole write units of them, or all with `last` (and always without real
// buffers). After a failure nothing more is written, so that the file is
// short rather than holed.
bool write_out(TextFile* text, bool last) {
  size_t size = text->count;
  text->count = 0;
  if (text->failed) return false;
  if (size == 0 && text->held == 0) return true;
  const char* end = expand_line_ends(text->raw, text->raw + size, text->second + text->held);
  size_t expanded = static_cast<size_t>(end - text->second);
  size_t put = last || !text->buffers_allocated ? expanded : expanded - expanded % OUTPUT_WRITE_UNIT;
  if (put > 0 && !platform_write_all(text->file, text->second, put)) {
    note_failure(text);
    return false;
  }
  text->held = expanded - put;
  std::memmove(text->second, text->second + put, text->held);
  return true;
}

}  // namespace

TextFile* open_text_input(const char* path) {
  PlatformFile file;
  return platform_open_read(path, &file) ? new_text_file(file, false) : nullptr;
}

TextFile* create_text_output(const char* path) {
  PlatformFile file;
  return platform_create_write(path, &file) ? new_text_file(file, true) : nullptr;
}

TextBytes text_input_bytes(TextFile* file) {
  if (!file || file->writing) return {nullptr, 0};
  if (file->count == 0 && !fill_buffer(file)) return {nullptr, 0};
  return {file->delivered + file->position, file->count};
}

void take_text_input(TextFile* file, size_t count) {
  count = std::min(count, file->count);
  file->position += count;
  file->count -= count;
}

TextRoom text_output_room(TextFile* file, size_t at_least) {
  if (!file || !file->writing) return {nullptr, 0};
  set_up_buffers(file);
  at_least = std::min(at_least, SMALL_AREA_SIZE);
  if (file->capacity - file->count < at_least) write_out(file, false);
  return {file->raw + file->count, file->capacity - file->count};
}

void put_text_output(TextFile* file, size_t count) {
  file->count += std::min(count, file->capacity - file->count);
  // Without real buffers every call goes through to the file at once.
  if (!file->buffers_allocated) write_out(file, true);
}

bool rewind_text_input(TextFile* file) {
  if (!file || file->writing) return false;
  file->position = 0;
  file->count = 0;
  file->at_end = false;
  file->met_ctrl_z = false;
  file->held_cr = false;
  return platform_rewind(file->file);
}

namespace {

// Ends the stream; an output is put in place only with keep and when every
// write-out succeeded.
bool finish_text_file(TextFile* file, bool keep) {
  bool ok = true;
  if (file->writing && keep) ok = write_out(file, true) && !file->failed;
  if (file->writing) {
    if (!platform_finish_write(file->file, keep && ok)) ok = false;
  } else if (!platform_close(file->file)) {
    ok = false;
  }
  if (file->buffers_allocated) {
    delete[] file->raw_block;
    delete[] file->second_block;
  }
  delete file;
  return ok;
}

}  // namespace

bool close_text_file(TextFile* file) { return file && finish_text_file(file, true); }

void discard_text_output(TextFile* file) {
  if (file) finish_text_file(file, false);
}

bool text_file_failed(const TextFile* file) { return file && file->failed; }

int text_file_error(const TextFile* file) { return file ? file->error : 0; }

FileIdentity text_file_identity(const TextFile* file) {
  return file ? platform_file_identity(file->file) : FileIdentity{};
}

bool text_file_is_standard_output(const TextFile* file) {
  return file && platform_is_standard_output(file->file);
}
