// Text-mode streams over raw files. An input reads a buffer at a time;
// when the bytes read hold a CR, each CR LF is made LF in place (else they
// are lent as they are), and they end before the first 0x1A. An output
// gathers the caller's bytes and makes each LF CR LF into one of two write
// buffers as it writes them out (or takes the caller's CR LF as they are,
// straight into the write buffer), in whole units of OUTPUT_WRITE_UNIT but
// for the last write. While one write buffer goes to the file (on a thread
// of the platform's, where it has one), the caller fills the other. The
// translation is util/line_ends.h, a block at a time.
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
constexpr size_t OUTPUT_WRITE_UNIT = 128 * 1024;

// The blocks of a closed stream, kept for the next stream on the thread:
// one input's, and one output's three. A run over many small files then
// neither allocates them nor has the heap shrink and grow for each file.
struct SpareBuffers {
  char* input_block = nullptr;
  char* output_blocks[3] = {nullptr, nullptr, nullptr};  // raw, then the write buffers

  void release() {
    delete[] input_block;
    input_block = nullptr;
    for (char*& block : output_blocks) {
      delete[] block;
      block = nullptr;
    }
  }
  ~SpareBuffers() { release(); }
};
thread_local SpareBuffers spare_buffers;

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
  bool standard_output = false;  // of create_standard_text_output
  bool buffers_set = false;  // allocated (or given up on) at the first use

  // Reading: a fill's bytes as read go to raw + CR_LF_IN_PLACE_GAP + 1,
  // the byte before them taking a CR held back from the fill before; they
  // are lent from there, or, when a CR LF had to be made LF, from where the
  // translation put them, CR_LF_IN_PLACE_GAP bytes earlier. The bytes lent
  // are [position, position + count) of `delivered`. Writing: the caller's
  // bytes at [0, count) of `raw`, each LF made CR LF into the current write
  // buffer on the way out; with crlf_from_caller the caller puts its bytes
  // straight after the held ones in the write buffer.
  char* raw = nullptr;  // input: gap + 1 + capacity bytes; output: capacity
  char* raw_block = nullptr;
  char* write_buffer[2] = {nullptr, nullptr};  // output: 2 * capacity + a unit each
  char* write_block[2] = {nullptr, nullptr};
  const char* delivered = nullptr;
  size_t capacity = 0;
  bool buffers_allocated = false;
  size_t position = 0;
  size_t count = 0;
  int current = 0;    // output: the write buffer being filled
  size_t held = 0;    // output: final bytes at the start of the current write buffer, not yet written
  bool crlf_from_caller = false;

  bool at_end = false;      // a fill found no more input
  bool met_ctrl_z = false;  // a 0x1A ended the input; cleared by rewinding
  bool held_cr = false;     // a fill ended in CR, resolved by the next fill
  bool failed = false;      // a read or a write-out failed
  int error = 0;            // then platform_error() of that failure

  // An input's file as its open found it: its identity, and the size at
  // which a short read is its end (0: only an empty read is).
  FileIdentity identity;
  uint64_t trusted_size = 0;
  uint64_t read_so_far = 0;  // since the open or the last rewind
  bool end_seen = false;     // a short read reached trusted_size

  // Standard input, which is never sought: the bytes read are kept up to
  // keep_limit while `keeping`, and given again after a rewind (from
  // replay_at) before the file is read on.
  size_t keep_limit = 0;
  bool keeping = false;
  bool keep_full = false;
  char* kept = nullptr;
  size_t kept_size = 0;
  size_t replay_at = 0;

  char small_area[CR_LF_IN_PLACE_GAP + 1 + SMALL_AREA_SIZE];
  char small_write_buffer[2 * SMALL_AREA_SIZE];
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
  // a cache line; an output expands into two write buffers in turn (pages
  // of them that are never reached cost nothing). The thread's spare
  // blocks are taken first: a run over many small files then reuses the
  // same pages rather than faulting them in anew for each file.
  size_t fill_at = text->writing ? 0 : CR_LF_IN_PLACE_GAP + 1;
  SpareBuffers& spare = spare_buffers;
  bool allocated = true;
  if (!text->writing && spare.input_block) {
    text->raw_block = spare.input_block;
    spare.input_block = nullptr;
  } else if (text->writing && spare.output_blocks[0]) {
    text->raw_block = spare.output_blocks[0];
    text->write_block[0] = spare.output_blocks[1];
    text->write_block[1] = spare.output_blocks[2];
    for (char*& block : spare.output_blocks) block = nullptr;
  } else {
    text->raw_block = new (std::nothrow) char[fill_at + wanted + BUFFER_ALIGNMENT];
    allocated = text->raw_block != nullptr;
    if (text->writing) {
      for (char*& block : text->write_block) {
        block = new (std::nothrow) char[2 * wanted + OUTPUT_WRITE_UNIT + BUFFER_ALIGNMENT];
        allocated = allocated && block;
      }
    }
  }
  if (allocated) {
    text->raw = aligned_within(text->raw_block, fill_at);
    if (text->writing)
      for (int i = 0; i < 2; ++i) text->write_buffer[i] = aligned_within(text->write_block[i], 0);
    text->capacity = wanted;
    // Taken straight from the caller, a full buffer is whole write units,
    // so that a write-out leaves next to nothing behind.
    static_assert(TEXT_WRITE_BUFFER_SIZE % OUTPUT_WRITE_UNIT == 0);
    text->buffers_allocated = true;
    return;
  }
  delete[] text->raw_block;
  for (char* block : text->write_block) delete[] block;
  text->raw_block = nullptr;
  text->write_block[0] = text->write_block[1] = nullptr;
  // Without real buffers every write-out is waited for at once, so one
  // small buffer serves as both.
  text->raw = text->small_area;
  text->write_buffer[0] = text->write_buffer[1] = text->small_write_buffer;
  text->capacity = SMALL_AREA_SIZE;
}

// Reads the next raw bytes of an input into fill: the kept ones first after
// a rewind, else from the file (keeping them while asked to).
bool read_raw(TextFile* text, char* fill, size_t* got) {
  if (text->replay_at < text->kept_size) {
    size_t take = std::min(text->capacity, text->kept_size - text->replay_at);
    std::memcpy(fill, text->kept + text->replay_at, take);
    text->replay_at += take;
    *got = take;
    return true;
  }
  if (!text->keeping) {
    if (text->end_seen) {
      *got = 0;
      return true;
    }
    if (!platform_read(text->file, fill, text->capacity, got)) return false;
    // A regular file whose read comes back short once its size is reached
    // is at its end: no further read to see that. Bytes added before this
    // read are in it; a file that reads short below its size (one that
    // shrank, or a file system's short reads) is read on to an empty read.
    text->read_so_far += *got;
    if (text->trusted_size > 0 && *got < text->capacity && text->read_so_far >= text->trusted_size)
      text->end_seen = true;
    return true;
  }
  if (!text->kept) {
    text->kept = new (std::nothrow) char[text->keep_limit];
    if (!text->kept) return false;
  }
  size_t room = text->keep_limit - text->kept_size;
  if (room == 0) {
    text->keep_full = true;
    *got = 0;
    return true;
  }
  if (!platform_read(text->file, fill, std::min(text->capacity, room), got)) return false;
  std::memcpy(text->kept + text->kept_size, fill, *got);
  text->kept_size += *got;
  return true;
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
    bool read = read_raw(text, fill, &got);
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

// Makes the caller's bytes in `raw` final: each LF CR LF, after the held
// bytes of the current write buffer.
void expand_gathered(TextFile* text) {
  if (text->count == 0) return;
  char* buffer = text->write_buffer[text->current];
  const char* end = expand_line_ends(text->raw, text->raw + text->count, buffer + text->held);
  text->held = static_cast<size_t>(end - buffer);
  text->count = 0;
}

// The room after the held bytes for a caller that writes its own CR LF:
// up to a full buffer and the most room a call may ask beyond it. A caller
// fills it up to less than it asks for, so each write-out sends the full
// buffer's units and only those few bytes wait for the next one.
size_t room_for_caller(const TextFile* text) {
  size_t limit = text->capacity + SMALL_AREA_SIZE;
  return text->held < limit ? limit - text->held : 0;
}

// Waits for the write-out under way, if any; notes its failure.
bool wait_for_write_out(TextFile* text) {
  if (platform_write_wait(text->file)) return true;
  note_failure(text);
  return false;
}

// Sends the buffered bytes of an output to the file, each LF made CR LF:
// whole write units of them, or all with `last` (and always without real
// buffers). The other write buffer takes the rest once its own write-out is
// done, and is filled next. After a failure nothing more is written, so
// that the file is short rather than holed.
bool write_out(TextFile* text, bool last) {
  if (text->failed) {
    text->count = 0;
    text->held = 0;
    return false;
  }
  expand_gathered(text);
  char* buffer = text->write_buffer[text->current];
  size_t held = text->held;
  size_t put = last || !text->buffers_allocated ? held : held - held % OUTPUT_WRITE_UNIT;
  if (put == 0) return true;
  int next = 1 - text->current;
  if (!wait_for_write_out(text)) {
    text->held = 0;
    return false;
  }
  // The last write-out has nothing left to overlap: written at once, it
  // spares a small file the handover to another thread.
  bool written = last || !text->buffers_allocated ? platform_write_all(text->file, buffer, put)
                                                  : platform_write_start(text->file, buffer, put);
  if (!written) {
    note_failure(text);
    text->held = 0;
    return false;
  }
  text->held = held - put;
  std::memcpy(text->write_buffer[next], buffer + put, text->held);
  text->current = next;
  return true;
}

}  // namespace

TextFile* open_text_input(const char* path) {
  PlatformFile file;
  InputFacts facts;
  if (!platform_open_read(path, &file, &facts)) return nullptr;
  TextFile* text = new_text_file(file, false);
  if (text) {
    text->identity = facts.identity;
    text->trusted_size = facts.trusted_size;
  }
  return text;
}

TextFile* create_text_output(const char* path) {
  PlatformFile file;
  return platform_create_write(path, &file) ? new_text_file(file, true) : nullptr;
}

TextFile* open_standard_text_input(size_t keep_limit) {
  PlatformFile file;
  if (!platform_standard_input(&file)) return nullptr;
  TextFile* text = new_text_file(file, false);
  if (text) {
    text->keep_limit = keep_limit;
    text->keeping = keep_limit > 0;
  }
  return text;
}

bool text_input_keep_full(const TextFile* file) { return file && file->keep_full; }

TextFile* create_standard_text_output() {
  PlatformFile file;
  if (!platform_standard_output(&file)) return nullptr;
  TextFile* text = new_text_file(file, true);
  if (text) text->standard_output = true;
  return text;
}

TextFile* create_text_replacement(const char* path) {
  PlatformFile file;
  return platform_create_through_temporary(path, &file) ? new_text_file(file, true) : nullptr;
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
  if (file->crlf_from_caller) {
    if (room_for_caller(file) < at_least) write_out(file, false);
    return {file->write_buffer[file->current] + file->held, room_for_caller(file)};
  }
  if (file->capacity - file->count < at_least) write_out(file, false);
  return {file->raw + file->count, file->capacity - file->count};
}

void put_text_output(TextFile* file, size_t count) {
  if (file->crlf_from_caller) file->held += std::min(count, room_for_caller(file));
  else file->count += std::min(count, file->capacity - file->count);
  // Without real buffers every call goes through to the file at once.
  if (!file->buffers_allocated) write_out(file, true);
}

void set_text_output_crlf_from_caller(TextFile* file, bool crlf_from_caller) {
  if (!file || !file->writing || file->crlf_from_caller == crlf_from_caller) return;
  set_up_buffers(file);
  // What the caller put so far in the stream's own form is made final
  // first, in its place before the bytes to come; and an expansion must
  // find no more held than a write-out leaves.
  expand_gathered(file);
  if (!crlf_from_caller && file->held >= OUTPUT_WRITE_UNIT) write_out(file, false);
  file->crlf_from_caller = crlf_from_caller;
}

bool rewind_text_input(TextFile* file) {
  if (!file || file->writing) return false;
  file->position = 0;
  file->count = 0;
  file->at_end = false;
  file->met_ctrl_z = false;
  file->held_cr = false;
  file->read_so_far = 0;
  file->end_seen = false;
  if (file->keep_limit == 0) return platform_rewind(file->file);
  // Kept bytes are given once more; what was read past them is gone.
  if (!file->keeping) return false;
  file->keeping = false;
  file->keep_full = false;
  file->replay_at = 0;
  return true;
}

namespace {

// A closed stream's blocks go to the thread's spares where that place is
// free, else back to the heap.
void keep_or_free_buffers(TextFile* file) {
  SpareBuffers& spare = spare_buffers;
  if (!file->writing && !spare.input_block) {
    spare.input_block = file->raw_block;
  } else if (file->writing && !spare.output_blocks[0]) {
    spare.output_blocks[0] = file->raw_block;
    spare.output_blocks[1] = file->write_block[0];
    spare.output_blocks[2] = file->write_block[1];
  } else {
    delete[] file->raw_block;
    for (char* block : file->write_block) delete[] block;
  }
}

// Ends the stream; an output is put in place only with keep and when every
// write-out succeeded, or with pending left for platform_finish_pending.
bool finish_text_file(TextFile* file, bool keep, PendingOutput* pending = nullptr, FileStamp* written = nullptr) {
  bool ok = true;
  if (file->writing && keep) ok = write_out(file, true) && wait_for_write_out(file) && !file->failed;
  if (written) *written = FileStamp{};
  if (file->writing) {
    if (pending && ok) ok = platform_close_pending(file->file, pending, written);
    else if (!platform_finish_write(file->file, keep && ok, written)) ok = false;
  } else if (!platform_close(file->file)) {
    ok = false;
  }
  delete[] file->kept;
  if (file->buffers_allocated) keep_or_free_buffers(file);
  delete file;
  return ok;
}

}  // namespace

bool close_text_file(TextFile* file, FileStamp* written) {
  return file && finish_text_file(file, true, nullptr, written);
}

bool close_text_output_pending(TextFile* file, PendingOutput* pending, FileStamp* written) {
  return file && finish_text_file(file, true, pending, written);
}

void release_spare_text_buffers() { spare_buffers.release(); }

void discard_text_output(TextFile* file) {
  if (file) finish_text_file(file, false);
}

bool text_file_failed(const TextFile* file) { return file && file->failed; }

int text_file_error(const TextFile* file) { return file ? file->error : 0; }

FileIdentity text_file_identity(const TextFile* file) {
  if (!file) return {};
  return file->identity.known ? file->identity : platform_file_identity(file->file);
}

bool text_file_is_standard_output(const TextFile* file) {
  return file && (file->standard_output || platform_is_standard_output(file->file));
}

bool text_file_broken_pipe(const TextFile* file) {
  return file && file->failed && platform_error_is_broken_pipe(file->error);
}
