// The run loop: from the command line to every converted match.
#pragma once

#include <string>

// The program's entry; gives the exit status, 0 or -1.
int run_program(int argc, const char* const* argv);

enum ConfirmAnswer { CONFIRM_YES, CONFIRM_NO, CONFIRM_END, CONFIRM_FAILED };

// The "-p" question for one match, answered by single key presses;
// CONFIRM_FAILED when no key can be read (no terminal).
ConfirmAnswer confirm_match(const std::string& input_path);
