// The names of the temporary files that outputs are written to before they
// replace their file: "." + the output's name + ".hanswap-" + six letters
// or digits, in the output's directory. The output's name is cut where the
// whole would not fit the directory's name limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr char TEMPORARY_MARK[] = ".hanswap-";
constexpr size_t TEMPORARY_SUFFIX_LENGTH = 6;

// ".NAME.hanswap-" for the output's bare name, NAME cut so that the stem and
// its suffix are at most name_max bytes.
std::string temporary_name_stem(const std::string& output_name, size_t name_max);

// Appends the six random characters, stepping the generator's state (which
// the caller seeds with something that differs between processes).
void append_temporary_suffix(std::string& stem, uint64_t& state);

// True for a name of the temporaries' form, which the search passes over:
// a leftover of a run that was killed is never converted.
bool is_temporary_name(const std::string& name);
