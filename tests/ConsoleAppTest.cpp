// Tests of the application base: section display, plain and coloured text blocks,
// Terminate, the banner macros, buffered output and its failure, and the logger.
#include "ryl/ConsoleApp.h"

#include <gtest/gtest.h>

#include "ConsoleCapture.h"
#include "platform/Args.h"
#include "platform/System.h"
#include "ryl/Errors.h"

namespace ryl {
namespace {

using test::ConsoleCapture;

// Gives each display section its own one-letter text, so the captured output shows which sections
// were written and in what order. The capture uses default options and does not count as a
// console, so no colour sequences mix into the expected strings.
class ConsoleAppTest : public ::testing::Test {
 protected:
  ConsoleAppTest() {
    app.Usage = "U";
    app.OptionsHelp = "O";
    app.ExtraInfo = "E";
    app.AdditionalInfo = "A";
    app.TryHelp = "T";
    app.BannerFormat = "B";
  }
  // Declared before the application, so it is constructed first and destroyed last: the sink is in
  // place for the whole life of `app`.
  ConsoleCapture out;
  TRyConsoleApp app;
};

TEST_F(ConsoleAppTest, DefaultsAfterCreate) {
  TRyConsoleApp fresh("TApp");
  EXPECT_EQ(fresh.AppName, "TApp");
  EXPECT_EQ(TRyConsoleApp().AppName, "TRyConsoleApp");
  EXPECT_EQ(fresh.TryHelp, "Try \"" + TRyConsoleApp::ExeShortName() + " --help\" for more info.");
  EXPECT_EQ(fresh.BannerFormat, "%AppFullName%%ENDL%%Description%%ENDL%%Author%, %HomePage%");
  EXPECT_EQ(fresh.AppFullNameFormat(), "%AppName% %MajorVersion%.%MinorVersion% [%OSShort% %Bits%-bit] (%AppDate%)");
  EXPECT_EQ(fresh.Bits, 64);
  EXPECT_EQ(fresh.ErrorColors.Fg, 15);
  EXPECT_EQ(fresh.ErrorColors.Bg, 4);
  EXPECT_TRUE(fresh.UseColors);
  EXPECT_TRUE(fresh.RestoreOutputCodePage);
  EXPECT_FALSE(fresh.Terminated);
  EXPECT_EQ(fresh.ExitProcedure, nullptr);
  ASSERT_NE(fresh.CmdLineParser, nullptr);
  ASSERT_NE(fresh.Logger, nullptr);
  EXPECT_TRUE(fresh.Logger->Items.empty());
  EXPECT_EQ(fresh.Logger->LineBreak, "\r\n");
  EXPECT_TRUE(fresh.Usage.empty() && fresh.OptionsHelp.empty() && fresh.Author.empty());
  EXPECT_NE(fresh.AppDate.Year, 0);  // now
}

TEST_F(ConsoleAppTest, ExeShortNameIsTheFileNameOfThisProcess) {
  const std::string name = TRyConsoleApp::ExeShortName();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_NE(platform::ExecutablePath().find(name), std::string::npos);
}

TEST_F(ConsoleAppTest, DisplayWritesSectionsInFixedOrder) {
  // With every section switched off nothing is written, not even a line break.
  app.Display(false, false, false, false, false, false);
  EXPECT_EQ(out.Text(), "");
  app.Display(true, true, true, true, true, true);
  EXPECT_EQ(out.Text(), "B\r\nU\r\nO\r\nE\r\nA\r\nT\r\n");
}

TEST_F(ConsoleAppTest, SingleSectionOperations) {
  // The calls run against the order that Display keeps, so each one has to write its own section,
  // and its line end, independently of the others.
  app.DisplayTryHelp();
  app.DisplayExtraInfo();
  app.DisplayOptionsHelp();
  app.DisplayUsage();
  app.DisplayBanner();
  EXPECT_EQ(out.Text(), "T\r\nE\r\nO\r\nU\r\nB\r\n");
}

TEST_F(ConsoleAppTest, DisplayTextSplitsIntoLines) {
  app.DisplayText("");
  EXPECT_EQ(out.Text(), "");
  // The leading break gives an empty first line, but the trailing one only ends "A": two lines
  // come out, not three.
  app.DisplayText("\r\nA\r\n");
  EXPECT_EQ(out.Text(), "\r\nA\r\n");
  app.DisplayText("x\ny\rz");  // lone LF and CR stay inside the line
  EXPECT_EQ(out.Text(), "\r\nA\r\nx\ny\rz\r\n");
}

TEST_F(ConsoleAppTest, DisplayTextWithoutColorsIsVerbatim) {
  app.UseColors = false;
  app.DisplayText("\r\nA\r\n");
  // Verbatim also means that no line end is added, so this output stops right after the closing
  // tag.
  app.DisplayText("<color=red>x</color>");
  EXPECT_EQ(out.Text(), "\r\nA\r\n<color=red>x</color>");
}

TEST_F(ConsoleAppTest, DisplayErrorWritesEveryLine) {
  app.DisplayError("a\r\nb");
  EXPECT_EQ(out.Text(), "a\r\nb\r\n");
  app.UseColors = false;
  // Unlike DisplayText with colours off, DisplayError adds a line end here even though the text
  // already has one, which leaves an empty line after "c".
  app.DisplayError("c\r\n");
  EXPECT_EQ(out.Text(), "a\r\nb\r\nc\r\n\r\n");
}

// On a colour terminal: tags and colour pairs take effect line by line.
class ColorDisplayTest : public ::testing::Test {
 protected:
  static std::string Sgr(int code) { return test::Sgr(code); }
  const std::string R = Sgr(0);
  ConsoleCapture out{test::ColorTerminal()};
  TRyConsoleApp app;
};

TEST_F(ColorDisplayTest, TaggedLinesGoThroughTheTagWriter) {
  // Only the lower-case tag is markup. Its line gets one reset at the closing tag and another at
  // the end of the line, before the break. The lines without such a tag, the `<Color=red>` one
  // included, get no sequence at all.
  app.DisplayText("\r\nplain\r\nOptions are <color=cyan>case-sensitive</color>.\r\n<Color=red>x</Color>");
  EXPECT_EQ(out.Text(),
            "\r\nplain\r\nOptions are " + Sgr(96) + "case-sensitive" + R + "." + R + "\r\n<Color=red>x</Color>\r\n");
}

TEST_F(ColorDisplayTest, WithoutUseColorsTagsStayAndNothingIsColoured) {
  // The flag wins over the terminal: the sink accepts colours here, yet neither the tag nor the
  // error colours produce a sequence.
  app.UseColors = false;
  app.DisplayText("<color=red>x</color>\r\n");
  app.DisplayError("e");
  EXPECT_EQ(out.Text(), "<color=red>x</color>\r\ne\r\n");
}

TEST_F(ColorDisplayTest, ErrorColoursCoverTheCharactersOfEachLineOnly) {
  // The reset must come before each line break and the colours be set again on the next line, so
  // that the red background covers the characters and not the break.
  app.DisplayError("a\r\nb");
  const std::string on = Sgr(97) + Sgr(41);  // bright white on dark red
  EXPECT_EQ(out.Text(), on + "a" + R + "\r\n" + on + "b" + R + "\r\n");
}

TEST_F(ColorDisplayTest, ColoredTextChangesOnlyTheColoursItIsGiven) {
  app.DisplayColoredText("a\r\nb", {ColorUnchanged, 4});
  EXPECT_EQ(out.Take(), Sgr(41) + "a" + R + "\r\n" + Sgr(41) + "b" + R + "\r\n");
  // Even with neither colour given, the reset still follows the text.
  app.DisplayColoredText("<color=red>x</color>", {ColorUnchanged, ColorUnchanged});
  EXPECT_EQ(out.Take(), "<color=red>x</color>" + R + "\r\n");  // tags are plain text here
}

int exitProcedureCalls = 0;
void CountExitProcedure() { ++exitProcedureCalls; }

TEST_F(ConsoleAppTest, TerminateSetsFlagAndCallsExitProcedureEachTime) {
  // No exit procedure is set yet, so this call checks that Terminate copes with a null one and
  // returns to its caller.
  app.Terminate();
  EXPECT_TRUE(app.Terminated);
  // The counter outlives the fixture, so it is cleared here to keep a repeated run in the same
  // process correct.
  exitProcedureCalls = 0;
  app.ExitProcedure = CountExitProcedure;
  app.Terminate();
  app.Terminate();
  EXPECT_EQ(exitProcedureCalls, 2);
  EXPECT_TRUE(app.Terminated);
}

// --- Macros ------------------------------------------------------------------

class MacroTest : public ::testing::Test {
 protected:
  MacroTest() {
    app.AppName = "demo";
    app.Version.MajorVersion = 2;
    app.Version.MinorVersion = 5;
    // The one-digit month and day show the zero padding, as in 2024.01.07, and the time of day
    // must not appear in the date text.
    app.AppDate = TDateTime{2024, 1, 7, 13, 45, 0};
  }
  // Asks the platform at run time, so the expected strings hold on whichever system runs the
  // tests.
  std::string Os() const { return std::string(platform::OsShortName()); }
  TRyConsoleApp app;
};

TEST_F(MacroTest, AppFullName) { EXPECT_EQ(app.AppFullName(), "demo 2.5 [" + Os() + " 64-bit] (2024.01.07)"); }

TEST_F(MacroTest, BannerText) {
  app.Description = "Does things.";
  app.Author = "A. Writer";
  app.HomePage = "site";
  EXPECT_EQ(app.BannerText(), app.AppFullName() + "\r\nDoes things.\r\nA. Writer, site");
}

// Empty values leave the fixed parts of the format in place: both line breaks and the comma with
// its space.
TEST_F(MacroTest, BannerWithEmptyFields) { EXPECT_EQ(app.BannerText(), app.AppFullName() + "\r\n\r\n, "); }

TEST_F(MacroTest, AppFullNameRemovesItselfFromTheFormatForGood) {
  // A format that names itself could never be fully expanded, so the macro is cut out of the
  // stored format, not just out of the result. The parentheses around it stay.
  app.SetAppFullNameFormat("%AppName% (%AppFullName%)");
  EXPECT_EQ(app.AppFullName(), "demo ()");
  EXPECT_EQ(app.AppFullNameFormat(), "%AppName% ()");
  app.SetAppFullNameFormat("%APPNAME% %appfullname%");
  app.BannerFormat = "no name here";
  // Building the banner cuts the macro too, whatever its letter case, even though this banner
  // format never asks for the full name.
  EXPECT_EQ(app.BannerText(), "no name here");
  EXPECT_EQ(app.AppFullNameFormat(), "%APPNAME% ");
}

TEST_F(MacroTest, ExpandMacrosTable) {
  // These two values contain macros themselves to pin down the order of replacement. %Author%
  // inside the description is still expanded, but the %AppName% that it brings in comes too late
  // and stays as text.
  app.Description = "has %Author%";
  app.Author = "keeps %AppName%";
  app.HomePage = "home";
  app.HelpPage = "help";
  app.Bits = 32;
  const std::string os = Os(), osLong(platform::OsName());
  struct Case {
    std::string text, expected;
  } const cases[] = {
      {"%os%/%osshort%", osLong + "/" + os},
      {"%AppName%|%MAJORVERSION%.%minorversion%|%Bits%", "demo|2.5|32"},
      {"%AppDate%", "2024.01.07"},
      {"a%ENDL%b", "a\r\nb"},
      {"%Description%", "has keeps %AppName%"},  // later macros apply to inserted text, earlier ones not
      {"%HomePage% %HelpPage%", "home help"},
      {"%Unknown% %AppFullName% 100%", "%Unknown% %AppFullName% 100%"},
      {"%AppName%%AppName%", "demodemo"},
  };
  for (const Case& c : cases) EXPECT_EQ(app.ExpandMacros(c.text), c.expected) << c.text;
}

TEST_F(MacroTest, ValueContainingEndlBreaksTheLine) {
  // Line breaks are replaced after the name, so one that arrives inside the name still takes
  // effect.
  app.AppName = "x%ENDL%y";
  EXPECT_EQ(app.ExpandMacros("%AppName%"), "x\r\ny");
}

TEST_F(MacroTest, DateAndVersionDigits) {
  // Two digits are the minimum for the year, not a limit: 7 becomes 07, while 12345 is written in
  // full.
  app.AppDate = TDateTime{7, 3, 9};
  EXPECT_EQ(app.AppDateText(), "07.03.09");
  app.AppDate = TDateTime{12345, 12, 31};
  EXPECT_EQ(app.AppDateText(), "12345.12.31");
  app.Version.MajorVersion = 65535;
  EXPECT_EQ(app.ExpandMacros("%MajorVersion%"), "65535");
}

TEST_F(MacroTest, SetAppFullNameFormatStoresNewText) {
  app.SetAppFullNameFormat("X");
  EXPECT_EQ(app.AppFullNameFormat(), "X");
  EXPECT_EQ(app.AppFullName(), "X");
}

TEST(SimpleLoggerTest, ClearEmptiesAndEntriesStartReset) {
  TRySimpleLogger logger;
  TLogItem item;
  EXPECT_EQ(item.Id, -1);
  EXPECT_EQ(item.Time, 0);
  EXPECT_TRUE(item.Text.empty());
  item.Text = "x";
  logger.Add(item);
  // The same entry is added twice on purpose: the logger keeps both and does not merge equal ones.
  logger.Add(item);
  EXPECT_EQ(logger.Items.size(), 2u);
  logger.Clear();
  EXPECT_TRUE(logger.Items.empty());
}

}  // namespace
}  // namespace ryl
