// Tests of text files as a whole: the encoding that the first bytes announce, and
// values made fit for a code page.
#include "ryl/TextFile.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "TestFiles.h"
#include "TextFileParts.h"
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

TEST(TextEncodingTest, XmlIsToldByItsStartAndItsDeclaration) {
  const struct {
    std::string_view bytes;
    bool xml;
    std::string_view declared;
  } cases[] = {
      {"package <LIBPREFIX>Widgets;", false, ""},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Project>", true, "utf-8"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1250\"?>", true, "windows-1250"},
      {"<?xml version='1.0' encoding = 'ISO-8859-2' standalone='yes'?>", true, "ISO-8859-2"},
      {"<?xml version=\"1.0\"?><Project encoding=\"x\">", true, ""},  // only the declaration's own
      {"<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">", true, ""},
      {"\xEF\xBB\xBF<Project>", true, ""},
      {" <?xml version=\"1.0\"?>", false, ""},                      // only at the very start
      {"<?xml version=\"1.0\" encoding=\"windows-1250", true, ""},  // a name cut short is none
      {"{$DESCRIPTION '<?xml'}", false, ""},
  };
  for (const auto& c : cases) {
    const XmlStart start = XmlStartOf(c.bytes);
    EXPECT_EQ(start.isXml, c.xml) << c.bytes;
    EXPECT_EQ(start.declaredEncoding, c.declared) << c.bytes;
  }
}

TEST(TextEncodingTest, CodePagesByTheNamesXmlGivesThem) {
  const struct {
    std::string_view name;
    std::uint32_t codePage;
  } cases[] = {
      {"UTF-8", kCodePageUtf8},
      {"utf-8", kCodePageUtf8},
      {"windows-1250", 1250},
      {"Windows-1252", 1252},
      {"windows-1258", 1258},
      {"ISO-8859-1", 28591},
      {"iso-8859-2", 28592},
      {"US-ASCII", kCodePageAscii},
      {"Shift_JIS", 932},
      {"IBM852", 852},
      {"cp1251", 1251},
      {"windows-", 0},
      {"windows-12500", 0},
      {"iso-8859-12", 0},
      {"utf-16", 0},
      {"x-unknown", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageNamed(c.name), c.codePage) << c.name;
}

TEST(TextEncodingTest, AsciiGoesInAsItIsEverywhere) {
  for (const std::uint32_t codePage : {0u, 1252u, kCodePageUtf8, kCodePageAscii}) {
    std::string out = "old";
    EXPECT_EQ(TextInCodePage("", codePage, out), std::nullopt);
    EXPECT_EQ(out, "");
    EXPECT_EQ(TextInCodePage("My widgets 2.9 <x> 'a'", codePage, out), std::nullopt);
    EXPECT_EQ(out, "My widgets 2.9 <x> 'a'");
  }
}

TEST(TextEncodingTest, BytesGoInAsTheyAreForCodePageZero) {
  std::string out;
  for (const std::string_view value : {"r\xC3\xA9seau", "r\xE9seau", "\xFF\xFE", "a\xED\xA0\x80"}) {
    EXPECT_EQ(TextInCodePage(value, 0, out), std::nullopt);
    EXPECT_EQ(out, value);
  }
}

// A half of a surrogate pair, in the form a Windows command line's text gives it, goes
// nowhere: it is found at its place, counted in characters. Where text is bytes (POSIX)
// the same bytes are a name's own, and HalfSurrogateIn finds nothing in them.
TEST(TextEncodingTest, AHalfSurrogateIsRefusedWhereverItStands) {
  const struct {
    std::string_view text;
    std::optional<TTextRefusal> refusal;
  } cases[] = {
      {"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", std::nullopt},
      {"\xF0\x9F\x98\x80 pair", std::nullopt},  // a whole pair is one character
      {"\xED\xA0\x80", TTextRefusal{0xD800, 1, "\xED\xA0\x80"}},
      {"\xC5\xBC-\xED\xBF\xBF", TTextRefusal{0xDFFF, 3, "\xED\xBF\xBF"}},
      {"ab\xFF\xED\xB0\x80", TTextRefusal{0xDC00, 4, "\xED\xB0\x80"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HalfSurrogateIn(c.text), FileCodePage() == 0 ? std::nullopt : c.refusal) << c.text;
    std::string out;
    EXPECT_EQ(TextInCodePage(c.text, kCodePageUtf8, out).has_value(), c.refusal.has_value()) << c.text;
  }
  std::string out;
  EXPECT_EQ(TextInCodePage("x\xED\xA0\x80", kCodePageUtf8, out), (TTextRefusal{0xD800, 2, "\xED\xA0\x80"}));
}

}  // namespace
}  // namespace ryl
