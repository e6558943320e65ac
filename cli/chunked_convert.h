// One large input converted on several threads: after its first bytes, the
// input is read in chunks that end after an LF, each converted on a worker
// thread from the state a coder has at the start of a line, and the results
// are written in order. Before a chunk's bytes are written, the state it
// started from is checked against the state that the chunk before it ended
// in; where they differ (inside an HZ passage that spans the cut, say), the
// chunk is converted again, in order, from the right state. The output is
// thus byte for byte that of one thread.
#pragma once

#include <cstddef>

#include "engine/coder_result.h"
#include "engine/convert.h"
#include "engine/utf8_convert.h"
#include "io/text_file.h"

// Hands in[0, size) and the output's room to one coder call after another,
// `step(in, in_size, out, out_size, last)`, each given at least least_room,
// until all of it is read. False when a call made no progress: with the
// room it needs a coder always gets on, so the conversion stops rather than
// spin.
template <typename Step>
bool convert_span_into_output(TextFile* output, size_t least_room, const char* in, size_t size, bool last,
                              Step step) {
  size_t taken = 0;
  CoderProgress progress;
  do {
    TextRoom room = text_output_room(output, least_room);
    progress = step(in + taken, size - taken, room.bytes, room.size, last);
    put_text_output(output, progress.written);
    taken += progress.read;
    if (progress.result == CoderResult::OUTPUT_FULL && progress.read == 0 && progress.written == 0) return false;
  } while (progress.result == CoderResult::OUTPUT_FULL);
  return true;
}

// Below this many bytes an input is converted on the caller's thread alone
// (and the first this many bytes of a larger one): the threads' start and
// their buffers cost about what they save on the next 8 MiB.
constexpr size_t CHUNKED_INPUT_THRESHOLD = 8 << 20;
// The bytes of a chunk, at most: with about as many again for its output
// and two chunks and one more for each thread in flight, about 1.1 MiB of
// memory a thread. Smaller chunks cost more hand-overs than they save.
constexpr size_t CHUNK_SIZE = 256 << 10;

// The threads a large input is converted on when "-jN" does not say: the
// caller's thread reads the chunks and writes their outputs, and beyond a
// few converting threads it is what the whole waits for, while each
// further thread starts and touches buffers of its own. Measured on a
// shared 15-processor machine, wall time over one thread's: 134 MiB of
// dense GB to BIG5 0.61-0.79 on 4 threads, 0.61-0.64 on 8, 0.66-1.0 on
// 15; UTF-8 to HZ 0.59, 0.54, 0.62; 16 MiB of GB to BIG5 0.91, 1.03, 1.20.
constexpr int DEFAULT_CHUNK_THREADS = 4;

// What the chunked path did, for tests.
struct ChunkCounts {
  size_t chunks = 0;            // converted on the workers
  size_t converted_again = 0;   // of those, converted again in order
};

// How an input is converted: on `threads` threads (1: on the caller's,
// as it comes), in chunks of up to chunk_size bytes after the first
// threshold bytes.
struct ChunkPlan {
  int threads = 1;
  size_t threshold = CHUNKED_INPUT_THRESHOLD;
  size_t chunk_size = CHUNK_SIZE;
  ChunkCounts* counts = nullptr;
};

// A coder as the chunks take it.
template <typename State>
struct ChunkCoder {
  State start;  // at the input's current position
  State fresh;  // at the start of a line after the first, nothing pending
  CoderProgress (*step)(State& state, const char* in, size_t in_size, char* out, size_t out_size, bool last);
  // Clears what a state still holds but no longer uses (a lead byte once
  // nothing is pending), so that states that convert alike compare equal.
  void (*settle)(State& state);
  size_t least_room;
};

// The coders, from the state each starts an input with (write_crlf set for
// the UTF-8 coders); crlf for the converter. Each coder writes its own line
// ends, so the output passes its bytes on as they are.
ChunkCoder<ConverterState> converter_chunks(const ConverterState& start, bool crlf);
ChunkCoder<Utf8DecodeState> utf8_decode_chunks(const Utf8DecodeState& start);
ChunkCoder<Utf8EncodeState> utf8_encode_chunks(const Utf8EncodeState& start);

// Converts input from its current position to its end into output, as
// convert_text_file does (cli/transcode.h) and with the same result, on
// plan.threads threads once more than plan.threshold bytes have come. The
// output's line-end form (set_text_output_crlf_from_caller) is set here for
// each write. False when the coder stopped making progress.
template <typename State>
bool convert_in_chunks(TextFile* input, TextFile* output, const ChunkCoder<State>& coder, const ChunkPlan& plan);
