// Tests of values in a template's encoding on POSIX, where text is bytes as they are.
#include "ryl/TextFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "TestFiles.h"

namespace ryl {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(PosixTextEncodingTest, ValuesAreTheBytesGiven) {
  EXPECT_EQ(FileCodePage(), 0u);
  for (const TTextEncoding encoding : {teAnsi, teUtf8})
    for (const std::string_view value : {"r\xC3\xA9seau", "r\xE9seau", "\xFF\xFE", "\xCE\xA9"})
      EXPECT_EQ(TextInEncoding(value, encoding), std::string(value));
}

// Every step after the open reads what was opened: a template replaced by a rename
// meanwhile is the old one whole, mark and all.
TEST(PosixTextTemplateTest, ReadsTheFileItOpened) {
  TempDir dir;
  const std::string in = dir.File("template.dpk"), out = dir.File("out.dpk");
  WriteBytes(in, "\xEF\xBB\xBFpackage <LIBPREFIX>Widgets;\n");
  TRyTextTemplate tpl(in);
  WriteBytes(dir.File("other.dpk"), "\xFF\xFEo\0");
  ASSERT_EQ(std::rename(dir.File("other.dpk").c_str(), in.c_str()), 0);
  const std::array<TReplacement, 1> pairs = {{{"<LIBPREFIX>", "My"}}};
  tpl.ReplaceInto(out, pairs, true);
  EXPECT_EQ(tpl.Encoding(), teUtf8);
  EXPECT_EQ(ReadBytes(out), "\xEF\xBB\xBFpackage MyWidgets;\r\n");
}

}  // namespace
}  // namespace ryl
