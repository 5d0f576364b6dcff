// Tests of the colour tags: the names of colours, and the writer of tagged text.
#include "ryl/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleCapture.h"

// In the helpers' own namespace: the capture, the colour terminal and the SGR codes.
namespace ryl::test {
namespace {

// --- Colour specifications -----------------------------------------------------------

TEST(ConParseColorSpecTest, EveryNameShowsTheColourItSays) {
  // What a colour terminal receives for a name is the ANSI colour of that name: the
  // plain and "light" names the bright one, the "dark" names the dark one.
  struct Hue {
    const char* name;
    int ansi;  // ANSI's colour number
  } const hues[] = {{"red", 1}, {"green", 2}, {"yellow", 3}, {"blue", 4}, {"magenta", 5}, {"cyan", 6}};
  const auto shown = [](const std::string& names) {
    ConsoleCapture out(ColorTerminal());
    ConWriteTaggedText("<color=" + names + ">x</color>");
    return out.Take();
  };
  // The run in its colour; the end of the run and of the text each restore the default.
  const auto run = [](int sgr) { return Sgr(sgr) + "x" + R + R; };
  for (const Hue& hue : hues) {
    const std::string name = hue.name;
    EXPECT_EQ(shown(name), run(90 + hue.ansi)) << name;
    EXPECT_EQ(shown("light " + name), shown(name)) << name;
    EXPECT_EQ(shown("dark " + name), run(30 + hue.ansi)) << name;
    EXPECT_EQ(shown("," + name), run(100 + hue.ansi)) << name;  // as the background
  }
  // The four greys, each by every name it has.
  struct Grey {
    std::vector<const char*> names;
    int sgr;
  } const greys[] = {{{"black", "dark black"}, 30},
                     {{"dark gray", "light black"}, 90},
                     {{"gray", "light gray", "dark white"}, 37},
                     {{"white", "light white"}, 97}};
  for (const Grey& grey : greys)
    for (const char* name : grey.names) EXPECT_EQ(shown(name), run(grey.sgr)) << name;
  // The named constants are the colours of the names.
  TConsoleColor fg = 99, bg = 99;
  ConParseColorSpec("dark red,yellow", fg, bg);
  EXPECT_EQ(fg, ColorDarkRed);
  EXPECT_EQ(bg, ColorYellow);
}

TEST(ConParseColorSpecTest, NormalisationAndParts) {
  const TConsoleColor U = ColorUnchanged;
  struct Case {
    const char* names;
    TConsoleColor fg, bg;
  } const cases[] = {
      {"", U, U},
      {"light red", 12, U},
      {"Light_Red", 12, U},
      {"LIGHT-RED", 12, U},
      {"  yellow\t", 14, U},
      {"white,dark blue", 15, 1},
      {",red", U, 12},
      {"red,", 12, U},
      {"Light_Red FG,dark-blue BG", 12, 1},
      {"red BG", 12, U},  // the word does not choose the role
      {"grey", U, U},
      {"red fg", U, U},  // only " FG" in upper case is a role word
      {"red,blue,green", 12, U},
      {"purple,black", U, 0},
      {"gray", 7, U},
      {"darkgrey", U, U},
  };
  for (const Case& c : cases) {
    TConsoleColor fg = 99, bg = 99;
    ConParseColorSpec(c.names, fg, bg);
    EXPECT_EQ(fg, c.fg) << '"' << c.names << '"';
    EXPECT_EQ(bg, c.bg) << '"' << c.names << '"';
  }
}

// --- The colour-tag writer -------------------------------------------------------

TEST(ConWriteTaggedTextTest, WellFormedAndMalformedMarkup) {
  struct Case {
    std::string text, colored, plain;
  } const cases[] = {
      {"", "", ""},
      {"no tags at all", "no tags at all", "no tags at all"},
      {"<COLOR=red>x</COLOR>", "<COLOR=red>x</COLOR>", "<COLOR=red>x</COLOR>"},
      {"a</color>b", "a</color>b", "a</color>b"},
      {"a<color=red>b</color>c", "a" + Sgr(91) + "b" + R + "c" + R, "abc"},
      {"<color=white,dark blue>x</color>", Sgr(97) + Sgr(44) + "x" + R + R, "x"},
      {"<color=,red>x</color>", Sgr(101) + "x" + R + R, "x"},
      {"<color=red,>x</color>", Sgr(91) + "x" + R + R, "x"},
      {"<color=grey>x</color>y", "x" + R + "y" + R, "xy"},
      {"<color=red>a<color=blue>b</color>c</color>", Sgr(91) + "a<color=blue>b" + R + "c</color>" + R,
       "a<color=blue>bc</color>"},
      {"x<color=red>y", "xy" + R, "xy"},
      {"x<color=red y", "xred y" + R, "xred y"},
      {"<color=red></color>", Sgr(91) + R + R, ""},
      {"<color=red>a</color><color=green>b</color>", Sgr(91) + "a" + R + Sgr(92) + "b" + R + R, "ab"},
      {"x<color=red>y<color=cyan>z</color>", "x" + Sgr(91) + "y<color=cyan>z" + R + R, "xy<color=cyan>z"},
      {"x<color=red>y</color", "xy</color" + R, "xy</color"},
      {"<color=>x</color>", "x" + R + R, "x"},
  };
  for (const Case& c : cases) {
    {
      ConsoleCapture out(ColorTerminal());
      ConWriteTaggedText(c.text);
      EXPECT_EQ(out.Text(), c.colored) << c.text;
    }
    {
      ConsoleCapture out;
      ConWriteTaggedText(c.text);
      EXPECT_EQ(out.Text(), c.plain) << c.text;
    }
  }
}

TEST(ConWriteTaggedTextTest, UntaggedTextStartsInTheCurrentColours) {
  ConsoleCapture out(ColorTerminal());
  ConSetTextColor(12);
  ConWriteTaggedTextLn("plain");
  EXPECT_EQ(ConCurrentAttributes(), 0x0C);  // no colour operation ran
  ConWriteTaggedText("a<color=green>b</color>");
  // Back to the defaults found at start, not to the red that was current.
  EXPECT_EQ(ConCurrentAttributes(), 0x07);
  EXPECT_EQ(out.Text(), Sgr(91) + "plain\r\na" + Sgr(92) + "b" + R + R);
}

TEST(ConWriteTaggedTextTest, LineEndComesInTheDefaultColours) {
  ConsoleCapture out(ColorTerminal());
  ConWriteTaggedTextLn("<color=red>x");
  EXPECT_EQ(out.Text(), "x" + R + "\r\n");
}

}  // namespace
}  // namespace ryl::test
