// Tests of the generator application: its information and texts, what its options take,
// the generated options help, and the program entry run in-process.
#include "App.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "BuildInfo.h"
#include "ConsoleCapture.h"
#include "Program.h"
#include "TestFiles.h"
#include "platform/Args.h"
#include "platform/System.h"
#include "ryl/Strings.h"

namespace vrlx {
namespace {

using ryl::test::ConsoleCapture;

// Each test starts from a fresh TApp on which only Init has run. The options are not registered
// yet, so a test that reads OptionsHelp has to call RegisterOptions itself.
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
  // Init takes nothing from the command line into the parameters, so the template file is still
  // empty after it.
  EXPECT_TRUE(app.AppParams.TemplateFile.empty());
}

// This uses a bare TApp instead of the fixture's app, because Init replaces the default name with
// "Vorlex".
TEST_F(AppTest, DefaultAppNameIsTheClassName) { EXPECT_EQ(TApp().AppName, "TApp"); }

TEST_F(AppTest, BannerFirstLineNamesPlatformAndDate) {
  ryl::TStringArray lines;
  ryl::SplitStr(app.BannerText(), lines, "\r\n");
  // The count is asserted, not just expected, because the lines are indexed below and a shorter
  // banner would be read past its end.
  ASSERT_EQ(lines.size(), 3u);
  // The version is the project's (1.0 for 1.0.0).
  EXPECT_EQ(lines[0], std::string("Vorlex ") + VORLEX_PROJECT_VERSION + " [" +
                          std::string(ryl::platform::OsShortName()) + " 64-bit] (2019.05.31)");
  EXPECT_EQ(lines[1], app.Description);
  EXPECT_EQ(lines[2], std::string(VORLEX_AUTHOR) + ", " + VORLEX_HOME_PAGE);
}

TEST_F(AppTest, TextSections) {
  // The expected texts are built from the running executable's own name, so they hold whatever the
  // test binary is called.
  const std::string exe = TApp::ExeShortName();
  EXPECT_EQ(app.TryHelp, "\r\nTry \"" + exe + " --help\" for more info.");
  // The field keeps the colour tags as plain markup. Each of these sections also begins with its
  // own line break, so it stands apart from what is printed before it.
  EXPECT_EQ(app.Usage, "\r\nUsage: " + exe +
                           " -t=FILE -o=FILE [-d=STR] [-p=STR] [-s=STR] [-v=STR] [-h] [-V] [--home]\r\n"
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

// The option table, by what it does with arguments; the golden help texts pin its words.
class AppOptionTest : public ::testing::Test {
 protected:
  // A parse of its own for each command line: a parser keeps what it found before.
  const ryl::TRyCmdLineParser& Parse(ryl::TArgv args) {
    // Replacing the application destroys the previous parser too, so a reference returned by an
    // earlier call is dead from here on.
    app = std::make_unique<TApp>();
    app->Init();
    // The options must be registered before the parse, as an option that the table lacks is
    // reported as an error.
    app->RegisterOptions();
    // The given arguments take the place of those that the parser collected from the process when
    // it was made.
    app->CmdLineParser->SetArgv(std::move(args));
    app->CmdLineParser->Parse();
    return *app->CmdLineParser;
  }
  std::unique_ptr<TApp> app;
};

TEST_F(AppOptionTest, EveryValueOptionTakesItsValueByEitherName) {
  for (const auto& [shortName, longName] : std::vector<std::pair<std::string, std::string>>{{"t", "template-file"},
                                                                                            {"o", "output-file"},
                                                                                            {"d", "description"},
                                                                                            {"p", "lib-prefix"},
                                                                                            {"s", "lib-suffix"},
                                                                                            {"v", "lib-version"}}) {
    // For "t" the four forms are -t "x y", "-t=x y", --template-file "x y" and "--template-file=x
    // y". The space in the value shows that one argument stays one value.
    for (const ryl::TArgv& args : {ryl::TArgv{"-" + shortName, "x y"}, ryl::TArgv{"-" + shortName + "=x y"},
                                   ryl::TArgv{"--" + longName, "x y"}, ryl::TArgv{"--" + longName + "=x y"}}) {
      const ryl::TRyCmdLineParser& clp = Parse(args);
      EXPECT_EQ(clp.ErrorCount(), 0) << args[0];
      // The option is looked up by its short name and its value by the long one, so each form has
      // to reach the same table entry. "unset" would come back only if the long name were not
      // registered.
      EXPECT_TRUE(clp.IsOptionExists(shortName)) << args[0];
      EXPECT_EQ(clp.GetOptionValue(longName, "unset"), "x y") << args[0];
    }
    // A value is required: an option at the end has none.
    EXPECT_EQ(Parse({"-" + shortName}).ErrorsStr(), shortName + " - Option requires value  (Position: 1)");
  }
}

TEST_F(AppOptionTest, TheInformationOptionsTakeNoValue) {
  for (const std::string name : {"h", "help", "V", "version", "home", "?"}) {
    // A name of one character takes one dash and a longer one two: "?" becomes "-?" and "home"
    // becomes "--home".
    const std::string arg = (name.size() == 1 ? "-" : "--") + name;
    const ryl::TRyCmdLineParser& clp = Parse({arg});
    EXPECT_EQ(clp.ErrorCount(), 0) << arg;
    EXPECT_TRUE(clp.IsOptionExists(name)) << arg;
    // This second parse replaces the application that clp refers to, so clp must not be used after
    // this line. The error gives the name without its dashes.
    EXPECT_EQ(Parse({arg + "=1"}).ErrorsStr(), name + " - Option does not accept value  (Position: 1)");
  }
  // Names are case-sensitive: -V is the version, -v the library version.
  EXPECT_TRUE(Parse({"-V"}).IsOptionExists("version"));
  EXPECT_FALSE(Parse({"-v", "1"}).IsOptionExists("version"));
  EXPECT_EQ(Parse({"--Help"}).ErrorsStr(), "Help - Unregistered option  (Position: 1)");
}

TEST_F(AppTest, OptionsHelpColumnsAndWrapPoints) {
  app.RegisterOptions();
  ryl::TStringArray lines;
  ryl::SplitStr(app.OptionsHelp, lines, "\r\n");
  // Two headings, each after an empty line, make 4 lines; nine entries and four continuation lines
  // make 13 more. The assertion guards the indexing up to lines[16].
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Input/output:");
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(lines[13], "Info:");

  // Each entry: the names part, the column where the description begins, the first line's length.
  struct Entry {
    // The line number counts from 0, while the description column counts from 1.
    std::size_t line;
    std::string names;
    std::size_t descriptionColumn, length;
  } const entries[] = {
      {2, "  -t, --template-file=FILE", 29, 46},
      {3, "  -o, --output-file=FILE", 29, 48},
      {4, "  -d, --description=STR", 29, 118},
      {6, "  -p, --lib-prefix=STR", 29, 120},
      {8, "  -s, --lib-suffix=STR", 29, 120},
      {10, "  -v, --lib-version=STR", 29, 113},
      {14, "  -h, --help", 18, 32},
      {15, "  -V, --version", 18, 42},
      {16, "      --home", 18, 64},
  };
  for (const Entry& e : entries) {
    const std::string& line = lines[e.line];
    EXPECT_EQ(line.substr(0, e.names.size()), e.names) << line;
    // "  -t, --template-file=FILE" is 26 characters and two spaces follow, so the description
    // begins at index 28, which is column 29. The information section is measured by itself: "
    // -V, --version" is 15 characters, which gives column 18.
    EXPECT_EQ(line.find_first_not_of(' ', e.names.size()), e.descriptionColumn - 1) << line;
    // The exact length pins where the first line was broken; a wrap one word earlier or later
    // would change it.
    EXPECT_EQ(line.size(), e.length) << line;
  }
  const std::string indent(28, ' ');
  for (std::size_t continuation : {5u, 11u})
    EXPECT_EQ(lines[continuation], indent + "template file will be replaced by the string specified in this option.");
  for (std::size_t continuation : {7u, 9u})
    EXPECT_EQ(lines[continuation], indent + "file will be replaced by the string specified in this option.");
  EXPECT_EQ(app.OptionsHelp.find('?'), std::string::npos);  // the hidden option
}

// --- The program entry, in-process ------------------------------------------------

class ProgramTest : public ::testing::Test {
 protected:
  // The entry reads the arguments it is given only where the shell splits the
  // command line; on Windows the parser reads the process's own.
  static bool ArgumentsReachTheParser() { return ryl::platform::PreSplitCommandLine().has_value(); }

  int Run(std::vector<const char*> args) {
    // The exit code is shared by the whole process, so a code left by an earlier run is cleared
    // before the entry starts.
    ryl::SetExitCode(0);
    return ProgramMain(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  }
  void TearDown() override {
    // The argument list of this run is dropped, so a parser made by a later test does not start
    // from it.
    ryl::platform::SetRuntimeArgs(0, nullptr);
    ryl::SetExitCode(0);
  }
};

TEST_F(ProgramTest, VersionShowsTheBannerAndReleasesTheApplication) {
  if (!ArgumentsReachTheParser()) GTEST_SKIP() << "the command line here is the process's own";
  ConsoleCapture out;
  EXPECT_EQ(Run({"vorlex", "-V"}), 0);
  // The global application pointer must be null again once the entry has returned, so that the
  // next run in this process starts clean.
  EXPECT_EQ(App, nullptr);
  // The expected banner comes from a separate application that is only initialised; the program
  // adds one line break after it.
  TApp reference;
  reference.Init();
  EXPECT_EQ(out.Text(), reference.BannerText() + "\r\n");
}

// The help as a user sees it, byte for byte: the golden text the end-to-end tests hold
// the executable to, here in the quick loop.
TEST_F(ProgramTest, TheHelpIsTheGoldenText) {
  if (!ArgumentsReachTheParser()) GTEST_SKIP() << "the command line here is the process's own";
  std::string golden = ryl::test::ReadBytes(VORLEX_GOLDEN_DIR "/help.txt");
  // A golden file that is missing or empty stops the test here, before an empty text could be
  // compared.
  ASSERT_FALSE(golden.empty());
  // The golden text holds placeholders for what differs between builds and platforms. They are
  // filled in before the comparison, which is then exact.
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{exe}", TApp::ExeShortName()},
                                   {"{os}", std::string(ryl::platform::OsShortName())},
                                   {"{author}", VORLEX_AUTHOR},
                                   {"{home}", VORLEX_HOME_PAGE},
                                   {"{version}", VORLEX_PROJECT_VERSION}})
    golden = ryl::ReplaceAll(golden, key, value, false);
  ConsoleCapture out;
  EXPECT_EQ(Run({"vorlex", "--help"}), 0);
  EXPECT_EQ(out.Text(), golden);
}

TEST_F(ProgramTest, SyntaxErrorEndsWithTwo) {
  if (!ArgumentsReachTheParser()) GTEST_SKIP() << "the command line here is the process's own";
  ConsoleCapture out;
  EXPECT_EQ(Run({"vorlex", "-x"}), 2);
  EXPECT_EQ(App, nullptr);
  // rfind with position 0 can match only at the start, so this checks that the output begins with
  // the error line and leaves the text after it free.
  EXPECT_EQ(out.Text().rfind("x - Unregistered option  (Position: 1)\r\n", 0), 0u) << out.Text();
}

TEST_F(ProgramTest, UnwritableOutputEndsWithOne) {
  ConsoleCapture out;
  // The failure is switched on before the run. This test has no skip, unlike the other three,
  // because the failing write decides the result whichever arguments the parser reads.
  out.failWrites = true;
  EXPECT_EQ(Run({"vorlex", "--help"}), 1);
  EXPECT_EQ(App, nullptr);
}

}  // namespace
}  // namespace vrlx
