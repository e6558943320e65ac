// Text file streams over real files: the input a memfd file opened by its
// /proc/self/fd path, the output a file in a scratch directory that each
// close replaces, as the program's outputs are. The fuzz bytes give a file's contents and a schedule:
// takes of 1 to 2048 bytes up to an LF and rewinds, and put chunks with
// rooms of 1 to 64 bytes asked for. Every piece taken must be what a plain
// translation of the file gives
// (CR LF -> LF, any other CR kept, the first 0x1A ends the input), and the
// file written must be the chunks with every LF made CR LF. On the
// program's block width (util/block_width.h), as the streams take it.
//
// Input layout: flags, align, n, then n two-byte schedule entries, then the
// contents. Flags: 1 = the stream buffers cannot be allocated (the streams
// fall back to their small built-in area); 2 = the input is padded so that
// contents byte (align % 64) is the last byte of the first fill; 4 = the
// output is padded likewise, so that the chunks meet the first write-out.
// Padding is left out when the buffers are starved.
#include <sys/mman.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "io/text_file.h"
#include "tests/starved_allocation.h"
#include "tests/text_reference.h"
#include "tests/text_stream_helpers.h"

namespace {

constexpr uint8_t FLAG_STARVE = 1;
constexpr uint8_t FLAG_PAD_INPUT = 2;
constexpr uint8_t FLAG_PAD_OUTPUT = 4;
constexpr unsigned REWIND_FROM = 0xF000;  // schedule entries from here on rewind
constexpr size_t LARGEST_PIECE = 2048;

struct MemoryFile {
  int fd = -1;
  std::string path;
};

MemoryFile make_memory_file(const char* name) {
  MemoryFile file;
  file.fd = memfd_create(name, 0);
  fuzz_check(file.fd >= 0, "a memfd file can be made");
  file.path = "/proc/self/fd/" + std::to_string(file.fd);
  return file;
}

void set_contents(const MemoryFile& file, const std::string& bytes) {
  fuzz_check(ftruncate(file.fd, 0) == 0, "the memfd file can be emptied");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = pwrite(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    fuzz_check(put > 0, "the memfd file can be written");
    done += static_cast<size_t>(put);
  }
}

// The output's path, in a directory of its own under /dev/shm (else
// $TMPDIR or /tmp), removed when the process ends.
std::string scratch_directory;
std::string scratch_output;

void remove_scratch() {
  unlink(scratch_output.c_str());
  rmdir(scratch_directory.c_str());
}

const std::string& output_path() {
  if (scratch_output.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp ? tmp : "/tmp";
    std::string pattern = base + "/fuzz_text_file.XXXXXX";
    fuzz_check(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
    scratch_directory = pattern;
    scratch_output = pattern + "/out";
    std::atexit(remove_scratch);
  }
  return scratch_output;
}

void set_file(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  fuzz_check(fd >= 0, "the output file can be set up");
  fuzz_check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
             "the output file can be set up");
  close(fd);
}

std::string file_at(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  fuzz_check(fd >= 0, "the output file can be opened");
  std::string bytes;
  char buffer[64 * 1024];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    fuzz_check(got > 0, "the output file can be read");
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return bytes;
}

// Takes one piece of at most `most` bytes and checks it against the
// delivered bytes from position on.
void take_and_check(TextFile* input, size_t most, const std::string& delivered, size_t& position) {
  std::string piece;
  bool taken = take_text_piece(input, most, &piece);

  size_t length = std::min(most, delivered.size() - std::min(position, delivered.size()));
  if (const void* lf = std::memchr(delivered.data() + position, '\n', length))
    length = static_cast<size_t>(static_cast<const char*>(lf) - (delivered.data() + position)) + 1;
  if (position >= delivered.size()) {
    fuzz_check(!taken, "nothing at the end of the input");
    fuzz_check(text_input_bytes(input).size == 0, "the end of the input stays the end");
    return;
  }
  fuzz_check(taken, "a piece while input is left");
  if (piece != delivered.substr(position, length))
    fuzz_check(false, "the piece holds the delivered bytes", piece, delivered.substr(position, length));
  position += length;
}

struct Case {
  uint8_t flags = 0;
  unsigned align = 0;
  std::vector<unsigned> schedule;
  std::string contents;
};

Case case_from(const uint8_t* data, size_t size) {
  Case c;
  size_t at = 0;
  if (at < size) c.flags = data[at++];
  // A starved stream fills and writes out every few bytes: padding would
  // only cost time there.
  if (c.flags & FLAG_STARVE) c.flags &= ~(FLAG_PAD_INPUT | FLAG_PAD_OUTPUT);
  if (at < size) c.align = data[at++] % 64;
  size_t entries = at < size ? data[at++] : 0;
  for (size_t i = 0; i < entries && at + 1 < size; ++i, at += 2)
    c.schedule.push_back(static_cast<unsigned>(data[at]) << 8 | data[at + 1]);
  c.contents.assign(reinterpret_cast<const char*>(data) + at, size - at);
  return c;
}

void check_reading(const Case& c, const MemoryFile& file) {
  // The padding holds no CR, LF or 0x1A, so it is delivered as it is.
  size_t pad = c.flags & FLAG_PAD_INPUT ? TEXT_READ_BUFFER_SIZE - 1 - c.align : 0;
  std::string file_bytes = std::string(pad, 'p') + c.contents;
  set_contents(file, file_bytes);
  std::string delivered = std::string(pad, 'p') + reference_delivered(c.contents);

  TextFile* input = open_text_input(file.path.c_str());
  fuzz_check(input != nullptr, "the input opens");
  size_t position = 0;
  // The padding goes by in large lines, so that the schedule is spent near
  // the fill boundary.
  auto skip_padding = [&] {
    while (pad > LARGEST_PIECE && position + 2 * LARGEST_PIECE < pad)
      take_and_check(input, LARGEST_PIECE, delivered, position);
  };
  skip_padding();
  for (unsigned entry : c.schedule) {
    if (entry >= REWIND_FROM) {
      fuzz_check(rewind_text_input(input), "the input rewinds");
      position = 0;
      skip_padding();
    } else {
      take_and_check(input, 1 + entry % LARGEST_PIECE, delivered, position);
    }
  }
  while (position < delivered.size())
    take_and_check(input, position + 2 * LARGEST_PIECE < pad ? LARGEST_PIECE : 1024, delivered,
                   position);
  take_and_check(input, 1023, delivered, position);  // the end stays the end
  take_and_check(input, 1, delivered, position);

  // After the end (or a 0x1A) a rewind gives the whole input again.
  fuzz_check(rewind_text_input(input), "the input rewinds");
  position = 0;
  skip_padding();
  while (position < delivered.size()) take_and_check(input, 776, delivered, position);
  take_and_check(input, 776, delivered, position);
  fuzz_check(!text_file_failed(input), "no read fails");
  fuzz_check(close_text_file(input), "the input closes");
}

void check_writing(const Case& c) {
  const std::string& path = output_path();
  set_file(path, "left over from before");
  TextFile* output = create_text_output(path.c_str());
  fuzz_check(output != nullptr, "the output is created");
  fuzz_check(file_at(path) == "left over from before", "the earlier file stays until the close");

  size_t at_least = 1;
  auto write = [&](const char* bytes, size_t count) {
    fuzz_check(put_text(output, bytes, count, at_least), "a put fails nothing");
  };
  // The padding holds no LF, so it reaches the file as it is.
  std::string pad(c.flags & FLAG_PAD_OUTPUT ? TEXT_WRITE_BUFFER_SIZE - 1 - c.align : 0, 'p');
  if (!pad.empty()) write(pad.data(), pad.size());
  size_t done = 0;
  size_t empty_writes = 0;
  for (size_t i = 0; done < c.contents.size(); ++i) {
    size_t chunk = c.contents.size() - done;
    if (!c.schedule.empty() && empty_writes <= c.schedule.size()) {
      unsigned entry = c.schedule[i % c.schedule.size()];
      chunk = std::min(chunk, static_cast<size_t>(entry % 512));
      at_least = 1 + (entry >> 9) % 64;
    }
    if (chunk == 0) ++empty_writes;
    write(c.contents.data() + done, chunk);
    done += chunk;
  }
  fuzz_check(!text_file_failed(output), "no write fails");
  fuzz_check(close_text_file(output), "the output closes");
  std::string on_disk = file_at(path);
  std::string expected = pad + reference_crlf(c.contents);
  fuzz_check(on_disk == expected, "the file holds the bytes written, LF as CR LF", on_disk, expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const MemoryFile input_file = make_memory_file("fuzz_text_input");
  Case c = case_from(data, size);
  starve_buffers = (c.flags & FLAG_STARVE) != 0;
  if (starve_buffers) release_spare_text_buffers();  // else a closed stream's are taken
  check_reading(c, input_file);
  check_writing(c);
  starve_buffers = false;
  return 0;
}
