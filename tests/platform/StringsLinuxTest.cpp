// Tests of the string functions' upper case on Linux: the Windows-1252 rules, in which
// a template's Western letters match across case.
#include "ryl/Strings.h"

#include <gtest/gtest.h>

#include <string>

#include "ryl/StrList.h"

namespace ryl {
namespace {

TEST(UpperCase8Test, FollowsWindows1252Rules) {
  for (int b = 0; b < 256; ++b) {
    int expected = b;
    if (b >= 'a' && b <= 'z') expected = b - 0x20;
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) expected = b - 0x20;
    if (b == 0x9A) expected = 0x8A;
    if (b == 0x9C) expected = 0x8C;
    if (b == 0x9E) expected = 0x8E;
    if (b == 0xFF) expected = 0x9F;
    const std::string in(1, static_cast<char>(b));
    EXPECT_EQ(static_cast<unsigned char>(UpperCase8(in)[0]), expected) << "byte " << b;
  }
}

TEST(UpperCase8Test, Windows1252LettersMatchAcrossCase) {
  EXPECT_EQ(ReplaceAll("\xE9T\xC9", "\xC9t\xE9", "!", true), "!");
  EXPECT_EQ(ReplaceAll("\xFF", "\x9F", "Y", true), "Y");  // y with diaeresis: its upper case is 0x9F
  // The list's case-insensitive hashes too.
  TRyStrList list;
  PSLItem e1 = list.Add("caf\xE9");
  PSLItem e2 = list.Add("CAF\xC9");
  EXPECT_EQ(e1->Hashes.XxHashCI, e2->Hashes.XxHashCI);
  EXPECT_EQ(e1->Hashes.SimpleHashCI, e2->Hashes.SimpleHashCI);
}

}  // namespace
}  // namespace ryl
