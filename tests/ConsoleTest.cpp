// Tests of the console unit: output handed over per call and its failure, the colour decision, the
// attribute bookkeeping and its ANSI rendering, and coloured writes.
#include "ryl/Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "ryl/Errors.h"

// In the helpers' own namespace: the capture, the colour terminal and the SGR codes.
namespace ryl::test {
namespace {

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

}  // namespace
}  // namespace ryl::test
