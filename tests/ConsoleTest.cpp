// Tests of the console unit: output handed over per call and its failure, the colour decision, the
// attribute bookkeeping and its ANSI rendering, coloured writes, and the colour-tag writer.
#include "ryl/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "ryl/Errors.h"

namespace ryl {
namespace {

using test::ColorTerminal;
using test::ConsoleCapture;

using test::Sgr;
const std::string R = Sgr(0);  // back to the default colours

// --- Output buffering ---------------------------------------------------------

TEST(ConsoleOutputTest, EachCallHandsItsOutputOverWhenItReturns) {
  {
    // Nothing waits in the buffer between calls: another writer (printf, or the
    // program's end) comes after it.
    ConsoleCapture out;
    ConWriteStr("a");
    EXPECT_EQ(out.Writes(), 1);
    ConWriteLn("b", 10, 0);
    ConWriteTaggedTextLn("<color=red>c</color>d");
    EXPECT_EQ(out.Writes(), 3);
    EXPECT_EQ(out.Text(), "ab\r\ncd\r\n");
  }
  {
    // A terminal gets every piece at once.
    ConsoleCapture out({.FlushEveryWrite = true});
    ConWriteStr("a");
    ConWriteLn("b", 10, 0);
    EXPECT_EQ(out.Writes(), 3);
    EXPECT_EQ(out.Text(), "ab\r\n");
  }
}

TEST(ConsoleOutputTest, FailedWriteRaisesOnceThenDropsOutput) {
  ConsoleCapture out(ColorTerminal());
  out.failWrites = true;
  EXPECT_THROW(ConWriteStr("lost"), EInOutError);
  EXPECT_TRUE(ConOutputFailed());
  EXPECT_NO_THROW(ConWriteStrLn("also lost"));
  EXPECT_NO_THROW(ConWriteTaggedTextLn("<color=red>lost</color>"));
  EXPECT_NO_THROW(ConFlush());
  out.failWrites = false;
  EXPECT_EQ(out.Text(), "");
}

TEST(ConsoleOutputTest, LargeOutputOfOneCallIsHandedOverInBlocks) {
  ConsoleCapture out;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "<color=red>" + std::string(1000, 'x') + "</color>";
  ConWriteTaggedTextLn(text);
  EXPECT_GE(out.Writes(), 3);
  EXPECT_EQ(out.Text(), std::string(200 * 1000, 'x') + "\r\n");
}

// --- The colour decision ----------------------------------------------------------

TEST(ConsoleColorChoiceTest, EnvironmentAndConsoleDecideTogether) {
  using C = TConColorChoice;
  struct Case {
    const char *noColor, *force, *term;
    bool console;
    C expected;
  } const cases[] = {
      {nullptr, nullptr, "xterm", true, C::Console},
      {nullptr, nullptr, nullptr, true, C::Console},
      {nullptr, nullptr, "xterm", false, C::Plain},
      {"1", nullptr, "xterm", true, C::Plain},
      {"", nullptr, "xterm", true, C::Console},  // an empty NO_COLOR does not count
      {nullptr, nullptr, "dumb", true, C::Plain},
      {nullptr, "1", "xterm", false, C::Forced},
      {nullptr, "yes", nullptr, false, C::Forced},
      {nullptr, "1", "dumb", false, C::Forced},  // forcing beats a dumb terminal
      {nullptr, "1", "xterm", true, C::Console},
      {nullptr, "0", "xterm", false, C::Plain},
      {nullptr, "", "xterm", false, C::Plain},
      {nullptr, "0", "xterm", true, C::Console},
      {"1", "1", "xterm", false, C::Plain},  // NO_COLOR beats forcing
      {"1", "1", "xterm", true, C::Plain},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConChooseColors(c.noColor, c.force, c.term, c.console), c.expected)
        << (c.noColor ? c.noColor : "(unset)") << " " << (c.force ? c.force : "(unset)") << " "
        << (c.term ? c.term : "(unset)") << " " << c.console;
}

// --- Attributes and their rendering -------------------------------------------------

TEST(ConsoleColorTest, WithoutAConsoleNothingButTheTextIsWritten) {
  ConsoleCapture out;
  EXPECT_FALSE(ConAvailable());
  ConSetTextColor(12);
  ConSetBackgroundColor(1);
  ConRestoreDefaultColors();
  ConWriteLn("saved", 10, 0);
  ConWriteTaggedTextLn("a<color=red>b</color>c");
  EXPECT_EQ(out.Text(), "saved\r\nabc\r\n");
  EXPECT_EQ(ConCurrentAttributes(), 0);
}

TEST(ConsoleColorTest, AttributeWordBookkeeping) {
  ConsoleCapture out(ColorTerminal(0x07));
  EXPECT_TRUE(ConAvailable());
  EXPECT_EQ(ConDefaultAttributes(), 0x07);
  ConSetTextColor(10);
  EXPECT_EQ(ConCurrentAttributes(), 0x0A);
  ConSetBackgroundColor(4);
  EXPECT_EQ(ConCurrentAttributes(), 0x4A);
  ConRestoreDefaultColors();
  EXPECT_EQ(ConCurrentAttributes(), 0x07);
  EXPECT_EQ(out.Text(), Sgr(92) + Sgr(41) + R);
}

TEST(ConsoleColorTest, FlagBitsAreClearedBySetAndBroughtBackByRestore) {
  ConsoleCapture out(ColorTerminal(0x8C17));
  ConSetTextColor(2);
  EXPECT_EQ(ConCurrentAttributes(), 0x0012);
  ConRestoreDefaultColors();
  EXPECT_EQ(ConCurrentAttributes(), 0x8C17);
  ConSetBackgroundColor(14);
  EXPECT_EQ(ConCurrentAttributes(), 0x00E7);
}

TEST(ConsoleColorTest, EveryPaletteColourMapsOntoAnsi) {
  // Palette order: black, dark blue, dark green, dark cyan, dark red, dark magenta,
  // dark yellow, gray, then their bright forms. ANSI order: black, red, green,
  // yellow, blue, magenta, cyan, white.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7};
  ConsoleCapture out(ColorTerminal());
  for (int c = 0; c < 16; ++c) {
    const bool bright = c >= 8;
    ConSetTextColor(static_cast<TConsoleColor>(c));
    EXPECT_EQ(out.Take(), Sgr((bright ? 90 : 30) + ansi[c])) << c;
    ConSetBackgroundColor(static_cast<TConsoleColor>(c));
    EXPECT_EQ(out.Take(), Sgr((bright ? 100 : 40) + ansi[c])) << c;
  }
}

TEST(ConsoleColorTest, SetOperationsUseTheLowFourBitsEvenOfColorUnchanged) {
  ConsoleCapture out(ColorTerminal());
  ConSetTextColor(ColorUnchanged);  // 200 & 15 = 8, dark gray
  EXPECT_EQ(ConCurrentAttributes(), 0x08);
  EXPECT_EQ(out.Text(), Sgr(90));
}

TEST(ConsoleColorTest, ConWriteSetsOnlyWhatItIsGivenAndAlwaysRestores) {
  ConsoleCapture out(ColorTerminal());
  ConWrite("x", ColorUnchanged, ColorUnchanged);
  EXPECT_EQ(out.Take(), "x" + R);
  ConWrite("x", ColorUnchanged, 4);
  EXPECT_EQ(out.Take(), Sgr(41) + "x" + R);
  // The saved-file line: light green on an explicit black, the line end after the reset.
  ConWriteLn("/tmp/out.dpk", 10, 0);
  EXPECT_EQ(out.Take(), Sgr(92) + Sgr(40) + "/tmp/out.dpk" + R + "\r\n");
}

TEST(ConsoleColorTest, EachPieceReachesATerminalBeforeTheNextColourChange) {
  ConsoleCapture out(ColorTerminal());
  ConWriteTaggedText("a<color=red>b</color>c");
  // a, colour, b, reset, c, reset: one hand-over each.
  EXPECT_EQ(out.Writes(), 6);
}

TEST(ConsoleColorTest, OutputCodePageThatWasNeverChangedIsRestoredAtOnce) { EXPECT_TRUE(ConRestoreOutputCodePage()); }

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

// Text from outside in messages: control bytes, layout marks and bytes that are not
// UTF-8 never reach a terminal as they are.
TEST(ShownFileNameTest, ControlBytesAreShownOnATerminalOnly) {
  struct Case {
    std::string name, onTerminal;
  };
  const Case cases[] = {
      {"/home/me/pkg.dpk", "/home/me/pkg.dpk"},
      {"C:\\Work\\Pkg.dpk", "C:\\Work\\Pkg.dpk"},
      {"x\x1b]0;TITLE\a\x1b[2J.dpk", "$'x\\033]0;TITLE\\a\\033[2J.dpk'"},
      {"a\rb\nc\td\x7f", "$'a\\rb\\nc\\td\\177'"},
      {std::string("nul\0z", 5), "$'nul\\000z'"},
      // Once escaped, backslashes and quotes are escaped too, so that the form is unambiguous.
      {"it's\\\x01", "$'it\\'s\\\\\\001'"},
      // A name that looks like the escaped form is escaped itself.
      {"$'x'", "$'$\\'x\\''"},
      // Bytes that are no part of a UTF-8 character are quoted, as ls quotes them.
      {"\xe9t\xe9", "$'\\351t\\351'"},
      // C1 controls: as UTF-8 characters (CSI is U+009B) and as raw bytes outside one.
      {"a\302\2332J", "$'a\\302\\2332J'"},
      {"a\2332J\200", "$'a\\2332J\\200'"},
      // Characters from U+00A0 on are text, whatever their bytes look like.
      {"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xe2\x82\x9b", "\xe2\x82\x9b"},  // U+209B: its last byte is no control
      // The marks of text direction reorder what a terminal shows: "gpj.exe" that reads
      // as "exe.jpg". Each one, and the characters beside them, which are text.
      {"x\xe2\x80\xaegpj.exe", "$'x\\342\\200\\256gpj.exe'"},             // U+202E
      {"\xe2\x80\x8e\xe2\x80\x8f", "$'\\342\\200\\216\\342\\200\\217'"},  // U+200E, U+200F
      {"\xe2\x80\xaa\xe2\x80\xad", "$'\\342\\200\\252\\342\\200\\255'"},  // U+202A, U+202D
      {"\xe2\x81\xa6\xe2\x81\xa9", "$'\\342\\201\\246\\342\\201\\251'"},  // U+2066, U+2069
      {"\xd8\x9c", "$'\\330\\234'"},                                      // U+061C
      // Line and paragraph separators break a line where none shows.
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "$'a\\342\\200\\250b\\342\\200\\251'"},  // U+2028, U+2029
      {"\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b",
       "\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b"},  // U+200D, U+2027, U+202F, U+2065,
                                                                                 // U+206A, U+061B
      // An overlong or cut sequence is no character: its bytes stand alone.
      {"\xc1\x9b", "$'\\301\\233'"},
      {"\xe2\x82", "$'\\342\\202'"},
  };
  for (bool terminal : {true, false}) {
    test::ConsoleCapture capture(TConSinkOptions{terminal});
    for (const Case& c : cases) EXPECT_EQ(ConShownFileName(c.name), terminal ? c.onTerminal : c.name) << c.name;
  }
}

}  // namespace
}  // namespace ryl
