// Path and name rules: where inputs are read from and outputs written to.
#pragma once

#include <optional>
#include <string>

#include "engine/encoding.h"

#ifdef _WIN32
// "\" is the separator that the program adds; "/" is recognised as one too.
constexpr char PATH_SEPARATOR = '\\';
constexpr const char* PATH_SEPARATORS = "\\/";
// Windows' shells pass wildcards on to the program.
constexpr bool SHELL_EXPANDS_WILDCARDS = false;
#else
constexpr char PATH_SEPARATOR = '/';
constexpr const char* PATH_SEPARATORS = "/";
// A POSIX shell expands an unquoted wildcard before the program starts.
constexpr bool SHELL_EXPANDS_WILDCARDS = true;
#endif

// The pattern up to and including its last separator; empty without one.
std::string input_dir_prefix(const std::string& input_pattern);

// True when the text holds a wildcard, "*" or "?".
bool holds_wildcard(const std::string& text);

struct OutputPlace {
  std::string output_dir;           // ends in a separator; empty unless a directory
  bool output_dir_missing = false;  // made before the run's first output
  bool single_output = false;       // the argument is the one output file
};

// Decided once, before the search: a directory, one output file, or neither.
// An existing directory, or any argument that ends in a separator, is a
// directory; any other argument is the one output file.
OutputPlace resolve_output_arg(const std::optional<std::string>& output_arg);

struct SplitName {
  std::string base_name;
  std::optional<std::string> extension;  // lower-cased (A-Z only)
};

// Splits at the last "." that is not the first character.
SplitName split_file_name(const std::string& name);

// ENC_HZ for "hz"; ENC_GB for "gb", "gbk", "gb18030"; ENC_BIG5 for "big5",
// "b5", "hkscs"; ENC_UTF8 for "utf8", "u8"; nullopt otherwise.
std::optional<EncodingType> encoding_by_extension(const std::optional<std::string>& extension);

// "hz", "gb", "b5" or "utf8".
const char* extension_for(EncodingType target);

std::string build_output_path(const std::string& output_dir, const std::string& base_name,
                              const std::string& extension);
