// The run loop: from the command line to every converted match.
#pragma once

#include <string>

#include "engine/code_tables.h"
#include "engine/encoding.h"

// The program's entry; gives the exit status, 0 or -1.
int run_program(int argc, const char* const* argv);

// big5_to_gb for a BIG5 source, gb_to_big5 for a source bound for BIG5,
// none otherwise; as the flat tables the converter reads.
const CodePairs* choose_mapping(EncodingType source, EncodingType target);

enum ConfirmAnswer { CONFIRM_YES, CONFIRM_NO, CONFIRM_END, CONFIRM_FAILED };

// The "-p" question for one match, answered by single key presses;
// CONFIRM_FAILED when no key can be read (no terminal).
ConfirmAnswer confirm_match(const std::string& input_path);
