// Tests of the string functions: splitting, trimming, removing, replacing, upper-casing.
#include "ryl/Strings.h"

#include <array>
#include <random>
#include <span>
#include <string_view>

#include <gtest/gtest.h>

namespace ryl {
namespace {

using Parts = std::vector<std::string>;

struct SplitCase {
  std::string text, delimiter;
  Parts expected;
};

TEST(SplitStrTest, PiecesBetweenDelimiters) {
  const SplitCase cases[] = {
      {"a\r\nb", "\r\n", {"a", "b"}},
      {"a\r\n", "\r\n", {"a"}},
      {"\r\na", "\r\n", {"", "a"}},
      {"a\r\n\r\nb", "\r\n", {"a", "", "b"}},
      {"", "\r\n", {}},
      {"\r\n", "\r\n", {""}},
      {"a\rb\nc", "\r\n", {"a\rb\nc"}},  // lone CR and LF stay inside
      {"abc", "", {"abc"}},              // an empty delimiter is never found
      {"x--y----z", "--", {"x", "y", "", "z"}},
  };
  for (const SplitCase& c : cases) {
    Parts parts{"stale"};
    SplitStr(c.text, parts, c.delimiter);
    EXPECT_EQ(parts, c.expected) << "text: " << c.text;
  }
}

TEST(TrimTest, RemovesControlCharactersAndSpacesAtBothEnds) {
  EXPECT_EQ(Trim("  \t\r\n a b \x01\x20"), "a b");
  EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a \r\n"), "  a");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // 160 is above 32
}

TEST(TrimUpTest, UpperCasesAsciiOnlyThenTrims) {
  EXPECT_EQ(TrimUp("  red\t"), "RED");
  EXPECT_EQ(TrimUp("dark blue"), "DARK BLUE");
  EXPECT_EQ(TrimUp("\xE9t\xE9"), "\xE9T\xE9");  // letters outside a-z stay
}

TEST(RemoveTest, RemoveCharsAndRemoveAll) {
  EXPECT_EQ(RemoveChars("dark_gray - x", "_ -", false), "darkgrayx");
  EXPECT_EQ(RemoveChars("abc", "", false), "abc");
  EXPECT_EQ(RemoveChars("aAbB", "a", true), "bB");
  EXPECT_EQ(RemoveAll("red BG", " BG", false), "red");
  EXPECT_EQ(RemoveAll("red BG", " bg", false), "red BG");
  EXPECT_EQ(RemoveAll("red BG", " bg", true), "red");
}

struct ReplaceCase {
  std::string text, oldPart, newPart;
  bool ignoreCase;
  std::string expected;
};

TEST(ReplaceAllTest, Table) {
  const ReplaceCase cases[] = {
      {"aaa", "aa", "b", false, "ba"},  // no overlapping matches
      {"aAa", "a", "b", true, "bbb"},
      {"aAa", "a", "b", false, "bAb"},
      {"x<Description>y", "<DESCRIPTION>", "D", true, "xDy"},
      {"abc", "", "x", false, "abc"},  // empty pattern changes nothing
      {"abc", "", "x", true, "abc"},
      {"abcab", "ab", "", false, "c"},  // matches at both ends
      {"ab", "a", "aa", false, "aab"},  // inserted text not searched again
      {"<A><a>", "<a>", "<A>", true, "<A><A>"},
      {"", "a", "b", false, ""},
      {"a", "abc", "x", false, "a"},  // pattern longer than the text
      {"abcabc", "abc", "XYZ", false, "XYZXYZ"},
      {"Ab", "aB", "z", true, "z"},
      {"keep Case <x> Here", "<X>", "v", true, "keep Case v Here"},
      {"\xF7", "\xD7", "x", true, "\xF7"},  // division and multiplication signs differ
      {std::string("a\0b", 3), std::string("\0", 1), "-", false, "a-b"},
      {"xA<bA<Ba<", "a<B", "!", true, "x!!a<"},  // found by its "<", wherever it stands
      {"<<a<<A<", "<a<", "[]", true, "<[][]"},
      {"aAaAa", "aa", "[aa]", true, "[aa][aa]a"},   // letters alone, without case
      {"xyxyxy", "xy", "xyz", false, "xyzxyzxyz"},  // the text grows
      {"<<<a><<<", "<A>", "x", true, "<<x<<<"},     // a run of "<": its last begins the part
      {"<<<<", "<<", "y", true, "yy"},              // a part that begins with a run itself
      {"<<<a", "<A>", "x", true, "<<<a"},           // a run at the end of the text
      {"<<<A>", "<a>", "z", false, "<<<A>"},        // with case: no run passed wrongly
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.oldPart, c.newPart, c.ignoreCase), c.expected)
        << "text: " << c.text << " old: " << c.oldPart;
    // The same through the text's own storage, without and with room to grow in.
    std::string own = c.text;
    EXPECT_EQ(ReplaceAll(std::move(own), c.oldPart, c.newPart, c.ignoreCase), c.expected)
        << "text: " << c.text << " old: " << c.oldPart;
    std::string roomy = c.text;
    roomy.reserve(roomy.size() * 3 + 64);
    EXPECT_EQ(ReplaceAll(std::move(roomy), c.oldPart, c.newPart, c.ignoreCase), c.expected)
        << "text: " << c.text << " old: " << c.oldPart;
  }
}

// Left to right, without overlaps, one position at a time: what ReplaceAll must give.
std::string ReplaceAllModel(const std::string& text, const std::string& oldPart, const std::string& newPart,
                            bool ignoreCase = true) {
  const std::string upperText = ignoreCase ? UpperCase8(text) : text;
  const std::string upperPart = ignoreCase ? UpperCase8(oldPart) : oldPart;
  const std::string_view t = upperText, part = upperPart;
  std::string out;
  std::size_t k = 0, kept = 0;  // text[kept, k) is still to be copied
  while (k < text.size()) {
    if (k + part.size() <= t.size() && t.substr(k, part.size()) == part) {
      out.append(text, kept, k - kept);
      out += newPart;
      k += part.size();
      kept = k;
    } else {
      ++k;
    }
  }
  out.append(text, kept);
  return out;
}

TEST(ReplaceAllTest, LongTextsWithDenseAndSparseCandidates) {
  // Candidates close together, long stretches without any, and matches at every
  // place of a sixteen-byte block; the parts' case-free bytes stand first, inside
  // and last.
  std::mt19937 rng(11);
  const std::string parts[] = {"<Ab>", "a<B", "<", "x<a>b", "<DESCRIPTION>", "\xC9<"};
  const char alphabet[] = {'<', '>', 'a', 'A', 'b', 'B', 'x', ' ', '\xE9', '\xC9'};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const std::size_t size = rng() % 900;
    const bool sparse = round % 3 == 0;
    while (text.size() < size) {
      if (sparse && rng() % 8 == 0)
        text += std::string(rng() % 700, 'x');
      else if (rng() % 10 == 0)
        text += parts[rng() % std::size(parts)];
      else
        text += alphabet[rng() % std::size(alphabet)];
    }
    for (const std::string& part : parts) {
      const std::string expected = ReplaceAllModel(text, part, "[]");
      ASSERT_EQ(ReplaceAll(text, part, "[]", true), expected) << "round " << round << " part " << part;
      ASSERT_EQ(ReplaceAll(text, part, "", true), ReplaceAllModel(text, part, "")) << "round " << round;
    }
  }
}

TEST(ReplaceAllTest, LongTextsSearchedAndEditedInPiecesGiveTheWholeResult) {
  // Megabytes of the shapes that a search cut into pieces once got wrong at the cuts,
  // against the model: a part that overlaps itself (a hit begun inside another), long
  // parts close together, each replacement making the text shrink, grow or keep its
  // size. The search is one loop now; at this size a quadratic one would not finish.
  const std::size_t size = (std::size_t{9} << 20) / 2 + 7;
  const auto repeat = [size](const std::string& unit) {
    std::string text;
    while (text.size() < size) text += unit;
    return text;
  };
  std::mt19937 rng(5);
  std::string mixed;
  const char alphabet[] = {'<', '>', 'a', 'A', 'b', 'x'};
  while (mixed.size() < size) {
    if (rng() % 64 == 0)
      mixed += std::string(rng() % 5000, 'x');
    else
      mixed += alphabet[rng() % std::size(alphabet)];
  }
  const std::string longPart = "<Long part that reaches across piece bounds, mostly: PART>";
  std::string upperLongPart = UpperCase8(longPart), sparse;
  while (sparse.size() < size) sparse += std::string(rng() % 9000, 'y') + (rng() % 2 ? longPart : upperLongPart);
  struct Case {
    std::string text, part;
    std::vector<std::string> newParts;
  };
  const std::vector<std::string> shortParts = {"", "!", "[--]"};
  const std::vector<std::string> nearLength = {longPart.substr(1), longPart + "+", std::string(longPart.size(), '=')};
  const Case cases[] = {
      {std::string(size, 'a'), "aa", shortParts},
      {std::string(size + 1, 'a'), "aaa", shortParts},
      {std::string(size, 'A'), "a<", shortParts},
      {repeat("abAB"), "aba", shortParts},
      {repeat("abAB"), "<x", shortParts},
      {mixed, "<A", shortParts},
      {mixed, "a<a", shortParts},
      {mixed, "AA", shortParts},
      {repeat(longPart + "<<<" + upperLongPart + "-"), longPart, nearLength},
      {sparse, longPart, {"", "!", longPart + longPart}},
  };
  for (const Case& c : cases) {
    for (const bool ignoreCase : {true, false}) {
      for (const std::string& newPart : c.newParts) {
        const std::string expected = ReplaceAllModel(c.text, c.part, newPart, ignoreCase);
        ASSERT_TRUE(ReplaceAll(c.text, c.part, newPart, ignoreCase) == expected)
            << "part " << c.part << " new " << newPart << " ignoring case " << ignoreCase;
        std::string roomy = c.text;  // with room to grow in place
        roomy.reserve(roomy.size() + roomy.size() / 8);
        ASSERT_TRUE(ReplaceAll(std::move(roomy), c.part, newPart, ignoreCase) == expected)
            << "part " << c.part << " new " << newPart << " ignoring case " << ignoreCase << ", with room";
      }
    }
  }
}

TEST(ReplaceAllTest, KeepsCaseOutsideMatchesAndOfInsertedText) {
  EXPECT_EQ(ReplaceAll("Pre<libprefix>Post", "<LIBPREFIX>", "mIx", true), "PremIxPost");
}

TEST(UpperCaseAsciiTest, OnlyAsciiLetters) { EXPECT_EQ(UpperCaseAscii("abz-\xE9"), "ABZ-\xE9"); }

// --- Several replacements in order ----------------------------------------------------

// The definition: ReplaceAll of each pair in turn.
std::string EachInTurn(std::string text, std::span<const TReplacement> pairs, bool ignoreCase) {
  for (const TReplacement& pair : pairs) text = ReplaceAll(std::move(text), pair.oldPart, pair.newPart, ignoreCase);
  return text;
}

constexpr std::string_view kNames[] = {"<DESCRIPTION>", "<LIBPREFIX>", "<LIBSUFFIX>", "<LIBVERSION>"};

std::array<TReplacement, 4> Placeholders(const std::array<std::string_view, 4>& values) {
  return {{{kNames[0], values[0]}, {kNames[1], values[1]}, {kNames[2], values[2]}, {kNames[3], values[3]}}};
}

// Where a value brings a later placeholder about, by itself or with the text beside it,
// the later pair replaces that too; where it would bring about an earlier one, that one
// is past. One scan gives the same, or is not taken.
TEST(ReplaceEachTest, WhatEarlierValuesBringAboutLaterPairsFind) {
  struct Case {
    std::string text;
    std::array<std::string_view, 4> values;
    std::string expected;
  };
  const Case cases[] = {
      {"package <LIBPREFIX>Widgets<libsuffix>;", {"d", "My", "290", "v"}, "package MyWidgets290;"},
      {"<LIB<DESCRIPTION>PREFIX>", {"", "P", "S", "V"}, "P"},    // removed: the sides meet
      {"<LIB<DESCRIPTION>FIX>", {"PRE", "P", "S", "V"}, "P"},    // the value completes it
      {"<lib<description>prefix>", {"", "P", "S", "V"}, "P"},    // in any case
      {"<DESCRIPTION>", {"<LIBSUFFIX>!", "P", "S", "V"}, "S!"},  // the value holds one
      {"<DESCRIPTION>", {"<LIB", "P", "S", "V"}, "<LIB"},
      {"<DESCRIPTION>SUFFIX>", {"<LIB", "P", "S", "V"}, "S"},            // with the text after it
      {"<LIB<DESCRIPTION>SUF<LIBPREFIX>FIX>", {"", "", "S", "V"}, "S"},  // two in a row
      {"<LIBVER<LIBSUFFIX>SION>", {"d", "p", "", "V"}, "V"},
      {"<DESC<LIBPREFIX>RIPTION>", {"D", "", "S", "V"}, "<DESCRIPTION>"},  // past already
      {"<LIB<LIBVERSION>PREFIX>", {"d", "p", "s", ""}, "<LIBPREFIX>"},     // the last pair's
      {"<LIB <DESCRIPTION>PREFIX>", {"", "P", "S", "V"}, "<LIB PREFIX>"},  // a space between
      {"x<DESCRIPTION>y<LIBVERSION>", {"<", ">", "s", "<LIBPREFIX>"}, "x<y<LIBPREFIX>"},
      {"<<DESCRIPTION>>", {"LIBPREFIX", "P", "S", "V"}, "P"},
      {"", {"d", "p", "s", "v"}, ""},
  };
  for (const Case& c : cases) {
    const auto pairs = Placeholders(c.values);
    EXPECT_EQ(EachInTurn(c.text, pairs, true), c.expected) << c.text;  // the definition itself
    EXPECT_EQ(ReplaceEach(std::string(c.text), pairs, true), c.expected) << c.text;
  }
}

// Long texts: sparse and dense placeholders, growing and shrinking values, room or none.
TEST(ReplaceEachTest, LongTexts) {
  std::string sparse, dense;
  for (int k = 0; k < 20000; ++k) {
    sparse += "  Unit" + std::to_string(k) + " in 'Unit.pas',\r\n";
    if (k % 97 == 0) sparse += "{$LIBSUFFIX '<LIBSUFFIX>'} <LibPrefix>\r\n";
    dense += "<DESCRIPTION><libprefix>x<LIBSUFFIX><LIBVERSION>";
  }
  for (const auto& values :
       {std::array<std::string_view, 4>{"Widgets runtime", "My", "290", "29.0"},
        std::array<std::string_view, 4>{"", "", "", ""},
        std::array<std::string_view, 4>{"a much longer description than the name", "MyOwnPrefix", "370", "37.0.0"}}) {
    const auto pairs = Placeholders(values);
    for (const std::string& text : {sparse, dense}) {
      std::string roomy = text;
      roomy.reserve(3 * text.size());
      EXPECT_EQ(ReplaceEach(std::move(roomy), pairs, true), EachInTurn(text, pairs, true));
      EXPECT_EQ(ReplaceEach(std::string(text), pairs, true), EachInTurn(text, pairs, true));
    }
  }
}

}  // namespace
}  // namespace ryl
