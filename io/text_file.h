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

// An output created or emptied at once, or nullptr (nothing changed on disk).
TextFile* create_text_output(const char* path);

// Reads one line of at most size - 1 bytes (the LF kept) and ends it with a
// zero byte. nullptr at the end of the input, the buffer then untouched.
char* read_text_line(char* buffer, int size, TextFile* file);

// Writes count bytes; gives the count taken (less after a failed write-out).
int write_text_bytes(const char* bytes, int count, TextFile* file);

// Sets an input back to its first byte; 0, or -1 on a failure.
int rewind_text_file(TextFile* file);

// Writes out what is buffered, closes and frees the file; 0, or -1 when the
// write-out or the close failed.
int close_text_file(TextFile* file);

// True once a read or a write-out on the file has failed.
bool text_file_failed(const TextFile* file);

// True when the path names the same file as the open one (links followed).
bool text_file_is_path(const TextFile* file, const char* path);

// True when the two open files are one and the same file.
bool text_files_are_same(const TextFile* a, const TextFile* b);
