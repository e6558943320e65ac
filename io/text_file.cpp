// Text-mode streams over raw files. Reading turns CR LF into LF and stops at
// the first 0x1A; writing turns every LF into CR LF as the buffered bytes go
// to the file. Both scan and copy 16 bytes at a time (io/byte_block.h),
// never byte by byte.
#include "io/text_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "io/byte_block.h"

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char CTRL_Z = 0x1A;

// Room inside the record itself, used when a buffer cannot be allocated: the
// file then goes to the operating system in small steps with the same bytes.
constexpr size_t SMALL_AREA_SIZE = 64;

// An output's bytes are made CR LF through a staging area, at most this many
// at a time when the caller writes them out itself: LF can double them.
constexpr size_t IN_LINE_EXPANSION_SIZE = 8 * 1024;

}  // namespace

struct TextFile {
  PlatformFile file = NO_PLATFORM_FILE;
  bool writing = false;
  bool buffer_set = false;  // allocated (or given up on) at the first use

  // Reading: the file's bytes at [position, position + count), cut at a 0x1A
  // and never ending in a CR whose next byte is unknown; the CR LF pairs are
  // made LF as lines are copied out. A fill reads capacity bytes to buffer + 1,
  // the byte before them taking a CR held back from the fill before. Writing:
  // the caller's bytes at [0, count), each LF made CR LF on the way out.
  char* buffer = nullptr;
  size_t capacity = 0;
  bool buffer_allocated = false;
  size_t position = 0;
  size_t count = 0;

  bool at_end = false;      // a fill found no more input
  bool met_ctrl_z = false;  // a 0x1A ended the input; cleared by rewinding
  bool held_cr = false;     // a fill ended in CR, resolved by the next fill
  bool failed = false;      // a read or a write-out failed

  // Streams longer than one buffer get a second buffer and a helper that
  // transfers beside the caller: an input reads its next fill into the spare
  // (and finds its first 0x1A) while the caller works on this one, an output
  // writes the full buffer it put into the spare out (with CR LF, through the
  // staging area) while the caller fills the other. One transfer at a time,
  // ended before anything it uses is touched.
  char* spare = nullptr;
  size_t spare_count = 0;        // an output's bytes in the spare
  long spare_ctrl_z = -1;        // where the 0x1A of an input's spare is, or -1
  char* staging = nullptr;       // an output's, for the helper; capacity bytes
  PlatformTransfer* transfer = nullptr;
  bool transfer_tried = false;    // the helper has been asked for once
  bool transfer_running = false;  // begun and not yet ended
  unsigned fills = 0;             // since the start or the last rewind

  // Writing beside a helper: the buffer's lines up to `claimed` have been
  // asked for ahead of the stores (see prefetch_for_write).
  bool claims_lines = false;
  size_t claimed = 0;

  char small_area[SMALL_AREA_SIZE + 1];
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

void set_up_buffer(TextFile* text) {
  if (text->buffer_set) return;
  text->buffer_set = true;
  size_t wanted = text->writing ? TEXT_WRITE_BUFFER_SIZE : TEXT_READ_BUFFER_SIZE;
  text->buffer = new (std::nothrow) char[wanted + 1];
  if (text->buffer) {
    text->capacity = wanted;
    text->buffer_allocated = true;
  } else {
    text->buffer = text->small_area;
    text->capacity = SMALL_AREA_SIZE;
  }
}

// True when the stream has its spare buffer and helper, set up at the first
// call that wants them. Without a real buffer, or when either cannot be had,
// the stream transfers in line with its caller.
bool has_helper(TextFile* text) {
  if (!text->transfer_tried && text->buffer_allocated) {
    text->transfer_tried = true;
    text->transfer = platform_start_transfer();
    if (text->transfer) text->spare = new (std::nothrow) char[text->capacity + 1];
    if (text->transfer && text->writing) text->staging = new (std::nothrow) char[text->capacity];
    if (text->transfer && (!text->spare || (text->writing && !text->staging))) {
      platform_stop_transfer(text->transfer);
      text->transfer = nullptr;
    }
    text->claims_lines = text->transfer && text->writing && can_prefetch_for_write();
  }
  return text->transfer != nullptr;
}

// Waits for the transfer beside the caller, if one is running; its result,
// or 0 when none was.
long end_transfer(TextFile* text) {
  if (!text->transfer_running) return 0;
  text->transfer_running = false;
  return platform_end_transfer(text->transfer);
}

// Where the first 0x1A of `size` bytes is, or -1.
long find_ctrl_z(const char* bytes, long size) {
  if (size <= 0) return -1;
  const void* ctrl_z = std::memchr(bytes, CTRL_Z, static_cast<size_t>(size));
  return ctrl_z ? static_cast<const char*>(ctrl_z) - bytes : -1;
}

// The helper's job for an input: the next fill into the spare.
long read_ahead(void* context) {
  auto* text = static_cast<TextFile*>(context);
  long got = platform_read(text->file, text->spare + 1, text->capacity);
  text->spare_ctrl_z = find_ctrl_z(text->spare + 1, got);
  return got;
}

// The next bytes of the file, put at buffer + 1, and where their first 0x1A
// is: those that the read begun after the last fill brought into the spare
// (which becomes the buffer), or those of a read made now. From the second
// fill on the following fill is read ahead into the other buffer.
long read_next(TextFile* text, long* ctrl_z) {
  long got;
  if (text->transfer_running) {
    got = end_transfer(text);
    std::swap(text->buffer, text->spare);
    *ctrl_z = text->spare_ctrl_z;
  } else {
    got = platform_read(text->file, text->buffer + 1, text->capacity);
    *ctrl_z = find_ctrl_z(text->buffer + 1, got);
  }
  if (got > 0 && ++text->fills >= 2 && has_helper(text)) {
    platform_begin_transfer(text->transfer, read_ahead, text);
    text->transfer_running = true;
  }
  return got;
}

// Refills an input's buffer. False at the end of the input (the end of the
// file, a 0x1A, or a failed read).
bool fill_buffer(TextFile* text) {
  if (text->at_end) return false;
  set_up_buffer(text);
  text->position = 0;
  text->count = 0;
  while (text->count == 0) {
    if (text->met_ctrl_z) {
      text->at_end = true;
      return false;
    }
    long ctrl_z;
    long got = read_next(text, &ctrl_z);
    // A CR held back from the last fill is put in front of the new bytes, so
    // that a CR LF pair across two fills is seen whole.
    size_t start = 1;
    if (text->held_cr) text->buffer[--start] = CR;
    text->held_cr = false;
    text->position = start;
    if (got <= 0) {
      if (got < 0) text->failed = true;
      text->at_end = true;
      // The held CR had no LF after it: it is delivered as it is.
      text->count = 1 - start;
      return text->count > 0;
    }
    char* bytes = text->buffer + 1;
    size_t size = static_cast<size_t>(got);
    if (ctrl_z >= 0) {
      size = static_cast<size_t>(ctrl_z);
      text->met_ctrl_z = true;
    } else if (bytes[size - 1] == CR) {
      --size;
      text->held_cr = true;
    }
    text->count = (1 - start) + size;
  }
  return true;
}

// Copies fewer than 16 bytes: two copies that may overlap, of the widest
// size that fits, in place of a call and a loop.
void copy_short(char* to, const char* from, size_t count) {
  auto copy_two = [&](auto word) {
    std::memcpy(&word, from, sizeof word);
    auto last = word;
    std::memcpy(&last, from + count - sizeof word, sizeof word);
    std::memcpy(to, &word, sizeof word);
    std::memcpy(to + count - sizeof word, &last, sizeof word);
  };
  if (count >= 8)
    copy_two(uint64_t{});
  else if (count >= 4)
    copy_two(uint32_t{});
  else if (count >= 2)
    copy_two(uint16_t{});
  else if (count == 1)
    *to = *from;
}

// Copies [from, end) to `to` with each LF made CR LF; gives the end of the
// copy. `to` must have room for twice the bytes.
char* expand_line_ends(const char* from, const char* end, char* to) {
  // A block is stored whole and its LF, if any, is put right behind it:
  // the stores stay within twice the bytes, as the room is.
  while (end - from >= BYTE_BLOCK_SIZE) {
    ByteBlock block = load_byte_block(from);
    store_byte_block(to, block);
    unsigned lfs = bytes_equal(block, LF);
    if (lfs == 0) {
      from += BYTE_BLOCK_SIZE;
      to += BYTE_BLOCK_SIZE;
      continue;
    }
    int run = first_set_bit(lfs);
    to[run] = CR;
    to[run + 1] = LF;
    to += run + 2;
    from += run + 1;
  }
  // The last few bytes one at a time, without a branch on the byte: an LF
  // is stored as CR LF, any other byte with an LF behind it that the next
  // byte overwrites.
  for (; from < end; ++from) {
    char byte = *from;
    bool lf = byte == LF;
    to[0] = lf ? CR : byte;
    to[1] = LF;
    to += 1 + lf;
  }
  return to;
}

// How far ahead of the stores an output's lines are asked for.
constexpr size_t CLAIM_DISTANCE = 2048;

// Asks for the lines of an output's buffer up to CLAIM_DISTANCE past `up_to`
// to be owned for writing: the buffer was last read by the helper, whose
// cache still holds them.
void claim_lines_ahead(TextFile* text, size_t up_to) {
  if (!text->claims_lines) return;
  size_t end = std::min(up_to + CLAIM_DISTANCE, text->capacity);
  for (; text->claimed < end; text->claimed += CACHE_LINE_SIZE) prefetch_for_write(text->buffer + text->claimed);
}

// Writes `size` bytes to the file with each LF made CR LF, through a staging
// area of `room` bytes: half of it at a time, as LF can double the bytes.
// False at the first failed write, after which nothing more is written.
bool write_expanded(PlatformFile file, const char* bytes, size_t size, char* staging, size_t room) {
  for (size_t done = 0; done < size;) {
    size_t take = std::min(size - done, room / 2);
    const char* end = expand_line_ends(bytes + done, bytes + done + take, staging);
    if (!platform_write_all(file, staging, static_cast<size_t>(end - staging))) return false;
    done += take;
  }
  return true;
}

// The helper's job for an output: the bytes put into the spare, to the file.
long write_behind(void* context) {
  auto* text = static_cast<TextFile*>(context);
  return write_expanded(text->file, text->spare, text->spare_count, text->staging, text->capacity) ? 0 : -1;
}

// Sends the buffered bytes of an output to the file: beside the caller while
// more are to come (the caller then fills the other buffer), else at once,
// after the transfer still running. After a failure nothing more is
// written, so that the file is short rather than holed.
bool write_out(TextFile* text, bool more_to_come) {
  size_t size = text->count;
  text->count = 0;
  if (end_transfer(text) < 0) text->failed = true;
  if (text->failed) return false;
  if (size == 0) return true;
  if (more_to_come && has_helper(text)) {
    std::swap(text->buffer, text->spare);
    text->spare_count = size;
    platform_begin_transfer(text->transfer, write_behind, text);
    text->transfer_running = true;
    text->claimed = 0;
    return true;
  }
  char in_line[2 * IN_LINE_EXPANSION_SIZE];
  bool written = text->staging ? write_expanded(text->file, text->buffer, size, text->staging, text->capacity)
                               : write_expanded(text->file, text->buffer, size, in_line, sizeof in_line);
  if (!written) text->failed = true;
  return written;
}

// Without a real buffer every call goes through to the file at once.
bool buffered_or_written(TextFile* text) { return text->buffer_allocated || write_out(text, false); }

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
  bool line_ended = false;
  while (copied < room && !line_ended) {
    if (file->count == 0 && !fill_buffer(file)) break;
    size_t wanted = room - copied;
    const char* from = file->buffer + file->position;
    // One byte past the room, so that a CR LF whose LF lands there still
    // counts as the one byte it is delivered as.
    size_t window = std::min(file->count, wanted + 1);
    // Whole blocks without an LF are copied as they are scanned; a block
    // ends at most at the window's end, which is at most the terminating
    // zero's place in the line.
    size_t scanned = 0;
    const char* lf = nullptr;
    for (; window - scanned >= BYTE_BLOCK_SIZE; scanned += BYTE_BLOCK_SIZE) {
      ByteBlock block = load_byte_block(from + scanned);
      if (unsigned lfs = bytes_equal(block, LF)) {
        lf = from + scanned + first_set_bit(lfs);
        break;
      }
      store_byte_block(buffer + copied + scanned, block);
    }
    if (!lf) lf = static_cast<const char*>(std::memchr(from + scanned, LF, window - scanned));
    size_t taken;      // bytes of the file used up
    size_t delivered;  // bytes put into the line
    // Copies the first n bytes of the window, less those the scan copied.
    auto copy_window = [&](size_t n) {
      if (n >= BYTE_BLOCK_SIZE) {  // the last block again, ending at n
        store_byte_block(buffer + copied + n - BYTE_BLOCK_SIZE, load_byte_block(from + n - BYTE_BLOCK_SIZE));
      } else {
        size_t done = std::min(scanned, n);
        copy_short(buffer + copied + done, from + done, n - done);
      }
    };
    if (lf && lf > from && lf[-1] == CR) {
      delivered = static_cast<size_t>(lf - from);
      copy_window(delivered - 1);
      buffer[copied + delivered - 1] = LF;
      taken = delivered + 1;
      line_ended = true;
    } else if (lf && static_cast<size_t>(lf - from) < wanted) {
      taken = delivered = static_cast<size_t>(lf - from) + 1;
      copy_window(delivered);
      line_ended = true;
    } else {
      // No line end within the room. Every CR copied here is followed by a
      // byte other than LF: the window reaches past the last one copied, and
      // the buffer never ends in an unresolved CR.
      taken = delivered = std::min(file->count, wanted);
      copy_window(delivered);
    }
    copied += delivered;
    file->position += taken;
    file->count -= taken;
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
  set_up_buffer(file);
  auto size = static_cast<size_t>(count);
  for (size_t taken = 0; taken < size;) {
    if (file->count == file->capacity && !write_out(file, true)) return static_cast<int>(taken);
    size_t take = std::min(file->capacity - file->count, size - taken);
    claim_lines_ahead(file, file->count + take);
    std::memcpy(file->buffer + file->count, bytes + taken, take);
    file->count += take;
    taken += take;
  }
  return buffered_or_written(file) ? count : 0;
}

int rewind_text_file(TextFile* file) {
  if (!file) return -1;
  if (file->writing) {
    write_out(file, false);
  } else {
    end_transfer(file);  // a fill read ahead is not wanted any more
    file->position = 0;
    file->count = 0;
    file->fills = 0;
  }
  file->at_end = false;
  file->met_ctrl_z = false;
  file->held_cr = false;
  return platform_rewind(file->file) ? 0 : -1;
}

namespace {

// Ends the stream; an output is put in place only with keep and when every
// write-out succeeded.
bool finish_text_file(TextFile* file, bool keep) {
  bool ok = true;
  if (file->writing && keep) ok = write_out(file, false) && !file->failed;
  // The helper may still be reading ahead or writing behind: it ends before
  // the file closes.
  platform_stop_transfer(file->transfer);
  if (file->writing) {
    if (!platform_finish_write(file->file, keep && ok)) ok = false;
  } else if (!platform_close(file->file)) {
    ok = false;
  }
  if (file->buffer_allocated) delete[] file->buffer;
  delete[] file->spare;
  delete[] file->staging;
  delete file;
  return ok;
}

}  // namespace

int close_text_file(TextFile* file) {
  if (!file) return -1;
  return finish_text_file(file, true) ? 0 : -1;
}

void discard_text_output(TextFile* file) {
  if (file) finish_text_file(file, false);
}

bool text_file_failed(const TextFile* file) { return file && file->failed; }

FileIdentity text_file_identity(const TextFile* file) {
  return file ? platform_file_identity(file->file) : FileIdentity{};
}

bool text_file_is_standard_output(const TextFile* file) {
  return file && platform_is_standard_output(file->file);
}
