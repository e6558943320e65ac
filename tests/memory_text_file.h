// An in-memory stand-in for the text file streams, linked into the unit
// tests of the converter and the detector instead of io/text_file.cpp. An
// input delivers given bytes (already in their translated form) with the
// same line rules; an output records every write call separately, so that
// tests can see how many writes were made and what each held.
#pragma once

#include <string>
#include <vector>

#include "io/text_file.h"

TextFile* memory_input(const std::string& delivered_bytes);
TextFile* memory_output();

// Every write_text_bytes call on an output, in order, one string each.
const std::vector<std::string>& memory_writes(const TextFile* output);

// All the bytes written to an output.
std::string memory_written(const TextFile* output);

// How many lines read_text_line has given so far from an input.
int memory_lines_read(const TextFile* input);

// Frees a memory file (close_text_file does the same).
void memory_free(TextFile* file);
