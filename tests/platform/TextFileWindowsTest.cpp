// Tests of values in a template's encoding on Windows: UTF-8, or the system's ANSI code
// page, which is what Delphi's compiler reads a file without a byte order mark in.
#include "ryl/TextFile.h"

#include <gtest/gtest.h>

#include <string>

namespace ryl {
namespace {

// The program's own code page is UTF-8 by its manifest; the file's is the system's.
TEST(WindowsTextEncodingTest, TheFilesCodePageIsTheSystems) {
  EXPECT_NE(FileCodePage(), 0u);
  EXPECT_NE(FileCodePage(), 65001u) << "the process's code page, not the system's";
}

TEST(WindowsTextEncodingTest, ValuesInWindows1252) {
  if (FileCodePage() != 1252) GTEST_SKIP() << "the system's code page is " << FileCodePage();
  const struct {
    std::string_view utf8;
    std::optional<std::string> ansi;
  } cases[] = {
      {"r\xC3\xA9seau", "r\xE9seau"},      // é
      {"\xE2\x82\xAC 5", "\x80 5"},        // the euro sign
      {"\xC5\x93uvre", "\x9Cuvre"},        // œ
      {"\xCE\xA9", std::nullopt},          // Ω: never its look-alike O, nor '?'
      {"Za\xC5\xBC", std::nullopt},        // ż
      {"\xF0\x9F\x98\x80", std::nullopt},  // beyond the BMP
      {"r\xE9seau", std::nullopt},         // no UTF-8 at all
  };
  for (const auto& c : cases) EXPECT_EQ(TextInEncoding(c.utf8, teAnsi), c.ansi) << c.utf8;
}

TEST(WindowsTextEncodingTest, ValuesInUtf8AreTheProgramsText) {
  EXPECT_EQ(TextInEncoding("\xCE\xA9 r\xC3\xA9seau", teUtf8), "\xCE\xA9 r\xC3\xA9seau");
  EXPECT_EQ(TextInEncoding("r\xE9seau", teUtf8), std::nullopt);
}

}  // namespace
}  // namespace ryl
