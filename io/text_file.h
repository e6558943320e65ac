// Buffered byte streams over one file in text mode: CR LF is read as LF,
// the first 0x1A ends the input, and every LF is written as CR LF.
//
// The division of labour with the engine: a TextFile owns the file and its
// buffers and does the text-mode translation; the engine's converter and
// detector work on the stream's buffers in place. An input lends its
// delivered bytes (already translated) with text_input_bytes and is told how
// many were used with take_text_input; an output lends room for bytes whose
// line ends are still single LF with text_output_room, is told how many were
// put there with put_text_output, and makes each LF CR LF as it writes them
// to the file (or, after set_text_output_crlf_from_caller, takes bytes whose
// line ends are CR LF already). An output goes to the file while the
// caller fills more: a failed write shows at a later call or at the close.
//
// Failures follow platform.h: an open gives nullptr, a rewind or a close
// false, with the reason for platform_error() to give; a failed read or
// write-out marks the stream (text_file_failed) and keeps its reason
// (text_file_error).
#pragma once

#include <cstddef>

#include "io/platform.h"

struct TextFile;

// Bytes asked of the file per fill of an input, and bytes gathered before
// an output goes to the file (with single LF, or with the CR LF of a caller
// that writes its own). Tests use them to place bytes at the boundaries.
// The output's size is measured: larger ones convert a large file a little
// faster still, but take the peak memory of a run past 4 MiB.
constexpr size_t TEXT_READ_BUFFER_SIZE = 128 * 1024;
constexpr size_t TEXT_WRITE_BUFFER_SIZE = 384 * 1024;

// An input open for reading, or nullptr (also when no memory is left for
// the stream).
TextFile* open_text_input(const char* path);

// An output, or nullptr (nothing changed on disk). A regular file or a new
// name is written through a temporary file beside it and replaced only by
// close_text_file, whole; anything else is emptied at once and written in
// place (see platform_create_write).
TextFile* create_text_output(const char* path);

// Standard input as a text input, or nullptr. It is never sought: with a
// keep_limit, the first bytes read (up to that many) are kept in memory, so
// that one rewind_text_input gives them again before the rest; the input
// then ends at that limit until it is rewound (text_input_keep_full).
TextFile* open_standard_text_input(size_t keep_limit);

// True once an input of open_standard_text_input has kept its limit and
// not been rewound since: its end there is not the end of the text.
bool text_input_keep_full(const TextFile* file);

// Standard output as a text output, or nullptr: written where it stands,
// in place, and never closed itself.
TextFile* create_standard_text_output();

// An output as create_text_output makes it through a temporary file, or
// nullptr: also, with nothing changed, for one that it would write in place.
TextFile* create_text_replacement(const char* path);

// The delivered bytes of an input that are not yet taken, in place in its
// buffer; the input is filled again first when all have been taken. An
// empty span at the end of the input (the end of the file, a 0x1A, or a
// failed read).
struct TextBytes {
  const char* bytes;
  size_t size;
};
TextBytes text_input_bytes(TextFile* file);

// Marks the first count bytes of the last text_input_bytes as used.
void take_text_input(TextFile* file, size_t count);

// The most room an output can promise at once: what it gives even when its
// buffers could not be allocated (then it goes to the file in steps of this
// size). A coder that needs more room for each call cannot be run over it.
constexpr size_t TEXT_OUTPUT_ROOM_LIMIT = 64;

// Room in an output's buffer, at least `at_least` bytes, which must not
// pass TEXT_OUTPUT_ROOM_LIMIT (a larger wish gets that much): the buffered
// bytes are written out first when less is left. After a failed write-out
// the room is still given, and what is put there is dropped.
struct TextRoom {
  char* bytes;
  size_t size;
};
TextRoom text_output_room(TextFile* file, size_t at_least);

// Marks count bytes at the start of the last text_output_room as written.
void put_text_output(TextFile* file, size_t count);

// From now on the bytes put into the output hold their final line ends
// (CR LF or LF, the caller's) and go to the file as they are (true), or
// hold single LF, each made CR LF on the way out (false, as at the start). May change between
// calls; the bytes put before keep the form they were put in.
void set_text_output_crlf_from_caller(TextFile* file, bool crlf_from_caller);

// Sets an input back to its first byte; false on a failure.
bool rewind_text_input(TextFile* file);

// Writes out what is buffered, closes and frees the file, and puts a
// complete output in place; false when a write-out, the close or the
// replacement failed (the earlier file of that name then stays as it was).
// With `written`, an output's stamp once its last byte is written (its
// identity unknown when it could not be looked at).
bool close_text_file(TextFile* file, FileStamp* written = nullptr);

// Writes out what is buffered, closes and frees an output of
// create_text_replacement, and leaves its temporary file for
// platform_finish_pending to put in place or remove; false (the temporary
// file removed) when a write-out or the close failed. `written` as for
// close_text_file.
bool close_text_output_pending(TextFile* file, PendingOutput* pending, FileStamp* written = nullptr);

// Closes and frees an output without putting it in place: the earlier file
// of that name stays as it was (unless the output was written in place).
void discard_text_output(TextFile* file);

// True once a read or a write-out on the file has failed.
bool text_file_failed(const TextFile* file);

// platform_error() of the file's first failed read or write-out, or 0.
int text_file_error(const TextFile* file);

// The identity of the open file (compare with same_file_identity); an
// input's as its open found it.
FileIdentity text_file_identity(const TextFile* file);

// The buffers of a stream are kept, once it is closed, for the next one on
// the same thread (one input's and one output's), so that a run over many
// small files does not allocate them for each; this frees those kept on
// the calling thread. A thread's are freed when it ends.
void release_spare_text_buffers();

// True when the open file is the one that standard output writes to.
bool text_file_is_standard_output(const TextFile* file);

// True when a write-out failed as the output is a pipe whose reader has gone.
bool text_file_broken_pipe(const TextFile* file);
