// The tilde grammar over every byte after a tilde, in each place and for
// each kind of input: only the few bytes HZ names mean anything, and every
// other byte (CR, a zero byte, '}' outside, '{' inside) falls to the
// default of its place.
#include <gtest/gtest.h>

#include "engine/hz_grammar.h"

namespace {

struct Named {
  uint8_t next;
  TildeMeaning meaning;
};

TEST(HzGrammar, OutsideHzInput) {
  const Named named[] = {{'{', TildeMeaning::OPEN_PASSAGE},
                         {'~', TildeMeaning::ONE_TILDE},
                         {'\n', TildeMeaning::LINE_CONTINUATION}};
  for (unsigned next = 0; next < 256; ++next) {
    TildeMeaning expected = TildeMeaning::TILDE_THEN_BYTE;
    for (const Named& n : named)
      if (n.next == next) expected = n.meaning;
    EXPECT_EQ(tilde_outside_passage(static_cast<uint8_t>(next), true), expected) << "byte " << next;
  }
}

TEST(HzGrammar, OutsideGbBig5Input) {
  const Named named[] = {{'{', TildeMeaning::OPEN_PASSAGE},
                         {'~', TildeMeaning::TWO_TILDES},
                         {'\n', TildeMeaning::TILDE_LINE_END}};
  for (unsigned next = 0; next < 256; ++next) {
    TildeMeaning expected = TildeMeaning::TILDE_THEN_BYTE;
    for (const Named& n : named)
      if (n.next == next) expected = n.meaning;
    EXPECT_EQ(tilde_outside_passage(static_cast<uint8_t>(next), false), expected) << "byte " << next;
  }
}

TEST(HzGrammar, InsidePassage) {
  const Named named[] = {{'}', TildeMeaning::CLOSE_PASSAGE},
                         {'~', TildeMeaning::ONE_TILDE},
                         {'\n', TildeMeaning::LINE_END}};
  for (unsigned next = 0; next < 256; ++next) {
    TildeMeaning expected = TildeMeaning::DROPPED;
    for (const Named& n : named)
      if (n.next == next) expected = n.meaning;
    EXPECT_EQ(tilde_inside_passage(static_cast<uint8_t>(next)), expected) << "byte " << next;
  }
}

// The loops fold the grammar at compile time.
static_assert(tilde_outside_passage('{', true) == TildeMeaning::OPEN_PASSAGE);
static_assert(tilde_inside_passage('}') == TildeMeaning::CLOSE_PASSAGE);

}  // namespace
