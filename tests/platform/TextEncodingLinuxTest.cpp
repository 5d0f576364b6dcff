// Tests of values in a template's encoding on Linux, where text is bytes as they are.
#include "ryl/TextEncoding.h"
#include "ryl/TextTemplate.h"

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

// Text is bytes here: every template's values go in as given, XML's too.
TEST(LinuxTextEncodingTest, ValuesAreTheBytesGiven) {
  EXPECT_EQ(FileCodePage(), 0u);
  TempDir dir;
  for (const std::string_view start : {"package x;", "\xEF\xBB\xBFpackage x;", "<?xml version=\"1.0\"?>",
                                       "<?xml version=\"1.0\" encoding=\"windows-1250\"?>"}) {
    WriteBytes(dir.File("t"), std::string(start));
    EXPECT_EQ(TRyTextTemplate(dir.File("t")).ValueCodePage(), 0u) << start;
  }
}

// Every step after the open reads what was opened: a template replaced by a rename
// meanwhile is the old one whole, mark and all.
TEST(LinuxTextTemplateTest, ReadsTheFileItOpened) {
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
