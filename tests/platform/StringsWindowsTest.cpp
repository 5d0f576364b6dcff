// Tests of the string functions' upper case on Windows, where the program's text is
// UTF-8: only the ASCII letters are whole characters of one byte.
#include "ryl/Strings.h"

#include <gtest/gtest.h>

#include <string>

namespace ryl {
namespace {

TEST(UpperCase8Test, OnlyAsciiLettersInUtf8Text) {
  for (int b = 0; b < 256; ++b) {
    const int expected = b >= 'a' && b <= 'z' ? b - 0x20 : b;
    const std::string in(1, static_cast<char>(b));
    EXPECT_EQ(static_cast<unsigned char>(UpperCase8(in)[0]), expected) << "byte " << b;
  }
  EXPECT_EQ(UpperCase8("<libprefix>\xC5\xBC\xC3\xA9"), "<LIBPREFIX>\xC5\xBC\xC3\xA9");
}

}  // namespace
}  // namespace ryl
