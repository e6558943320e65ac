/*
 * Turns path arguments and file names into encodings and output paths. A name is split, its
 * lower-cased extension may give the source encoding, and its base name is joined to the target's
 * extension. Nothing is kept between calls, and only resolving the output argument consults the
 * file system. Directory strings carry their trailing separator, so that joining is plain
 * concatenation.
 */
#include "cli/paths.h"

#include <string_view>

#include "io/platform.h"

std::string input_dir_prefix(const std::string& input_pattern) {
  size_t last = input_pattern.find_last_of(PATH_SEPARATORS);
  return last == std::string::npos ? std::string() : input_pattern.substr(0, last + 1);
}

bool holds_wildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

static bool ends_in_separator(const std::string& path) {
  return !path.empty() && std::string_view(PATH_SEPARATORS).find(path.back()) != std::string_view::npos;
}

OutputPlace resolve_output_arg(const std::optional<std::string>& output_arg) {
  OutputPlace place;
  if (!output_arg) return place;
  if (path_is_directory(output_arg->c_str())) {
    place.output_dir = *output_arg;
    // build_output_path adds no separator: without this, "out" and "a" would give "outa.b5"
    // instead of "out/a.b5".
    if (!ends_in_separator(place.output_dir)) place.output_dir += PATH_SEPARATOR;
    return place;
  }
  // Reached only when no such directory exists, so the trailing separator alone marks the argument
  // as a folder.
  if (ends_in_separator(*output_arg)) {
    place.output_dir = *output_arg;
    place.output_dir_missing = true;
    return place;
  }
  place.single_output = true;
  return place;
}

SplitName split_file_name(const std::string& name) {
  SplitName split;
  // The first character never starts an extension: ".gb" has none.
  size_t dot = name.size() > 1 ? name.rfind('.') : std::string::npos;
  if (dot == std::string::npos || dot == 0) {
    split.base_name = name;
    return split;
  }
  // "a.tar.GB" gives "a.tar" and "gb"; "memo." gives "memo" and an empty extension, which is not
  // nullopt but names no encoding either.
  split.base_name = name.substr(0, dot);
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  split.extension = extension;
  return split;
}

std::optional<EncodingType> encoding_by_extension(const std::optional<std::string>& extension) {
  if (!extension) return std::nullopt;
  if (*extension == "hz") return ENC_HZ;
  // GBK and GB18030 files are read as GB; Big5-HKSCS files as BIG5.
  if (*extension == "gb" || *extension == "gbk" || *extension == "gb18030") return ENC_GB;
  if (*extension == "big5" || *extension == "b5" || *extension == "hkscs") return ENC_BIG5;
  if (*extension == "utf8" || *extension == "u8") return ENC_UTF8;
  return std::nullopt;
}

const char* extension_for(EncodingType target) {
  switch (target) {
    case ENC_HZ: return "hz";
    case ENC_GB: return "gb";
    case ENC_UTF8: return "utf8";
    // Every other value, ENC_AUTO and ENC_PLAIN included, gets the BIG5 name.
    default: return "b5";
  }
}

std::string build_output_path(const std::string& output_dir, const std::string& base_name,
                              const std::string& extension) {
  return output_dir + base_name + "." + extension;
}
