// Text file streams over real files: the bytes delivered on reading, the
// bytes that reach the disk on writing, and the failures of both.
#include "io/text_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tests/starved_allocation.h"
#include "tests/test_support.h"
#include "tests/text_stream_helpers.h"
#include "tests/text_reference.h"

using namespace std::string_literals;

namespace {

struct StarvedBuffers {
  StarvedBuffers() {
    release_spare_text_buffers();  // else a closed stream's are taken
    starve_buffers = true;
  }
  ~StarvedBuffers() { starve_buffers = false; }
};

// Pieces of at most this many bytes, as the engine's tests cut them.
constexpr size_t PIECE_SIZE = 1023;

// Compares byte strings by their first difference: printing a full diff of
// large outputs would take more memory than the test itself.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  size_t at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
              actual.begin();
  if (at == actual.size() && at == expected.size()) return testing::AssertionSuccess();
  auto excerpt = [at](const std::string& s) {
    return testing::PrintToString(s.substr(at, 16));
  };
  return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                     << ", first difference at byte " << at << ": "
                                     << excerpt(actual) << " instead of " << excerpt(expected);
}

// The pieces of a file holding the bytes, taken as the engine's tests cut
// them.
std::vector<std::string> pieces_of_file(const std::string& path, const std::string& bytes,
                                        bool* failed = nullptr) {
  write_file(path, bytes);
  TextFile* file = open_text_input(path.c_str());
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  std::vector<std::string> pieces = take_text_pieces(file, PIECE_SIZE);
  if (failed) *failed = text_file_failed(file);
  EXPECT_TRUE(close_text_file(file));
  return pieces;
}

// Writes the bytes in puts of at most chunk bytes, closes, and gives what
// reached the disk.
std::string written_to_disk(const std::string& path, const std::string& bytes,
                            size_t chunk = SIZE_MAX) {
  TextFile* file = create_text_output(path.c_str());
  EXPECT_NE(file, nullptr);
  if (!file) return "<not created>";
  for (size_t at = 0; at < bytes.size(); at += chunk)
    EXPECT_TRUE(put_text(file, bytes.data() + at, std::min(chunk, bytes.size() - at)));
  EXPECT_FALSE(text_file_failed(file));
  EXPECT_TRUE(close_text_file(file));
  return read_file(path);
}

// Bytes drawn from a small alphabet rich in line-end bytes, so that CR, LF,
// CR LF and CR CR LF fall everywhere, buffer boundaries included.
std::string line_end_noise(size_t size, uint32_t seed) {
  static const char alphabet[] = {'a', '\r', '\n', '\r', '\0', '\xb0', '\xa1', '~'};
  std::string out(size, ' ');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = alphabet[(seed >> 16) % sizeof alphabet];
  }
  return out;
}

struct ReadCase {
  const char* name;
  std::string raw;
  std::vector<std::string> lines;
};

TEST(TextFileRead, DeliversTranslatedPieces) {
  const std::string x1022(1022, 'x'), x1023(1023, 'x');
  const ReadCase cases[] = {
      {"CR LF ends", "ab\r\ncd\r\n", {"ab\n", "cd\n"}},
      {"LF ends", "ab\ncd\n", {"ab\n", "cd\n"}},
      {"lone CR kept", "a\rb\r\n", {"a\rb\n"}},
      {"CR CR LF", "a\r\r\n", {"a\r\n"}},
      {"CR as the last byte", "ab\r", {"ab\r"}},
      {"CR before 0x1A", "ab\r\x1a\n", {"ab\r"}},
      {"0x1A in the middle", "ab\ncd\x1a" "ef\n", {"ab\n", "cd"}},
      {"0x1A first", "\x1a" "abc\n", {}},
      {"empty", "", {}},
      {"LF CR", "\n\r", {"\n", "\r"}},
      {"last line without LF", "ab\ncd", {"ab\n", "cd"}},
      {"1022 bytes and LF whole", x1022 + "\n", {x1022 + "\n"}},
      {"1022 bytes and CR LF whole", x1022 + "\r\n", {x1022 + "\n"}},
      {"1023 bytes and LF in two", x1023 + "\n", {x1023, "\n"}},
      {"1023 bytes and CR LF in two", x1023 + "\r\n", {x1023, "\n"}},
      {"zero byte inside", "a\0b\r\n"s, {"a\0b\n"s}},
      {"high bytes unchanged", "\xb0\xa1\x80\xff\r\n", {"\xb0\xa1\x80\xff\n"}},
  };
  TempDir dir;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = true;
    EXPECT_EQ(pieces_of_file(dir.file("in"), c.raw, &failed), c.lines);
    EXPECT_FALSE(failed);
  }
}

// The first fill ends right after the CR; what follows it decides.
// The first or the third fill ends right after the CR (the third is read
// ahead while the second is used); what follows it decides.
TEST(TextFileRead, CrAtFillEndResolvedByNextByte) {
  const std::string tails[] = {"\r\nb\n", "\rb\n", "\r\r\nb", "\r\x1a" "b\n", "\r", "\r\n"};
  TempDir dir;
  for (size_t fills : {1, 3}) {
    const std::string fill(fills * TEXT_READ_BUFFER_SIZE - 1, 'a');
    for (const std::string& tail : tails) {
      SCOPED_TRACE(testing::PrintToString(tail) + " after fill " + std::to_string(fills));
      std::string raw = fill + tail;
      EXPECT_EQ(pieces_of_file(dir.file("in"), raw), reference_pieces(reference_delivered(raw), PIECE_SIZE + 1));
    }
  }
}

TEST(TextFileRead, LongInputsMatchTheReference) {
  TempDir dir;
  std::string with_ctrl_z = line_end_noise(3 * TEXT_READ_BUFFER_SIZE, 7);
  with_ctrl_z[5 * TEXT_READ_BUFFER_SIZE / 2] = '\x1a';
  const std::string inputs[] = {line_end_noise(3 * TEXT_READ_BUFFER_SIZE + 123, 1),
                                std::string(2 * TEXT_READ_BUFFER_SIZE, '\r'), with_ctrl_z};
  for (const std::string& raw : inputs) {
    EXPECT_EQ(pieces_of_file(dir.file("in"), raw), reference_pieces(reference_delivered(raw), PIECE_SIZE + 1));
    // Whole spans give the same bytes, one fill (and a held CR) at most each.
    TextFile* file = open_text_input(dir.file("in").c_str());
    ASSERT_NE(file, nullptr);
    std::vector<size_t> spans;
    EXPECT_TRUE(same_bytes(take_all_text(file, &spans), reference_delivered(raw)));
    EXPECT_GE(spans.size(), 2u);
    for (size_t span : spans) EXPECT_LE(span, TEXT_READ_BUFFER_SIZE + 1);
    EXPECT_TRUE(close_text_file(file));
  }
  // Short takes put the end of what is taken at every place of a CR LF pair.
  const std::string& raw = inputs[0];
  write_file(dir.file("in"), raw);
  for (size_t most : {1, 2, 6}) {
    SCOPED_TRACE(most);
    TextFile* file = open_text_input(dir.file("in").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(take_text_pieces(file, most), reference_pieces(reference_delivered(raw), most + 1));
    close_text_file(file);
  }
}

// Lines of every length up to a few blocks, ending in LF, in CR LF or not
// at all, so that a line's end falls at every place of a 16-byte block.
TEST(TextFileRead, LinesOfEveryLengthAndEnd) {
  TempDir dir;
  std::string raw;
  for (size_t length = 1; length <= 50; ++length) {
    std::string text(length, 'x');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i + length) % 26);
    raw += text + "\n" + text + "\r\n" + text + "\r" + text + "\n";
  }
  // CR LF after CR, and runs of CR, at every place of two blocks.
  for (size_t length = 1; length <= 70; ++length) raw += std::string(length, 'y') + "\r\r\n" + std::string(length % 5, '\r') + "\r\n";
  EXPECT_EQ(pieces_of_file(dir.file("in"), raw), reference_pieces(reference_delivered(raw), PIECE_SIZE + 1));
}

// A span is lent until it is taken; what is not taken is lent again, and
// taking more than was lent takes what there is.
TEST(TextFileRead, WhatIsNotTakenIsLentAgain) {
  TempDir dir;
  write_file(dir.file("in"), "abcd\r\nef");
  TextFile* file = open_text_input(dir.file("in").c_str());
  ASSERT_NE(file, nullptr);
  auto lent = [file] {
    TextBytes bytes = text_input_bytes(file);
    return std::string(bytes.bytes ? bytes.bytes : "", bytes.size);
  };
  EXPECT_EQ(lent(), "abcd\nef");
  EXPECT_EQ(lent(), "abcd\nef");
  take_text_input(file, 0);
  EXPECT_EQ(lent(), "abcd\nef");
  take_text_input(file, 2);
  EXPECT_EQ(lent(), "cd\nef");
  take_text_input(file, 3);
  EXPECT_EQ(lent(), "ef");
  take_text_input(file, 100);
  EXPECT_EQ(lent(), "");
  EXPECT_EQ(lent(), "");
  EXPECT_FALSE(text_file_failed(file));
  EXPECT_TRUE(close_text_file(file));
}

TEST(TextFileRead, RewindAfterTheEndAndAfter0x1A) {
  TempDir dir;
  write_file(dir.file("in"), "one\r\ntwo\x1athree\n");
  TextFile* file = open_text_input(dir.file("in").c_str());
  ASSERT_NE(file, nullptr);
  std::string piece;
  ASSERT_TRUE(take_text_piece(file, PIECE_SIZE, &piece));
  EXPECT_EQ(piece, "one\n");
  // Rewinding mid-file drops what is buffered.
  EXPECT_TRUE(rewind_text_input(file));
  EXPECT_EQ(take_text_pieces(file, PIECE_SIZE), (std::vector<std::string>{"one\n", "two"}));

  // The end stays the end, every time.
  EXPECT_EQ(text_input_bytes(file).size, 0u);
  EXPECT_EQ(text_input_bytes(file).size, 0u);

  EXPECT_TRUE(rewind_text_input(file));
  EXPECT_EQ(take_text_pieces(file, PIECE_SIZE), (std::vector<std::string>{"one\n", "two"}));
  EXPECT_TRUE(close_text_file(file));

  write_file(dir.file("plain"), "a\nb");
  file = open_text_input(dir.file("plain").c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(take_text_pieces(file, PIECE_SIZE), (std::vector<std::string>{"a\n", "b"}));
  EXPECT_TRUE(rewind_text_input(file));
  EXPECT_EQ(take_text_pieces(file, PIECE_SIZE), (std::vector<std::string>{"a\n", "b"}));
  EXPECT_TRUE(close_text_file(file));
}

// A rewind or a close in the middle of a long input, with a fill only
// partly taken, starts over, or ends, cleanly.
TEST(TextFileRead, RewindAndCloseInTheMiddle) {
  TempDir dir;
  const std::string raw = line_end_noise(5 * TEXT_READ_BUFFER_SIZE, 5);
  write_file(dir.file("in"), raw);
  const std::vector<std::string> all = reference_pieces(reference_delivered(raw), PIECE_SIZE + 1);
  TextFile* file = open_text_input(dir.file("in").c_str());
  ASSERT_NE(file, nullptr);
  std::string piece;
  size_t read_before = 0;
  for (size_t bytes = 0; bytes < 5 * TEXT_READ_BUFFER_SIZE / 2 && take_text_piece(file, PIECE_SIZE, &piece);
       ++read_before)
    bytes += piece.size();
  ASSERT_GT(read_before, 0u);
  EXPECT_TRUE(rewind_text_input(file));
  EXPECT_EQ(take_text_pieces(file, PIECE_SIZE), all);
  EXPECT_TRUE(rewind_text_input(file));
  for (size_t i = 0; i < read_before; ++i) ASSERT_TRUE(take_text_piece(file, PIECE_SIZE, &piece));
  EXPECT_EQ(piece, all[read_before - 1]);
  EXPECT_TRUE(close_text_file(file));
}

// The reason stays for platform_error() to give.
TEST(TextFileOpen, FailsForMissingFileOrDirectory) {
  TempDir dir;
  EXPECT_EQ(open_text_input(dir.file("missing").c_str()), nullptr);
  EXPECT_EQ(platform_error(), ENOENT);
  EXPECT_EQ(open_text_input(dir.path.c_str()), nullptr);
  EXPECT_EQ(platform_error(), EISDIR);
}

// Reading /proc/self/mem from its first byte fails with EIO.
TEST(TextFileRead, FailedReadEndsAndIsReported) {
  TextFile* file = open_text_input("/proc/self/mem");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(text_input_bytes(file).size, 0u);
  EXPECT_TRUE(text_file_failed(file));
  EXPECT_EQ(text_file_error(file), EIO);
  EXPECT_EQ(text_input_bytes(file).size, 0u);
  close_text_file(file);
}

// A file read while it changes is read to its end as the reads find it:
// bytes added after the open are there, before the first fill or after a
// full one, and a file that shrank ends where it now ends.
TEST(TextFileRead, ChangingFileIsReadToItsEnd) {
  TempDir dir;
  const std::string tail(5000, 'b');
  struct Change {
    size_t size_at_open;
    bool first_fill_before;  // a fill is taken before the file changes
    bool grows;              // else it is cut to half its size
  };
  const Change changes[] = {{100, false, true},
                            {TEXT_READ_BUFFER_SIZE, false, true},
                            {TEXT_READ_BUFFER_SIZE + 100, true, true},
                            {3 * TEXT_READ_BUFFER_SIZE, true, true},
                            {TEXT_READ_BUFFER_SIZE + 100, false, false},
                            {3 * TEXT_READ_BUFFER_SIZE, true, false}};
  for (const Change& change : changes) {
    SCOPED_TRACE(std::to_string(change.size_at_open) + (change.first_fill_before ? " after a fill" : "") +
                 (change.grows ? " grows" : " shrinks"));
    const std::string head(change.size_at_open, 'a');
    write_file(dir.file("in"), head);
    TextFile* input = open_text_input(dir.file("in").c_str());
    ASSERT_NE(input, nullptr);
    std::string got;
    if (change.first_fill_before) {
      TextBytes bytes = text_input_bytes(input);
      got.assign(bytes.bytes, bytes.size);
      take_text_input(input, bytes.size);
    }
    std::string expected = head + tail;
    if (change.grows) {
      std::ofstream(dir.file("in"), std::ios::binary | std::ios::app) << tail;
    } else {
      expected = head.substr(0, std::max(got.size(), head.size() / 2));
      ASSERT_EQ(truncate(dir.file("in").c_str(), static_cast<off_t>(head.size() / 2)), 0);
    }
    got += take_all_text(input);
    EXPECT_FALSE(text_file_failed(input));
    close_text_file(input);
    EXPECT_TRUE(same_bytes(got, expected));
  }
}

struct WriteCase {
  const char* name;
  std::string bytes;
  std::string on_disk;
};

TEST(TextFileWrite, EveryLfBecomesCrLf) {
  const WriteCase cases[] = {
      {"LF ends", "a\nb\n", "a\r\nb\r\n"},
      {"CR LF gets a second CR", "a\r\n", "a\r\r\n"},
      {"lone CR", "a\rb", "a\rb"},
      {"no line end added", "ab", "ab"},
      {"LF only", "\n\n", "\r\n\r\n"},
      {"zero and high bytes", "\0\xb0\xa1\x1a\n"s, "\0\xb0\xa1\x1a\r\n"s},
  };
  TempDir dir;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_bytes(written_to_disk(dir.file("out"), c.bytes), c.on_disk));
    EXPECT_TRUE(same_bytes(written_to_disk(dir.file("out"), c.bytes, 1), c.on_disk));
  }
}

// Calls of every count up to a few blocks, with no LF, an LF at the end,
// an LF before the end, or both: each place where a call's last bytes can
// hold its line ends.
TEST(TextFileWrite, CallsOfEveryCountAndLfPlace) {
  TempDir dir;
  std::vector<std::string> calls;
  for (size_t count = 1; count <= 50; ++count) {
    std::string text(count, 'x');
    for (size_t i = 0; i < count; ++i) text[i] = static_cast<char>('a' + (i + count) % 26);
    calls.push_back(text);
    std::string at_end = text;
    at_end.back() = '\n';
    calls.push_back(at_end);
    for (size_t before_end : {size_t{2}, size_t{9}, size_t{17}}) {
      if (before_end > count) continue;
      std::string inside = text;
      inside[count - before_end] = '\n';
      calls.push_back(inside);
      inside.back() = '\n';
      calls.push_back(inside);
    }
  }
  std::string all;
  TextFile* file = create_text_output(dir.file("out").c_str());
  ASSERT_NE(file, nullptr);
  for (const std::string& call : calls) {
    EXPECT_TRUE(put_text(file, call));
    all += call;
  }
  EXPECT_TRUE(close_text_file(file));
  EXPECT_TRUE(same_bytes(read_file(dir.file("out")), reference_crlf(all)));
}

TEST(TextFileWrite, CountZeroWritesNothing) {
  TempDir dir;
  TextFile* file = create_text_output(dir.file("out").c_str());
  ASSERT_NE(file, nullptr);
  TextRoom room = text_output_room(file, 3);
  ASSERT_GE(room.size, 3u);
  std::memcpy(room.bytes, "abc", 3);
  put_text_output(file, 0);
  EXPECT_TRUE(close_text_file(file));
  EXPECT_EQ(read_file(dir.file("out")), "");
}

// The room asked for is given, up to 64 bytes: the buffered bytes go out
// first when less is left, and none of them is lost.
TEST(TextFileWrite, RoomIsAtLeastWhatIsAskedFor) {
  TempDir dir;
  TextFile* file = create_text_output(dir.file("out").c_str());
  ASSERT_NE(file, nullptr);
  const std::string first(TEXT_WRITE_BUFFER_SIZE - 10, 'a');
  const std::string second(TEXT_WRITE_BUFFER_SIZE - 40, 'b');
  ASSERT_TRUE(put_text(file, first));
  EXPECT_EQ(text_output_room(file, 10).size, 10u);  // what is left, nothing written out
  TextRoom room = text_output_room(file, 11);
  ASSERT_GE(room.size, 64u);
  room.bytes[0] = '\n';
  put_text_output(file, 1);
  ASSERT_TRUE(put_text(file, second));
  EXPECT_GE(text_output_room(file, 1000).size, 64u);  // never more than 64 is asked
  put_text_output(file, 0);
  EXPECT_TRUE(close_text_file(file));
  EXPECT_TRUE(same_bytes(read_file(dir.file("out")), first + "\r\n" + second));
}

TEST(TextFileWrite, LargeWritesAcrossBuffers) {
  TempDir dir;
  const std::string noise = line_end_noise(3 * TEXT_WRITE_BUFFER_SIZE + 17, 3);
  const std::string all_lf(TEXT_WRITE_BUFFER_SIZE + 5, '\n');  // doubles in size
  for (const std::string* bytes : {&noise, &all_lf}) {
    const std::string expected = reference_crlf(*bytes);
    EXPECT_TRUE(same_bytes(written_to_disk(dir.file("out"), *bytes), expected));
    EXPECT_TRUE(same_bytes(written_to_disk(dir.file("out"), *bytes, 1000), expected));
  }
}

// Stretches put in the stream's own form (each LF made CR LF) and stretches
// whose CR LF the caller wrote (taken as they are), in turn at every kind
// of place: the result is each stretch in its own form, in order, also
// when the buffers cannot be had.
TEST(TextFileWrite, CallerAndOwnLineEndsInTurn) {
  TempDir dir;
  const std::string noise = line_end_noise(9 * TEXT_WRITE_BUFFER_SIZE, 21);
  for (bool starved : {false, true}) {
    SCOPED_TRACE(starved ? "without buffers" : "with buffers");
    StarvedBuffers* starving = starved ? new StarvedBuffers : nullptr;
    TextFile* file = create_text_output(dir.file("out").c_str());
    ASSERT_NE(file, nullptr);
    std::string expected;
    uint32_t seed = 5;
    size_t most = starved ? 3000 : 3 * TEXT_WRITE_BUFFER_SIZE;
    for (size_t at = 0; at < noise.size();) {
      seed = seed * 1103515245u + 12345u;
      size_t size = std::min<size_t>((seed >> 8) % most, noise.size() - at);
      bool from_caller = seed >> 31;
      set_text_output_crlf_from_caller(file, from_caller);
      std::string stretch = noise.substr(at, size);
      EXPECT_TRUE(put_text(file, stretch.data(), size, 1 + seed % 64));
      expected += from_caller ? stretch : reference_crlf(stretch);
      at += size;
      if (starved && at > 60000) break;
    }
    EXPECT_TRUE(close_text_file(file));
    delete starving;
    EXPECT_TRUE(same_bytes(read_file(dir.file("out")), expected));
  }
}

// A write-out that the file refuses (past the size limit here) may show
// only at a later put or at the close; either way the stream is failed,
// the close says so and the earlier file stays whole, with no temporary
// left beside it.
TEST(TextFileWrite, RefusedWriteOutKeepsOldFile) {
  TempDir dir;
  write_file(dir.file("out"), "earlier");
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  for (bool from_caller : {false, true}) {
    SCOPED_TRACE(from_caller ? "caller's CR LF" : "own form");
    TextFile* file = create_text_output(dir.file("out").c_str());
    ASSERT_NE(file, nullptr);
    set_text_output_crlf_from_caller(file, from_caller);
    put_text(file, std::string(5 * TEXT_WRITE_BUFFER_SIZE, 'x'));
    EXPECT_FALSE(close_text_file(file));
    EXPECT_EQ(platform_error(), EFBIG);
    EXPECT_EQ(read_file(dir.file("out")), "earlier");
    EXPECT_EQ(list_names(dir.path), std::vector<std::string>{"out"});
  }
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, handler);
}

// Allowed one processor only, the program writes its outputs itself (no
// thread is started) and the bytes are the same; a child process, so that
// the choice made once per process is made afresh.
TEST(TextFileWrite, OneProcessorCallerWrites) {
  TempDir dir;
  const std::string noise = line_end_noise(5 * TEXT_WRITE_BUFFER_SIZE + 3, 8);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
    // Counted before as well: an emulator (qemu) may run threads of its own.
    size_t threads_before = list_names("/proc/self/task").size();
    for (bool from_caller : {false, true}) {
      TextFile* file = create_text_output(dir.file(from_caller ? "caller" : "own").c_str());
      if (!file) _exit(3);
      set_text_output_crlf_from_caller(file, from_caller);
      if (!put_text(file, noise.data(), noise.size(), 7) || !close_text_file(file)) _exit(4);
    }
    _exit(list_names("/proc/self/task").size() == threads_before ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(same_bytes(read_file(dir.file("own")), reference_crlf(noise)));
  EXPECT_TRUE(same_bytes(read_file(dir.file("caller")), noise));
}

// Waits for the child, up to 20 s (then it has hung: killed); its exit
// status, or -1 when it did not exit by itself.
int exit_status_of(pid_t child) {
  int status = 0;
  for (int waited_ms = 0; waited_ms < 20000; waited_ms += 5) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    usleep(5000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return -1;
}

// A child forked while the parent's output is under way (its writer thread
// busy, its writeback thread started) has none of those threads: it writes
// outputs of its own through the same calls, and both outputs are whole.
TEST(TextFileFork, ChildWritesItsOwnOutputs) {
  TempDir dir;
  const std::string noise = line_end_noise(24 * TEXT_WRITE_BUFFER_SIZE + 5, 13);
  write_file(dir.file("parent"), "earlier");
  write_file(dir.file("child"), "earlier");
  TextFile* file = create_text_output(dir.file("parent").c_str());
  ASSERT_NE(file, nullptr);
  // Over 4 MiB: the writeback of the replacement has started too.
  ASSERT_TRUE(put_text(file, noise));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (const char* name : {"child", "child-new"}) {
      TextFile* own = create_text_output(dir.file(name).c_str());
      if (!own) _exit(3);
      if (!put_text(own, noise.data(), noise.size(), 7) || !close_text_file(own)) _exit(4);
    }
    _exit(0);
  }
  EXPECT_EQ(exit_status_of(child), 0);
  EXPECT_TRUE(close_text_file(file));
  const std::string expected = reference_crlf(noise);
  for (const char* name : {"parent", "child", "child-new"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(same_bytes(read_file(dir.file(name)), expected));
  }
  EXPECT_EQ(list_names(dir.path), (std::vector<std::string>{"child", "child-new", "parent"}));
}

// An existing file is replaced whole at the close, or, when the output is
// discarded, not at all; a reader sees the old file until then.
TEST(TextFileCreate, ReplacesAFileOnlyAtTheClose) {
  TempDir dir;
  write_file(dir.file("out"), "old contents");
  TextFile* file = create_text_output(dir.file("out").c_str());
  ASSERT_NE(file, nullptr);
  put_text(file, "new\n");
  EXPECT_EQ(read_file(dir.file("out")), "old contents");
  EXPECT_TRUE(close_text_file(file));
  EXPECT_EQ(read_file(dir.file("out")), "new\r\n");

  file = create_text_output(dir.file("out").c_str());
  ASSERT_NE(file, nullptr);
  put_text(file, std::string(3 * TEXT_WRITE_BUFFER_SIZE, 'x'));
  discard_text_output(file);
  EXPECT_EQ(read_file(dir.file("out")), "new\r\n");
  EXPECT_EQ(list_names(dir.path), std::vector<std::string>{"out"});

  // Nothing written: the close still makes the file empty.
  file = create_text_output(dir.file("out").c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(close_text_file(file));
  EXPECT_EQ(read_file(dir.file("out")), "");
}

// The files that outputs replace are held open past their renames and
// closed a batch at a time by other threads (or platform_close_deferred):
// none is left open, and a descriptor of someone else's numbered between
// them is never closed with them.
TEST(TextFileCreate, HeldReplacedFilesClosed) {
  if (!file_exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd to look at the descriptors";
  TempDir dir;
  std::vector<int> others;
  for (int i = 0; i < 200; ++i) {
    std::string path = dir.file("out" + std::to_string(i));
    write_file(path, "old");
    if (i % 7 == 0) others.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    TextFile* file = create_text_output(path.c_str());
    ASSERT_NE(file, nullptr);
    put_text(file, "new\n");
    ASSERT_TRUE(close_text_file(file));
  }
  platform_close_deferred();
  for (int fd : others) {
    struct stat st;
    EXPECT_EQ(fstat(fd, &st), 0) << fd;
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << fd;
    close(fd);
  }
  for (const std::string& name : list_names("/proc/self/fd")) {
    char target[4096];
    ssize_t size = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
    if (size <= 0) continue;
    EXPECT_EQ(std::string(target, static_cast<size_t>(size)).find(dir.path), std::string::npos)
        << "descriptor " << name << " still open";
  }
  EXPECT_EQ(read_file(dir.file("out0")), "new\r\n");
  EXPECT_EQ(read_file(dir.file("out199")), "new\r\n");
}

// A write that finds the disk full first frees the replaced files still
// held for their closing (their space may be what it lacks), then fails
// as before when that did not help.
TEST(TextFileWrite, FullDiskFreesHeldFilesFirst) {
  if (!file_exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd to look at the descriptors";
  TempDir dir;
  auto held = [&] {
    int count = 0;
    for (const std::string& name : list_names("/proc/self/fd")) {
      char target[4096];
      ssize_t size = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
      if (size > 0 && std::string(target, static_cast<size_t>(size)).find(dir.path) != std::string::npos) ++count;
    }
    return count;
  };
  platform_close_deferred();  // none left from an earlier test
  for (int i = 0; i < 5; ++i) {
    std::string path = dir.file("out" + std::to_string(i));
    write_file(path, "old");
    TextFile* file = create_text_output(path.c_str());
    ASSERT_NE(file, nullptr);
    put_text(file, "new\n");
    ASSERT_TRUE(close_text_file(file));
  }
  EXPECT_EQ(held(), 5);  // fewer than a batch: none closed yet
  TextFile* full = create_text_output("/dev/full");
  ASSERT_NE(full, nullptr);
  put_text(full, "line\n");
  EXPECT_FALSE(close_text_file(full));
  EXPECT_EQ(platform_error(), ENOSPC);
  EXPECT_EQ(held(), 0);
}

// A link's target is replaced like a regular file, through a temporary
// beside the target; the link stays a link. Dropped, the target is as it
// was. A dangling link is not followed.
TEST(TextFileCreate, ReplacesLinkTargetKeepsLink) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0777), 0);
  write_file(dir.file("sub/target"), "old contents");
  ASSERT_EQ(symlink("sub/target", dir.file("link").c_str()), 0);
  TextFile* file = create_text_output(dir.file("link").c_str());
  ASSERT_NE(file, nullptr);
  put_text(file, "new\n");
  discard_text_output(file);
  EXPECT_EQ(read_file(dir.file("sub/target")), "old contents");
  EXPECT_EQ(list_names(dir.file("sub")), std::vector<std::string>{"target"});

  file = create_text_output(dir.file("link").c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_file(dir.file("sub/target")), "old contents");
  EXPECT_EQ(list_names(dir.file("sub")).size(), 2u);  // the temporary, beside the target
  put_text(file, "new\n");
  EXPECT_TRUE(close_text_file(file));
  EXPECT_EQ(read_file(dir.file("sub/target")), "new\r\n");
  EXPECT_EQ(list_names(dir.path), (std::vector<std::string>{"link", "sub"}));
  struct stat st;
  ASSERT_EQ(lstat(dir.file("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
  EXPECT_EQ(create_text_output(dir.file("dangling").c_str()), nullptr);
  EXPECT_FALSE(file_exists(dir.file("nowhere")));
}

// Root could open it; the permission bits alone make it read-only.
TEST(TextFileCreate, RefusesReadOnlyFileUntouched) {
  TempDir dir;
  write_file(dir.file("ro"), "keep me");
  ASSERT_EQ(chmod(dir.file("ro").c_str(), 0444), 0);
  EXPECT_EQ(create_text_output(dir.file("ro").c_str()), nullptr);
  EXPECT_EQ(read_file(dir.file("ro")), "keep me");
}

TEST(TextFileCreate, FailsOnDirectoryOrMissingOne) {
  TempDir dir;
  EXPECT_EQ(create_text_output(dir.file("no/such/out").c_str()), nullptr);
  EXPECT_FALSE(file_exists(dir.file("no")));
  EXPECT_EQ(create_text_output(dir.path.c_str()), nullptr);
}

TEST(TextFileWrite, FullDiskFailsWriteAndClose) {
  // The failure shows only when the buffer goes out at the close.
  TextFile* file = create_text_output("/dev/full");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(put_text(file, "line\n"));
  EXPECT_FALSE(close_text_file(file));
  EXPECT_EQ(platform_error(), ENOSPC);

  // A put of more than one buffer meets it within the call: the first
  // write-out fails, and the stream is marked failed from then on.
  file = create_text_output("/dev/full");
  ASSERT_NE(file, nullptr);
  const std::string big(3 * TEXT_WRITE_BUFFER_SIZE, 'x');
  EXPECT_FALSE(put_text(file, big));
  EXPECT_TRUE(text_file_failed(file));
  EXPECT_EQ(text_file_error(file), ENOSPC);
  EXPECT_FALSE(put_text(file, big, 64));  // later puts do no harm: the room is still given
  EXPECT_FALSE(close_text_file(file));
}

// Without its buffers a stream goes to the file in small steps; the bytes
// delivered and written stay the same.
TEST(TextFileUnbuffered, SameBytesWithoutBuffers) {
  TempDir dir;
  const std::string raw = line_end_noise(5000, 11) + "\r";
  const std::string long_line = std::string(3000, 'y') + "\r\n";
  std::vector<std::string> lines, long_lines;
  std::string written, on_disk_before_close, spans_text;
  std::vector<size_t> spans;
  {
    StarvedBuffers starved;
    lines = pieces_of_file(dir.file("in"), raw);
    TextFile* input = open_text_input(dir.file("in").c_str());
    ASSERT_NE(input, nullptr);
    spans_text = take_all_text(input, &spans);
    close_text_file(input);
    long_lines = pieces_of_file(dir.file("long"), long_line);
    written = written_to_disk(dir.file("out"), raw, 700);
    TextFile* output = create_text_output(dir.file("direct").c_str());
    ASSERT_NE(output, nullptr);
    put_text(output, "ab\n");
    // The bytes are in the temporary file that becomes "direct" at the close.
    for (const std::string& name : list_names(dir.path))
      if (name.rfind(".direct.hanswap-", 0) == 0) on_disk_before_close = read_file(dir.file(name));
    close_text_file(output);
  }
  EXPECT_EQ(on_disk_before_close, "ab\r\n");  // each put goes straight through
  EXPECT_EQ(lines, reference_pieces(reference_delivered(raw), PIECE_SIZE + 1));
  EXPECT_TRUE(same_bytes(spans_text, reference_delivered(raw)));
  for (size_t span : spans) EXPECT_LE(span, 64u + 1);  // the small area and a held CR
  EXPECT_EQ(long_lines, reference_pieces(reference_delivered(long_line), PIECE_SIZE + 1));
  EXPECT_TRUE(same_bytes(written, reference_crlf(raw)));
}

TEST(TextFileIdentity, SameFileThroughLinksOnly) {
  TempDir dir;
  write_file(dir.file("a"), "a");
  write_file(dir.file("b"), "b");
  ASSERT_EQ(link(dir.file("a").c_str(), dir.file("hard").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("a").c_str(), dir.file("soft").c_str()), 0);
  TextFile* a = open_text_input(dir.file("a").c_str());
  TextFile* via_link = open_text_input(dir.file("soft").c_str());
  TextFile* b = open_text_input(dir.file("b").c_str());
  ASSERT_TRUE(a && via_link && b);

  FileIdentity of_a = text_file_identity(a);
  EXPECT_TRUE(same_file_identity(of_a, platform_path_identity(dir.file("a").c_str())));
  EXPECT_TRUE(same_file_identity(of_a, platform_path_identity(dir.file("hard").c_str())));
  EXPECT_TRUE(same_file_identity(of_a, platform_path_identity(dir.file("soft").c_str())));
  EXPECT_FALSE(same_file_identity(of_a, platform_path_identity(dir.file("b").c_str())));
  EXPECT_FALSE(same_file_identity(of_a, platform_path_identity(dir.file("missing").c_str())));

  EXPECT_TRUE(same_file_identity(of_a, text_file_identity(via_link)));
  EXPECT_FALSE(same_file_identity(of_a, text_file_identity(b)));

  close_text_file(a);
  close_text_file(via_link);
  close_text_file(b);
}

// ---- Outputs closed first and put in place later ----

// A pending output leaves the earlier file whole until it is put in place,
// or removed; either way no temporary file stays.
TEST(TextFilePending, PutInPlaceOrRemovedLater) {
  for (bool keep : {true, false}) {
    TempDir dir;
    write_file(dir.file("out"), "earlier");
    TextFile* file = create_text_replacement(dir.file("out").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(put_text(file, "new\n"));
    PendingOutput pending;
    ASSERT_TRUE(close_text_output_pending(file, &pending));
    EXPECT_EQ(read_file(dir.file("out")), "earlier");
    EXPECT_EQ(list_names(dir.path).size(), 2u);
    EXPECT_TRUE(platform_finish_pending(pending, keep));
    EXPECT_EQ(read_file(dir.file("out")), keep ? "new\r\n" : "earlier");
    EXPECT_EQ(list_names(dir.path), std::vector<std::string>{"out"});
  }
}

// What would be written in place is not made at all: a FIFO, a device.
TEST(TextFilePending, NoneMadeForInPlaceOutputs) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  EXPECT_EQ(create_text_replacement(dir.file("fifo").c_str()), nullptr);
  EXPECT_EQ(create_text_replacement("/dev/null"), nullptr);
  EXPECT_EQ(list_names(dir.path), std::vector<std::string>{"fifo"});
}

// Sixteen threads make four outputs each at once, of sizes across the
// write buffers; every one left pending is then put in place or removed
// by the main thread, as a run's workers and its main thread do.
TEST(TextFilePending, ManyThreadsAtOnce) {
  TempDir dir;
  platform_set_outputs_on_threads(true);
  constexpr int THREADS = 16;
  constexpr int EACH = 4;
  std::vector<PendingOutput> pending(THREADS * EACH);
  std::vector<char> made(THREADS * EACH, 0);
  auto text_of = [](int i) { return std::string(static_cast<size_t>(i) * 37000 % 600000, 'a') + "\n"; };
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < EACH; ++k) {
        int i = t * EACH + k;
        TextFile* file = create_text_replacement(dir.file("out" + std::to_string(i)).c_str());
        if (!file) continue;
        std::string text = text_of(i);
        bool put = put_text(file, text);
        made[i] = put && close_text_output_pending(file, &pending[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  platform_set_outputs_on_threads(false);
  for (int i = 0; i < THREADS * EACH; ++i) {
    ASSERT_TRUE(made[i]) << i;
    EXPECT_TRUE(platform_finish_pending(pending[i], i % 2 == 0)) << i;
  }
  std::vector<std::string> expected;
  for (int i = 0; i < THREADS * EACH; i += 2) expected.push_back("out" + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_names(dir.path), expected);
  for (int i = 0; i < THREADS * EACH; i += 2) {
    std::string written = read_file(dir.file("out" + std::to_string(i)));
    EXPECT_EQ(written.size(), text_of(i).size() + 1) << i;
    EXPECT_TRUE(written == crlf(text_of(i))) << i;
  }
}

}  // namespace
