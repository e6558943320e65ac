// Between the portable search (io/search.cpp) and the platform files: each
// platform lists the matches of a pattern once, when the search starts, and
// the portable part hands them out one by one.
#pragma once

#include <vector>

#include "io/platform.h"

// Appends every match of the pattern, in the order the search gives them.
// False when the directory cannot be searched.
bool list_platform_matches(const char* pattern, std::vector<FileMatch>* matches);
