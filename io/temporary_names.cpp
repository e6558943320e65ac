/*
 * Builds a temporary name as a stem plus a suffix drawn from the caller's generator state, and
 * recognises one by form alone, so both sides must agree on mark, suffix length and letters.
 */
#include "io/temporary_names.h"

namespace {

constexpr char SUFFIX_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t MARK_LENGTH = sizeof TEMPORARY_MARK - 1;

bool is_suffix_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string temporary_name_stem(const std::string& output_name, size_t name_max) {
  size_t fixed = 1 + MARK_LENGTH + TEMPORARY_SUFFIX_LENGTH;
  // With name_max 255, fixed is 1 + 9 + 6 = 16 and 239 bytes of the name are kept; the test stops
  // the unsigned subtraction from wrapping.
  size_t keep = name_max > fixed ? name_max - fixed : 0;
  std::string stem(1, '.');
  stem.append(output_name, 0, keep);
  stem += TEMPORARY_MARK;
  return stem;
}

void append_temporary_suffix(std::string& stem, uint64_t& state) {
  for (size_t i = 0; i < TEMPORARY_SUFFIX_LENGTH; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the high ones choose the
    // letter.
    stem += SUFFIX_LETTERS[(state >> 33) % (sizeof SUFFIX_LETTERS - 1)];
  }
}

bool is_temporary_name(const std::string& name) {
  size_t tail = MARK_LENGTH + TEMPORARY_SUFFIX_LENGTH;
  if (name.size() < 1 + tail || name[0] != '.') return false;
  // Counted from the end, since the output's name may itself contain the mark.
  size_t mark_at = name.size() - tail;
  if (name.compare(mark_at, MARK_LENGTH, TEMPORARY_MARK) != 0) return false;
  for (size_t i = mark_at + MARK_LENGTH; i < name.size(); ++i)
    if (!is_suffix_letter(name[i])) return false;
  return true;
}
