// Tests of text files as a whole: the encoding that the first bytes announce, and
// values made fit for a code page.
#include "ryl/TextEncoding.h"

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
      {" <?xml version=\"1.0\"?>", true, ""},  // white space and comments come first
      {"\r\n\r\n<Project>", true, ""},
      {"<!-- by the IDE -->\r\n<Project>", true, ""},
      {"\xEF\xBB\xBF  <!-- a --><!--b-->\t<?xml version=\"1.0\" encoding=\"latin1\"?>", true, "latin1"},
      {"<!-- a comment that the first bytes cut short <Project>", false, ""},
      {"<!-- a --> package <LIBPREFIX>;", false, ""},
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
      {"latin1", 28591},  // the aliases of Windows' own table
      {"ISO_8859-1", 28591},
      {"iso_8859-1:1987", 28591},
      {"iso8859-2", 28592},
      {"Latin2", 28592},
      {"l9", 28605},
      {"x-cp1250", 1250},
      {"CP1252", 1252},
      {"cp367", kCodePageAscii},
      {"koi8r", 20866},
      {"sjis", 932},
      {"windows-", 0},
      {"windows-12500", 0},
      {"iso-8859-12", 0},
      {"utf-16", 0},
      {"x-unknown", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageNamed(c.name), c.codePage) << c.name;
}

// A value that would change the markup of the XML it goes into: '<', and an '&' that
// begins no reference; its place counted in characters.
TEST(TextEncodingTest, MarkupInAValueForXml) {
  const struct {
    std::string_view value;
    char32_t character;  // 0 for none
    std::size_t position;
  } cases[] = {
      {"Widgets runtime package", 0, 0},
      {"Tom &amp; Jerry &lt;3 &#38; &#x26; &my.entity; &_x:y-1;", 0, 0},
      {"Tom & Jerry", U'&', 5},
      {"a<b", U'<', 2},
      {"&amp", U'&', 1},
      {"&#;", U'&', 1},
      {"&#x;", U'&', 1},
      {"&#x1g;", U'&', 1},
      {"&1a;", U'&', 1},
      {"&;", U'&', 1},
      {"\xC5\xBC\xC3\xB3&", U'&', 3},  // after two characters of four bytes
      {"x>y", 0, 0},                   // '>' alone changes no markup
  };
  for (const auto& c : cases) {
    const std::optional<TTextRefusal> refusal = XmlMarkupIn(c.value);
    ASSERT_EQ(refusal.has_value(), c.character != 0) << c.value;
    if (refusal) {
      EXPECT_EQ(*refusal, (TTextRefusal{c.character, c.position, std::string(1, static_cast<char>(c.character))}));
    }
  }
}

// UTF-8 that holds more than ASCII, as far as the bytes go: a character cut short at
// the end counts where the text goes on.
TEST(TextEncodingTest, Utf8OutsideAsciiAsFarAsItIsRead) {
  const struct {
    std::string_view text;
    bool cutShort;
    bool outside;
  } cases[] = {
      {"package Widgets;", false, false},
      {"{ \xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 }", false, true},
      {"{ \xBF }", false, false},            // Windows-1250's z with a dot: no UTF-8
      {"\xC5\xBC then \xBF", false, false},  // some UTF-8, then a byte of another code page
      {"\xED\xA0\x80", false, false},        // a half of a surrogate pair is no character
      {"x \xC5", true, true},
      {"x \xE2\x94", true, true},
      {"x \xC5", false, false},
      {"x \xE2\x41", true, false},
      {"", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8OutsideAscii(c.text, c.cutShort), c.outside) << c.text;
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
