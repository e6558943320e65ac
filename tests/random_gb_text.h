// Random GB2312 text for the properties of HZ output: GB2312 characters
// (symbols of row 0xA1 and hanzi), printable ASCII, line ends and tildes at
// every place (alone, doubled, before a character, a line end, a "}" or the
// end), but never "~{", which would start an HZ passage of the text itself.
// Some texts have no line end at all, so that their lines come in pieces.
#pragma once

#include <random>
#include <string>

inline std::string random_gb_text(std::mt19937& rng, size_t length) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> row(0xB0, 0xF7);
  std::uniform_int_distribution<int> cell(0xA1, 0xFE);
  std::uniform_int_distribution<int> ascii(0x20, 0x7D);
  int lf_percent = std::uniform_int_distribution<int>(0, 5)(rng);
  std::string text;
  while (text.size() < length) {
    int roll = percent(rng);
    bool after_tilde = !text.empty() && text.back() == '~';
    if (roll < lf_percent) {
      text += '\n';
    } else if (roll < 35) {
      text += '~';
    } else if (roll < 40) {
      text += '}';
    } else if (roll < 70) {
      int lead = roll < 45 ? 0xA1 : row(rng);
      int trail = cell(rng);
      if (lead == 0xD7 && trail >= 0xFA) trail -= 0x10;  // 0xD7FA-0xD7FE are empty
      text += static_cast<char>(lead);
      text += static_cast<char>(trail);
    } else {
      char c = static_cast<char>(ascii(rng));
      if (c == '{' && after_tilde) c = '{' - 1;
      text += c;
    }
  }
  return text;
}
