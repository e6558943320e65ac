// Buffered byte streams over one file in text mode: CR LF is read as LF,
// the first 0x1A ends the input, and every LF is written as CR LF.
#pragma once

#include "io/platform.h"

struct TextFile;

// Bytes asked of the file per fill of an input, and bytes gathered before an
// output goes to the file. Tests use them to place bytes at the boundaries.
constexpr size_t TEXT_READ_BUFFER_SIZE = 128 * 1024;
constexpr size_t TEXT_WRITE_BUFFER_SIZE = 128 * 1024;

// An input open for reading, or nullptr.
TextFile* open_text_input(const char* path);

// An output, or nullptr (nothing changed on disk). A regular file or a new
// name is written through a temporary file beside it and replaced only by
// close_text_file, whole; anything else is emptied at once and written in
// place (see platform_create_write).
TextFile* create_text_output(const char* path);

// Reads one line of at most size - 1 bytes (the LF kept) and ends it with a
// zero byte. nullptr at the end of the input, the buffer then untouched.
char* read_text_line(char* buffer, int size, TextFile* file);

// Writes count bytes; gives the count taken (less after a failed write-out).
int write_text_bytes(const char* bytes, int count, TextFile* file);

// Sets an input back to its first byte; 0, or -1 on a failure.
int rewind_text_file(TextFile* file);

// Writes out what is buffered, closes and frees the file, and puts a
// complete output in place; 0, or -1 when a write-out, the close or the
// replacement failed (the earlier file of that name then stays as it was).
int close_text_file(TextFile* file);

// Closes and frees an output without putting it in place: the earlier file
// of that name stays as it was (unless the output was written in place).
void discard_text_output(TextFile* file);

// True once a read or a write-out on the file has failed.
bool text_file_failed(const TextFile* file);

// The identity of the open file (compare with same_file_identity).
FileIdentity text_file_identity(const TextFile* file);

// True when the open file is the one that standard output writes to.
bool text_file_is_standard_output(const TextFile* file);
