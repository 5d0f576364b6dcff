// Tests of text files as a whole: the encoding that the first bytes announce, values
// made fit for it, and a template opened once.
#include "ryl/TextFile.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "TestFiles.h"
#include "ryl/Errors.h"

namespace ryl {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(TextEncodingTest, TheByteOrderMarkTells) {
  const struct {
    std::string_view bytes;
    TTextEncoding encoding;
  } cases[] = {
      {"", teAnsi},
      {"package", teAnsi},
      {"\xEF\xBB", teAnsi},  // a mark cut short is no mark
      {"\xEF\xBB\xBF", teUtf8},
      {"\xEF\xBB\xBFpackage", teUtf8},
      {"\xFF\xFEp\0", teUtf16LE},
      {"\xFF\xFE", teUtf16LE},
      {"\xFE\xFF\0p", teUtf16BE},
      {"\xFF", teAnsi},
      {"x\xEF\xBB\xBF", teAnsi},  // only at the start
  };
  for (const auto& c : cases) EXPECT_EQ(TextEncodingOf(c.bytes), c.encoding) << c.bytes;
}

TEST(TextEncodingTest, NoEightBitTextIsUtf16) {
  EXPECT_FALSE(TextInEncoding("My", teUtf16LE));
  EXPECT_FALSE(TextInEncoding("My", teUtf16BE));
}

TEST(TextEncodingTest, AsciiGoesInAsItIsEverywhere) {
  for (const TTextEncoding encoding : {teAnsi, teUtf8}) {
    EXPECT_EQ(TextInEncoding("", encoding), "");
    EXPECT_EQ(TextInEncoding("My widgets 2.9 <x> 'a'", encoding), "My widgets 2.9 <x> 'a'");
  }
}

// The template's encoding is known before anything is written; a BOM stays where it
// stands, and a template goes into one output.
TEST(TextTemplateTest, TellsItsEncodingAndKeepsTheMark) {
  TempDir dir;
  const std::string in = dir.File("template.dpk"), out = dir.File("out.dpk");
  WriteBytes(in, "\xEF\xBB\xBFpackage <LIBPREFIX>Widgets;\n");
  TRyTextTemplate tpl(in);
  EXPECT_EQ(tpl.Encoding(), teUtf8);
  const std::array<TReplacement, 1> pairs = {{{"<LIBPREFIX>", "My"}}};
  tpl.ReplaceInto(out, pairs, true);
  EXPECT_EQ(ReadBytes(out), "\xEF\xBB\xBFpackage MyWidgets;\r\n");
  EXPECT_THROW(tpl.ReplaceInto(out, pairs, true), std::logic_error);
}

TEST(TextTemplateTest, AFileThatCannotBeOpenedIsTheLoadsError) {
  TempDir dir;
  try {
    TRyTextTemplate tpl(dir.File("missing.dpk"));
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace ryl
