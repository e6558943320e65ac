// Placeholder: the text file streams land separately.
#include "io/text_file.h"

TextFile* open_text_input(const char*) { return nullptr; }
TextFile* create_text_output(const char*) { return nullptr; }
char* read_text_line(char*, int, TextFile*) { return nullptr; }
int write_text_bytes(const char*, int, TextFile*) { return 0; }
int rewind_text_file(TextFile*) { return -1; }
int close_text_file(TextFile*) { return -1; }
bool text_file_failed(const TextFile*) { return false; }
bool text_file_is_path(const TextFile*, const char*) { return false; }
bool text_files_are_same(const TextFile*, const TextFile*) { return false; }
