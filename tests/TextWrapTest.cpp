// Tests of text laid out in lines: wrapped and indented, and padded.
#include "ryl/TextWrap.h"

#include <gtest/gtest.h>

#include <string>

namespace ryl {
namespace {

struct WrapCase {
  std::string text;
  std::int32_t maxLen, indent;
  bool indentFirst;
  std::string expected;
};

TEST(WrapIndentedTextTest, Table) {
  const WrapCase cases[] = {
      {"short", 10, 2, false, "short"},
      {"ab", 10, 2, false, "ab"},                              // not longer than the indent
      {"aaaa bbbb cccc", 0, 2, false, "aaaa bbbb cccc"},       // width 0 leaves it
      {"aaaa bbbb cccc", -5, 2, false, "aaaa bbbb cccc"},      // negative width leaves it
      {"aaaa bbbb cccc", 10, 2, false, "aaaa bbbb \n  cccc"},  // the first line is not trimmed
      {"aaaa bbbb c", 12, 2, false, "aaaa bbbb c"},            // shorter than the width: whole
      {"aaaa bbbb c", 11, 2, false, "aaaa bbbb \n  c"},        // exactly the width: searched
      {"aaaa bbbbb.", 11, 0, false, "aaaa bbbbb."},            // exactly the width, ends in a break char
      {"aaaa bbbbbb", 11, 0, false, "aaaa \nbbbbbb"},          // broken after its last break char
      {"abcdefghijkl", 5, 1, false, "abcde\n fghi\n jkl"},     // no break char: cut at the width
      {"aa bb cc dd", 6, 2, true, "  aa\n  bb\n  cc\n  dd"},
      {"a-b-c-d", 4, 0, false, "a-b-\nc-d"},
      {"x          y", 4, 1, false, "x   \n \n \n y"},  // blank pieces keep their indent
      {"abc def", 2, 2, false, "ab\n  c def"},          // no room beside the indent: rest on one line
  };
  for (const WrapCase& c : cases)
    EXPECT_EQ(WrapIndentedText(c.text, c.maxLen, c.indent, c.indentFirst, ' ', "\n"), c.expected)
        << "text: " << c.text << " width " << c.maxLen;
  // Only blanks are trimmed off the end, not a visible line break.
  EXPECT_EQ(WrapIndentedText("aa bb cc", 5, 2, false, '.', "|"), "aa |..bb|..cc|");
}

TEST(PadRightTest, PadsOnlyShorterStrings) {
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcd", 2), "abcd");
  EXPECT_EQ(PadRight("", 3, '*'), "***");
  EXPECT_EQ(PadRight("ab", -1), "ab");
}

}  // namespace
}  // namespace ryl
