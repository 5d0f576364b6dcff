// Tests of values in a template's encoding on Windows: UTF-8, a code page that an XML
// declaration names, or the system's ANSI code page, which is what Delphi's compiler
// reads a file without a byte order mark in.
#include "ryl/TextEncoding.h"
#include "ryl/TextTemplate.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "TestFiles.h"
#include "platform/WindowsText.h"

namespace ryl {
namespace {

using test::TempDir;
using test::WriteBytes;

// The program's own code page is UTF-8 by its manifest; the file's is the system's.
TEST(WindowsTextEncodingTest, TheFilesCodePageIsTheSystems) {
  EXPECT_NE(FileCodePage(), 0u);
  EXPECT_NE(FileCodePage(), 65001u) << "the process's code page, not the system's";
}

struct Case {
  std::string_view utf8;
  std::string_view held;  // what the code page holds, when `refused` is 0
  char32_t refused;
  std::size_t position;
};

void ExpectCases(std::uint32_t codePage, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    std::string out;
    const std::optional<TTextRefusal> refusal = TextInCodePage(c.utf8, codePage, out);
    if (c.refused == 0) {
      EXPECT_EQ(refusal, std::nullopt) << c.utf8;
      EXPECT_EQ(out, c.held) << c.utf8;
    } else {
      ASSERT_TRUE(refusal) << c.utf8;
      EXPECT_EQ(refusal->character, c.refused) << c.utf8;
      EXPECT_EQ(refusal->position, c.position) << c.utf8;
    }
  }
}

TEST(WindowsTextEncodingTest, ValuesInWindows1252) {
  ExpectCases(1252, {
                        {"r\xC3\xA9seau", "r\xE9seau", 0, 0},           // é
                        {"\xE2\x82\xAC 5", "\x80 5", 0, 0},             // the euro sign
                        {"\xC5\x93uvre", "\x9Cuvre", 0, 0},             // œ
                        {"\xCE\xA9", "", 0x3A9, 1},                     // Ω: never its look-alike O, nor '?'
                        {"Za\xC5\xBC", "", 0x17C, 3},                   // ż
                        {"ab\xF0\x9F\x98\x80", "", 0x1F600, 3},         // beyond the BMP
                        {"r\xE9seau", "", 0xFFFD, 2},                   // no UTF-8 at all
                        {"Za\xE2\x94\xBC\xE2\x95\x9D", "", 0x253C, 3},  // ż garbled through 852
                        {"a\xED\xA0\x80", "", 0xD800, 2},               // half of a pair
                    });
}

// 1258 holds most Vietnamese letters as a letter and a combining mark: the precomposed
// letters that input methods type go in as that form.
TEST(WindowsTextEncodingTest, VietnameseInTheFormWindows1258HoldsIt) {
  ExpectCases(1258, {
                        {"\xE1\xBB\x87", "\xEA\xF2", 0, 0},      // ệ: ê and the dot below
                        {"\xC3\xBD", "y\xEC", 0, 0},             // ý: y and the acute
                        {"\xC3\xAA\xCC\xA3", "\xEA\xF2", 0, 0},  // ê and U+0323 as typed
                        {"\xC4\x91", "\xF0", 0, 0},              // đ, a letter of its own
                        {"Vi\xE1\xBB\x87t", "Vi\xEA\xF2t", 0, 0},
                        {"\xCE\xA9", "", 0x3A9, 1},
                    });
}

TEST(WindowsTextEncodingTest, ValuesInUtf8AreTheProgramsText) {
  ExpectCases(kCodePageUtf8, {
                                 {"\xCE\xA9 r\xC3\xA9seau", "\xCE\xA9 r\xC3\xA9seau", 0, 0},
                                 {"r\xE9seau", "", 0xFFFD, 2},
                                 {"\xED\xB0\x80", "", 0xDC00, 1},
                             });
}

// The command line's halves of surrogate pairs stay what they were, in names too.
TEST(WindowsTextEncodingTest, HalvesOfSurrogatePairsRoundTrip) {
  const std::wstring wide = {L'a', wchar_t(0xD800), L'b', wchar_t(0xDC01), wchar_t(0xD83D), wchar_t(0xDE00)};
  const std::string utf8 = platform::ToUtf8(wide);
  EXPECT_EQ(utf8,
            "a\xED\xA0\x80"
            "b\xED\xB0\x81\xF0\x9F\x98\x80");
  EXPECT_EQ(platform::FromUtf8(utf8), wide);
  EXPECT_EQ(platform::FromStrictUtf8(utf8), std::nullopt);
  EXPECT_EQ(platform::FromUtf8("a\xFF"
                               "b"),
            L"a\uFFFDb");
}

TEST(WindowsTextTemplateTest, TheCodePageOfItsValues) {
  const struct {
    std::string_view start;
    std::uint32_t codePage;  // 0: the system's
  } cases[] = {
      {"package x;", 0},
      {"\xEF\xBB\xBFpackage x;", kCodePageUtf8},
      {"<?xml version=\"1.0\"?><Project>", kCodePageUtf8},
      {"<Project xmlns=\"x\">", kCodePageUtf8},
      {"<?xml version=\"1.0\" encoding=\"windows-1250\"?>", 1250},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1250\"?>", kCodePageUtf8},  // the mark holds
      {"<?xml version=\"1.0\" encoding=\"x-unknown\"?>", kCodePageAscii},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteBytes(dir.File("t"), std::string(c.start));
    EXPECT_EQ(TRyTextTemplate(dir.File("t")).ValueCodePage(), c.codePage != 0 ? c.codePage : FileCodePage()) << c.start;
  }
}

// The first value that the template's code page cannot hold is refused, and none taken.
TEST(WindowsTextTemplateTest, TakeValuesRefusesTheFirstItCannotWrite) {
  TempDir dir;
  WriteBytes(dir.File("t"), "\xEF\xBB\xBF<A>|<B>");
  TRyTextTemplate tpl(dir.File("t"));
  const std::array<TReplacement, 2> refused = {{{"<A>", "x"}, {"<B>", "y\xED\xA0\x80"}}};
  const std::optional<TValueRefusal> refusal = tpl.TakeValues(refused);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->Kind, vrCodePage);
  EXPECT_EQ(refusal->Pair, 1u);
  EXPECT_EQ(refusal->Text, (TTextRefusal{0xD800, 2, "\xED\xA0\x80"}));
}

}  // namespace
}  // namespace ryl
