// Between the Windows search and the other Windows platform files: the path
// through which a name that the search listed is opened as it stands.
#pragma once

#include <string>

// Windows drops a trailing "." or " " from the last part of a plain path, so
// "notes." would open "notes". A path whose last part ends so is given in
// the "\\?\" form of its full path, which Windows takes literally; any
// other path is given back unchanged.
std::string literal_win32_path(const char* path);
