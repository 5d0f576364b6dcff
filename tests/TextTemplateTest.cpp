// Tests of a template opened once: its encoding and the values it takes, known before
// anything is written, and its one output.
#include "ryl/TextTemplate.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "TestFiles.h"
#include "ryl/Errors.h"

namespace ryl {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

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

TEST(TextTemplateTest, ReplacesWithTheValuesItTook) {
  TempDir dir;
  const std::string in = dir.File("template.dpk"), out = dir.File("out.dpk");
  WriteBytes(in, "\xEF\xBB\xBF<A>|<b>\n");
  TRyTextTemplate tpl(in);
  const std::array<TReplacement, 2> taken = {{{"<A>", "x"}, {"<B>", "y"}}};
  EXPECT_EQ(tpl.TakeValues(taken), std::nullopt);
  tpl.ReplaceInto(out, true);
  EXPECT_EQ(ReadBytes(out), "\xEF\xBB\xBFx|y\r\n");
}

TEST(TextTemplateTest, AUtf16TemplateTakesNoValue) {
  TempDir dir;
  for (const std::string_view bytes : {std::string_view("\xFF\xFEp\0", 4), std::string_view("\xFE\xFF\0p", 4)}) {
    WriteBytes(dir.File("t"), std::string(bytes));
    TRyTextTemplate tpl(dir.File("t"));
    const std::optional<TValueRefusal> refusal = tpl.TakeValues({});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Kind, vrUtf16);
  }
}

}  // namespace
}  // namespace ryl
