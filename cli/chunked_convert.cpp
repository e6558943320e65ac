#include "cli/chunked_convert.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "io/platform.h"
#include "io/workers.h"

namespace {

// The bytes a coder keeps from its last character carry nothing once the
// pending state no longer holds them: they are cleared before states are
// compared.
void settle_converter(ConverterState& state) {
  int held = 0;
  if (state.pending == PendingByte::LEAD) held = 1;
  if (state.pending == PendingByte::LEAD_DIGIT) held = 2;
  if (state.pending == PendingByte::LEAD_DIGIT_LEAD) held = 3;
  if (held < 1) state.lead = 0;
  if (held < 2) state.digit = 0;
  if (held < 3) state.second_lead = 0;
}

void settle_utf8_decode(Utf8DecodeState& state) {
  size_t held = 0;
  if (state.pending == DecodePending::LEAD) held = 1;
  if (state.pending == DecodePending::LEAD_DIGIT) held = 2;
  if (state.pending == DecodePending::LEAD_DIGIT_LEAD) held = 3;
  for (size_t i = held; i < sizeof state.held; ++i) state.held[i] = 0;
}

// No sequence under way: the code point of the last one carries nothing.
void settle_utf8_encode(Utf8EncodeState& state) {
  if (state.needed == 0) state.code_point = 0;
}

template <typename State>
ChunkCoder<State> coder_of(const State& start, CoderProgress (*step)(State&, const char*, size_t, char*, size_t, bool),
                           void (*settle)(State&), size_t least_room) {
  ChunkCoder<State> coder{start, start, step, settle, least_room};
  settle(coder.fresh);
  return coder;
}

// Converts in[0, size) into the output through its own room, as one
// thread does; false when the coder made no progress.
template <typename State>
bool convert_into_output(const ChunkCoder<State>& coder, State& state, const char* in, size_t size, bool last,
                         TextFile* output) {
  return convert_span_into_output(output, coder.least_room, in, size, last,
                                  [&](const char* from, size_t from_size, char* to, size_t to_size, bool end) {
                                    return coder.step(state, from, from_size, to, to_size, end);
                                  });
}

// Converts the delivered bytes on this thread until `most` of them have
// been taken or the input ends, when the end is applied and *finished set
// (also when the output has failed: the rest would only be dropped).
template <typename State>
bool convert_here(TextFile* input, TextFile* output, const ChunkCoder<State>& coder, State& state, size_t most,
                  bool* finished) {
  set_text_output_crlf_from_caller(output, true);
  for (size_t taken = 0; taken < most;) {
    if (text_file_failed(output)) {
      *finished = true;
      return true;
    }
    TextBytes bytes = text_input_bytes(input);
    if (bytes.size == 0) {
      *finished = true;
      return convert_into_output(coder, state, nullptr, 0, true, output);
    }
    size_t take = std::min(bytes.size, most - taken);
    if (!convert_into_output(coder, state, bytes.bytes, take, false, output)) return false;
    take_text_input(input, take);
    taken += take;
  }
  return true;
}

void put_bytes(TextFile* output, const char* bytes, size_t count) {
  while (count > 0) {
    TextRoom room = text_output_room(output, std::min(count, TEXT_OUTPUT_ROOM_LIMIT));
    size_t take = std::min(room.size, count);
    std::memcpy(room.bytes, bytes, take);
    put_text_output(output, take);
    bytes += take;
    count -= take;
  }
}

template <typename State>
struct Chunk {
  char* in = nullptr;  // chunk_size bytes
  size_t filled = 0;   // bytes read into it
  size_t size = 0;     // the chunk's: up to its last LF; the rest starts the next chunk
  char* out = nullptr;
  size_t out_size = 0;
  size_t out_capacity = 0;
  size_t number = 0;   // in the input's order
  State start{};
  State end{};
  bool converted = false;  // by its worker; else (no memory, no progress) it is converted in order
};

// The chunks in flight, by place (chunk number modulo their count), and
// what the puts in order share: each worker, its chunk converted, waits for
// the job of the chunk before it and then puts its own, so that the output
// and `state` are used by one thread at a time, in chunk order.
template <typename State>
struct ChunkRun {
  const ChunkCoder<State>* coder = nullptr;
  std::vector<Chunk<State>> chunks;
  WorkerPool* pool = nullptr;
  TextFile* output = nullptr;
  ChunkCounts* counts = nullptr;
  State state{};  // where the output has got to
  std::atomic<bool> ended{false};  // the output failed or the coder stalled: no more puts
  bool stalled = false;
};

// At least `room` bytes free after the chunk's output; false when no memory
// is left for them.
template <typename State>
bool reserve_output(Chunk<State>& chunk, size_t room) {
  if (chunk.out_capacity - chunk.out_size >= room) return true;
  size_t capacity = std::max(2 * chunk.out_capacity, chunk.out_size + room);
  char* out = new (std::nothrow) char[capacity];
  if (!out) return false;
  if (chunk.out_size > 0) std::memcpy(out, chunk.out, chunk.out_size);
  delete[] chunk.out;
  chunk.out = out;
  chunk.out_capacity = capacity;
  return true;
}

// The chunk from its start state, its output in final form.
template <typename State>
void convert_chunk_alone(const ChunkCoder<State>& coder, Chunk<State>& chunk) {
  chunk.end = chunk.start;
  chunk.out_size = 0;
  chunk.converted = false;
  for (size_t taken = 0;;) {
    size_t left = chunk.size - taken;
    if (!reserve_output(chunk, std::max(coder.least_room, left + coder.least_room))) return;
    char* room = chunk.out + chunk.out_size;
    size_t room_size = chunk.out_capacity - chunk.out_size;
    CoderProgress progress = coder.step(chunk.end, chunk.in + taken, left, room, room_size, false);
    taken += progress.read;
    chunk.out_size += progress.written;
    if (progress.result == CoderResult::INPUT_EMPTY) break;
    if (progress.read == 0 && progress.written == 0) return;
  }
  chunk.converted = true;
}

// Fills the chunk with the bytes after the last chunk's cut, then from the
// input, and cuts it after its last LF (a chunk without one is cut where it
// is full); *at_end once the input has no more.
template <typename State>
void fill_chunk(TextFile* input, Chunk<State>& chunk, size_t capacity, const char* carried, size_t carried_size,
                bool* at_end) {
  if (carried_size > 0) std::memcpy(chunk.in, carried, carried_size);
  chunk.filled = carried_size;
  while (chunk.filled < capacity) {
    TextBytes bytes = text_input_bytes(input);
    if (bytes.size == 0) {
      *at_end = true;
      chunk.size = chunk.filled;
      return;
    }
    size_t take = std::min(bytes.size, capacity - chunk.filled);
    std::memcpy(chunk.in + chunk.filled, bytes.bytes, take);
    take_text_input(input, take);
    chunk.filled += take;
  }
  chunk.size = chunk.filled;
  for (size_t i = chunk.filled; i > 0; --i) {
    if (chunk.in[i - 1] == '\n') {
      chunk.size = i;
      break;
    }
  }
}

template <typename State>
void free_chunks(ChunkRun<State>& run) {
  for (Chunk<State>& chunk : run.chunks) {
    delete[] chunk.in;
    delete[] chunk.out;
  }
}

// A chunk's turn: its output when it started from the state the output
// has reached, else the chunk converted again from that state here. False
// when the coder made no progress.
template <typename State>
bool put_chunk(TextFile* output, const ChunkCoder<State>& coder, State& state, Chunk<State>& chunk,
               ChunkCounts* counts) {
  State settled = state;
  coder.settle(settled);
  if (chunk.converted && settled == chunk.start) {
    set_text_output_crlf_from_caller(output, true);
    put_bytes(output, chunk.out, chunk.out_size);
    state = chunk.end;
    return true;
  }
  if (counts) ++counts->converted_again;
  set_text_output_crlf_from_caller(output, true);
  return convert_into_output(coder, state, chunk.in, chunk.size, false, output);
}

// A worker's job: its chunk converted, then put in its turn.
template <typename State>
void convert_chunk(void* context, size_t place) {
  ChunkRun<State>& run = *static_cast<ChunkRun<State>*>(context);
  const ChunkCoder<State>& coder = *run.coder;
  Chunk<State>& chunk = run.chunks[place];
  convert_chunk_alone(coder, chunk);
  if (chunk.number > 0) wait_for_job(run.pool, (chunk.number - 1) % run.chunks.size());
  if (run.ended.load()) return;
  if (!put_chunk(run.output, coder, run.state, chunk, run.counts)) run.stalled = true;
  if (run.stalled || text_file_failed(run.output)) run.ended.store(true);
}

// The rest of the input in chunks on the pool's workers. A place is
// filled again once the job of the chunk after its last one is done: that
// job has waited for it.
template <typename State>
void convert_chunks(TextFile* input, ChunkRun<State>& run, size_t chunk_size) {
  const size_t slots = run.chunks.size();
  bool at_end = false;
  const char* carried = nullptr;
  size_t carried_size = 0;
  size_t handed = 0;
  for (; !at_end && !run.ended.load(); ++handed) {
    if (handed + 1 >= slots) wait_for_job(run.pool, (handed + 1 - slots) % slots);
    Chunk<State>& chunk = run.chunks[handed % slots];
    fill_chunk(input, chunk, chunk_size, carried, carried_size, &at_end);
    if (chunk.size == 0) break;
    carried = chunk.in + chunk.size;
    carried_size = chunk.filled - chunk.size;
    chunk.number = handed;
    chunk.start = handed == 0 ? run.state : run.coder->fresh;
    run.coder->settle(chunk.start);
    if (run.counts) ++run.counts->chunks;
    hand_job(run.pool, handed % slots);
  }
  if (handed > 0) wait_for_job(run.pool, (handed - 1) % slots);
}

}  // namespace

ChunkCoder<ConverterState> converter_chunks(const ConverterState& start, bool crlf) {
  // The converter writes CR LF itself, as the UTF-8 coders do.
  ConverterState state = start;
  state.write_crlf = crlf;
  return coder_of(state, convert_bytes, settle_converter, convert_room_needed());
}

ChunkCoder<Utf8DecodeState> utf8_decode_chunks(const Utf8DecodeState& start) {
  return coder_of(start, decode_to_utf8, settle_utf8_decode, UTF8_DECODE_MIN_ROOM);
}

ChunkCoder<Utf8EncodeState> utf8_encode_chunks(const Utf8EncodeState& start) {
  ChunkCoder<Utf8EncodeState> coder = coder_of(start, encode_from_utf8, settle_utf8_encode, UTF8_ENCODE_MIN_ROOM);
  // A later chunk starts after an LF, never at the very start: a byte order
  // mark there is a character.
  coder.fresh.at_start = false;
  return coder;
}

template <typename State>
bool convert_in_chunks(TextFile* input, TextFile* output, const ChunkCoder<State>& coder, const ChunkPlan& plan) {
  State state = coder.start;
  bool finished = false;
  size_t first = plan.threads > 1 ? plan.threshold : SIZE_MAX;
  if (!convert_here(input, output, coder, state, first, &finished)) return false;
  if (finished) return true;

  // Two chunks for each thread and one more: one converted, one read ahead
  // or awaiting its turn.
  ChunkRun<State> run;
  run.coder = &coder;
  run.output = output;
  run.counts = plan.counts;
  run.state = state;
  size_t chunk_size = std::max<size_t>(plan.chunk_size, 1);
  run.chunks.resize(2 * static_cast<size_t>(plan.threads) + 1);
  bool ready = true;
  for (Chunk<State>& chunk : run.chunks) {
    chunk.in = new (std::nothrow) char[chunk_size];
    ready = ready && chunk.in && reserve_output(chunk, chunk_size + chunk_size / 2 + coder.least_room);
  }
  run.pool = ready ? start_workers(plan.threads, run.chunks.size(), convert_chunk<State>, &run) : nullptr;
  if (run.pool) {
    // The chunks' outputs are written one at a time: the output keeps its
    // thread for the writes.
    platform_set_outputs_on_threads(false);
    convert_chunks(input, run, chunk_size);
    stop_workers(run.pool);
    state = run.state;
  }
  free_chunks(run);
  if (run.stalled) return false;
  // The end of the input, or the whole rest where no thread could be had.
  return convert_here(input, output, coder, state, SIZE_MAX, &finished);
}

template bool convert_in_chunks(TextFile*, TextFile*, const ChunkCoder<ConverterState>&, const ChunkPlan&);
template bool convert_in_chunks(TextFile*, TextFile*, const ChunkCoder<Utf8DecodeState>&, const ChunkPlan&);
template bool convert_in_chunks(TextFile*, TextFile*, const ChunkCoder<Utf8EncodeState>&, const ChunkPlan&);
