// Tests of the generator application: its information and texts, its option table,
// the generated options help, and the program entry run in-process.
#include "App.h"

#include <gtest/gtest.h>

#include "BuildInfo.h"
#include "ConsoleCapture.h"
#include "Program.h"
#include "Strings.h"
#include "platform/Platform.h"

namespace vrlx {
namespace {

using ryl::test::ConsoleCapture;

class AppTest : public ::testing::Test {
 protected:
  AppTest() { app.Init(); }
  TApp app;
};

TEST_F(AppTest, InitFillsInformation) {
  EXPECT_EQ(app.AppName, "Vorlex");
  EXPECT_EQ(app.Version.MajorVersion, 1);
  EXPECT_EQ(app.Version.MinorVersion, 0);
  EXPECT_EQ(app.AppDateText(), "2019.05.31");
  EXPECT_EQ(app.Description, "Generates Delphi package files (DPK) based on the given template file.");
  EXPECT_EQ(app.Author, VORLEX_AUTHOR);
  EXPECT_EQ(app.HomePage, VORLEX_HOME_PAGE);
  EXPECT_EQ(app.HelpPage, app.HomePage);
  EXPECT_TRUE(app.AppParams.TemplateFile.empty());
}

TEST_F(AppTest, DefaultAppNameIsTheClassName) { EXPECT_EQ(TApp().AppName, "TApp"); }

TEST_F(AppTest, BannerFirstLineNamesPlatformAndDate) {
  ryl::TStringArray lines;
  ryl::SplitStr(app.BannerText(), lines, "\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Vorlex 1.0 [" + std::string(ryl::platform::OsShortName()) + " 64-bit] (2019.05.31)");
  EXPECT_EQ(lines[1], app.Description);
  EXPECT_EQ(lines[2], std::string(VORLEX_AUTHOR) + ", " + VORLEX_HOME_PAGE);
}

TEST_F(AppTest, TextSections) {
  const std::string exe = TApp::ExeShortName();
  EXPECT_EQ(app.TryHelp, "\r\nTry \"" + exe + " --help\" for more info.");
  EXPECT_EQ(app.Usage,
            "\r\nUsage: " + exe + " -t=FILE -o=FILE [-d=STR] [-p=STR] [-s=STR] [-v=STR] [-h] [-V] [--home]\r\n"
            "\r\n"
            "Mandatory arguments to long options are mandatory for short options too.\r\n"
            "Options are <color=cyan>case-sensitive</color>. Options in square brackets are optional.");
  EXPECT_EQ(app.ExtraInfo,
            "\r\nExit codes:\r\n"
            "  0 - OK - no errors.\r\n"
            "  2 - Syntax error.\r\n"
            "  1 - Other error.\r\n"
            "\r\n"
            "You can use relative paths when specifying an input template file and an output DPK file. \r\n"
            "If the output directory does not exist, it will be created automatically.");
}

TEST_F(AppTest, OptionTable) {
  app.RegisterOptions();
  const ryl::TRyCmdLineParser& clp = *app.CmdLineParser;
  EXPECT_EQ(clp.UsageFormat(), ryl::ufColumns);
  EXPECT_EQ(clp.ParsingMode(), ryl::pmCommandLine);
  struct Row {
    const char *shortName, *longName;
    ryl::TClpValueType type;
    bool userFlag, hidden;
    const char *hint, *category;
  } const rows[] = {
      {"t", "template-file", ryl::vtRequired, true, false, "FILE", "inout"},
      {"o", "output-file", ryl::vtRequired, false, false, "FILE", "inout"},
      {"d", "description", ryl::vtRequired, false, false, "STR", "inout"},
      {"p", "lib-prefix", ryl::vtRequired, false, false, "STR", "inout"},
      {"s", "lib-suffix", ryl::vtRequired, false, false, "STR", "inout"},
      {"v", "lib-version", ryl::vtRequired, false, false, "STR", "inout"},
      {"h", "help", ryl::vtNone, false, false, "", "info"},
      {"?", "", ryl::vtNone, false, true, "", ""},
      {"V", "version", ryl::vtNone, false, false, "", "info"},
      {"", "home", ryl::vtNone, false, false, "", "info"},
  };
  ASSERT_EQ(clp.Options().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const ryl::TClpOption& o = clp.Options()[i];
    EXPECT_EQ(o.ShortName, rows[i].shortName) << i;
    EXPECT_EQ(o.LongName, rows[i].longName) << i;
    EXPECT_EQ(o.ValueType, rows[i].type) << i;
    EXPECT_EQ(o.UserFlag, rows[i].userFlag) << i;
    EXPECT_EQ(o.Hidden, rows[i].hidden) << i;
    EXPECT_EQ(o.ValueHint, rows[i].hint) << i;
    EXPECT_EQ(o.Category, rows[i].category) << i;
  }
  EXPECT_EQ(clp.Options()[2].Description,
            "Package description. All instances of the text <color=yellow><DESCRIPTION></color> in the template "
            "file will be replaced by the string specified in this option.");
}

TEST_F(AppTest, OptionsHelpColumnsAndWrapPoints) {
  app.RegisterOptions();
  ryl::TStringArray lines;
  ryl::SplitStr(app.OptionsHelp, lines, "\r\n");
  const std::string indent(28, ' ');
  const std::vector<std::string> expected = {
      "",
      "Input/output:",
      "  -t, --template-file=FILE  Template DPK file.",
      "  -o, --output-file=FILE    The output DPK file.",
      "  -d, --description=STR     Package description. All instances of the text "
      "<color=yellow><DESCRIPTION></color> in the ",
      indent + "template file will be replaced by the string specified in this option.",
      "  -p, --lib-prefix=STR      Library prefix. All instances of the text <color=yellow><LIBPREFIX></color> "
      "in the template ",
      indent + "file will be replaced by the string specified in this option.",
      "  -s, --lib-suffix=STR      Library suffix. All instances of the text <color=yellow><LIBSUFFIX></color> "
      "in the template ",
      indent + "file will be replaced by the string specified in this option.",
      "  -v, --lib-version=STR     Library version. All instances of the text "
      "<color=yellow><LIBVERSION></color> in the ",
      indent + "template file will be replaced by the string specified in this option.",
      "",
      "Info:",
      "  -h, --help     Show this help.",
      "  -V, --version  Show application version.",
      "      --home     Opens program home page in the default browser.",
  };
  EXPECT_EQ(lines, expected);
  // The first lines as the layout describes them: 118, 120, 120 and 113 characters.
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_EQ(lines[4].size(), 118u);
  EXPECT_EQ(lines[6].size(), 120u);
  EXPECT_EQ(lines[8].size(), 120u);
  EXPECT_EQ(lines[10].size(), 113u);
}

// --- The program entry, in-process ------------------------------------------------

class ProgramTest : public ::testing::Test {
 protected:
  int Run(std::vector<const char*> args) {
    ryl::SetExitCode(0);
    return ProgramMain(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  }
  void TearDown() override {
    ryl::platform::SetRuntimeArgs(0, nullptr);
    ryl::SetExitCode(0);
  }
};

TEST_F(ProgramTest, VersionShowsTheBannerAndReleasesTheApplication) {
  ConsoleCapture out;
  EXPECT_EQ(Run({"vorlex", "-V"}), 0);
  EXPECT_EQ(App, nullptr);
  TApp reference;
  reference.Init();
  EXPECT_EQ(out.Text(), reference.BannerText() + "\r\n");
}

TEST_F(ProgramTest, SyntaxErrorEndsWithTwo) {
  ConsoleCapture out;
  EXPECT_EQ(Run({"vorlex", "-x"}), 2);
  EXPECT_EQ(App, nullptr);
  EXPECT_EQ(out.Text().rfind("x - Unregistered option  (Position: 1)\r\n", 0), 0u) << out.Text();
}

TEST_F(ProgramTest, UnwritableOutputEndsWithOne) {
  ConsoleCapture out;
  out.failWrites = true;
  EXPECT_EQ(Run({"vorlex", "--help"}), 1);
  EXPECT_EQ(App, nullptr);
}

}  // namespace
}  // namespace vrlx
