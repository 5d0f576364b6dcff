// Tests of the command-line parser: splitting, acquisition, registration, lookups,
// the parse with its errors, and the usage text with its wrapping.
#include "ryl/CmdLineParser.h"
#include "ryl/Strings.h"

#include <gtest/gtest.h>

#include "platform/Args.h"

namespace ryl {
namespace {

// ---------------------------------------------------------------------------
// Splitting and acquisition

struct SplitCase {
  std::string line;
  TArgv expected;
};

TEST(SplitCommandLineTest, QuotingRules) {
  const SplitCase cases[] = {
      {"prog -t a.dpk -o out.dpk", {"prog", "-t", "a.dpk", "-o", "out.dpk"}},
      {"prog -d \"My package\"", {"prog", "-d", "\"My package\""}},
      {"prog --description=\"My package\" -v 1", {"prog", "--description=\"My package\"", "-v", "1"}},
      {"prog ab\"c d\"", {"prog", "ab\"c", "d\""}},        // a quote inside a word opens nothing
      {"prog \"a\"b c\"", {"prog", "\"a\"b c\""}},         // inside quotes only quote+space closes
      {"prog -d \"abc def", {"prog", "-d", "\"abc def"}},  // unclosed quote runs to the end
      {"\"C:\\Program Files\\Tools\\prog.exe\" -t x", {"\"C:\\Program Files\\Tools\\prog.exe\"", "-t", "x"}},
      {"a   b", {"a", "b"}},
      {"   a b   ", {"a", "b"}},
      {"a\tb", {"a\tb"}},  // only the space separates
      {"prog \"\"", {"prog", "\"\""}},
      {"prog \"", {"prog", "\""}},
      {"\"", {"\""}},
      {"", {}},
      {"     ", {}},
      {"prog \"a b\" c", {"prog", "\"a b\"", "c"}},
      {"prog \"a b\"\"c d\" e", {"prog", "\"a b\"\"c d\"", "e"}},
      {"prog x=\"a b\" c", {"prog", "x=\"a b\"", "c"}},
      {"prog a\\\"b", {"prog", "a\\\"b"}},  // backslashes are ordinary
  };
  for (const SplitCase& c : cases) {
    TArgv list;
    TRyCmdLineParser::SplitCommandLine(c.line, list);
    EXPECT_EQ(list, c.expected) << "line: " << c.line;
  }
}

TEST(SplitCommandLineTest, AppendsToTheList) {
  TArgv list{"kept"};
  TRyCmdLineParser::SplitCommandLine("a b", list);
  EXPECT_EQ(list, (TArgv{"kept", "a", "b"}));
}

// Parsers created while the given argv is the process's argument list.
class AcquisitionTest : public ::testing::Test {
 protected:
  void SetArgs(std::vector<const char*> args) { platform::SetRuntimeArgs(static_cast<int>(args.size()), args.data()); }
  void TearDown() override { platform::SetRuntimeArgs(0, nullptr); }
};

TEST_F(AcquisitionTest, OnlyTheProgramPathGivesNoArguments) {
  if (!platform::PreSplitCommandLine()) GTEST_SKIP() << "the command line here is the process's own";
  SetArgs({"/usr/bin/prog"});
  TRyCmdLineParser clp;
  EXPECT_EQ(clp.ArgCount(), 0);
  EXPECT_TRUE(clp.Argv().empty());
  EXPECT_EQ(clp.CommandLine(), "/usr/bin/prog");
}

TEST_F(AcquisitionTest, RuntimeArgsModeTakesArgvAsItIs) {
  SetArgs({"C:\\Tools\\prog.exe", "-t", "my file", ""});
  TRyCmdLineParser clp;
  clp.SetParsingMode(pmRuntimeArgs);
  EXPECT_EQ(clp.ParsingMode(), pmRuntimeArgs);
  EXPECT_EQ(clp.Argv(), (TArgv{"-t", "my file", ""}));
  EXPECT_EQ(clp.ArgCount(), 3);
  EXPECT_EQ(clp.CommandLine(), "C:\\Tools\\prog.exe -t \"my file\" ");
}

TEST_F(AcquisitionTest, SettingTheCurrentModeDoesNotRebuild) {
  SetArgs({"prog", "a"});
  TRyCmdLineParser clp;
  clp.SetArgv({"replaced"});
  clp.SetParsingMode(pmCommandLine);
  EXPECT_EQ(clp.Argv(), (TArgv{"replaced"}));
  clp.SetParsingMode(pmRuntimeArgs);
  EXPECT_EQ(clp.Argv(), (TArgv{"a"}));
  EXPECT_EQ(clp.CommandLine(), "prog a");
}

TEST_F(AcquisitionTest, ShellSplitArgumentsReadAsTyped) {
  if (platform::PreSplitCommandLine() == std::nullopt) GTEST_SKIP() << "this platform splits the raw line";
  // What a shell hands over for: -d "" -o "out dir/My Pkg.dpk" -p '"x"' --description="My package"
  SetArgs({"prog", "-d", "", "-o", "out dir/My Pkg.dpk", "-p", "\"x\"", "--description=My package"});
  TRyCmdLineParser clp;
  EXPECT_EQ(clp.Argv(), (TArgv{"-d", "\"\"", "-o", "out dir/My Pkg.dpk", "-p", "\"x\"", "--description=My package"}));
  EXPECT_EQ(clp.CommandLine(), "prog -d \"\" -o \"out dir/My Pkg.dpk\" -p \"x\" \"--description=My package\"");
  clp.RegisterOption("d", "description", vtRequired, false, false, "", "", "");
  clp.RegisterOption("o", "output", vtRequired, false, false, "", "", "");
  clp.RegisterOption("p", "prefix", vtRequired, false, false, "", "", "");
  clp.Parse();
  EXPECT_EQ(clp.ErrorsStr(), "");
  EXPECT_EQ(clp.GetOptionValue("o", "?"), "out dir/My Pkg.dpk");
  EXPECT_EQ(clp.GetOptionValue("p", "?"), "x");
  EXPECT_EQ(clp.GetOptionValue("d", "?"), "My package");  // the last occurrence wins
}

// ---------------------------------------------------------------------------
// Registration and lookups

TEST(RegistrationTest, TrimsNamesAndSetsKind) {
  TRyCmdLineParser clp;
  clp.RegisterOption("  t ", " template-file", vtRequired, true, false, "desc", "FILE", "inout");
  ASSERT_EQ(clp.Options().size(), 1u);
  const TClpOption& o = clp.Options()[0];
  EXPECT_EQ(o.ShortName, "t");
  EXPECT_EQ(o.LongName, "template-file");
  EXPECT_EQ(o.OptionKind, okShortAndLong);
  EXPECT_TRUE(o.UserFlag);
  EXPECT_EQ(o.ValueHint, "FILE");
  EXPECT_EQ(o.Category, "inout");
  clp.RegisterOption(" ", "\t", vtNone, false, false, "", "", "");
  EXPECT_EQ(clp.Options().size(), 1u);
}

TEST(RegistrationTest, ReRegisteringUpdatesInPlace) {
  TRyCmdLineParser clp;
  clp.RegisterOption("a", "alpha", vtNone, false, false, "", "", "");
  clp.RegisterOption("t", "template-file", vtRequired, false, false, "", "", "");
  clp.RegisterOption("t", "", vtRequired, false, false, "", "", "");
  ASSERT_EQ(clp.Options().size(), 2u);
  EXPECT_EQ(clp.Options()[1].LongName, "");
  EXPECT_EQ(clp.Options()[1].OptionKind, okShort);
}

TEST(RegistrationTest, ShortNameMatchWinsOverLongNameMatch) {
  TRyCmdLineParser clp;
  clp.RegisterOption("a", "alpha", vtNone, false, false, "A", "", "");
  clp.RegisterOption("b", "beta", vtNone, false, false, "B", "", "");
  clp.RegisterOption("a", "beta", vtNone, false, false, "A2", "", "");
  ASSERT_EQ(clp.Options().size(), 2u);
  EXPECT_EQ(clp.Options()[0].Description, "A2");
  EXPECT_EQ(clp.Options()[1].LongName, "beta");
  EXPECT_EQ(clp.GetLongOptionIndex("beta"), 0);  // the first in registration order
}

TEST(RegistrationTest, ShortAndLongRegistrationsMerge) {
  TRyCmdLineParser clp;
  clp.RegisterLongOption("x", vtNone, false, false, "", "", "");
  EXPECT_EQ(clp.Options()[0].OptionKind, okLong);
  clp.RegisterShortOption("x", vtRequired, false, false, "", "", "");
  ASSERT_EQ(clp.Options().size(), 1u);
  EXPECT_EQ(clp.Options()[0].ShortName, "x");
  EXPECT_EQ(clp.Options()[0].OptionKind, okShortAndLong);

  clp.RegisterShortOption("?", vtNone, false, true, "", "", "");
  ASSERT_EQ(clp.Options().size(), 2u);
  EXPECT_EQ(clp.Options()[1].OptionKind, okShort);
  EXPECT_EQ(clp.Options()[1].LongName, "");
  EXPECT_TRUE(clp.Options()[1].Hidden);
  clp.RegisterLongOption("?", vtNone, false, false, "", "", "");
  EXPECT_EQ(clp.Options()[1].OptionKind, okShortAndLong);
}

TEST(RegistrationTest, AllowDuplicatesAppends) {
  TRyCmdLineParser clp;
  clp.SetAllowDuplicates(true);
  clp.RegisterOption("a", "alpha", vtNone, false, false, "1", "", "");
  clp.RegisterOption("a", "alpha", vtNone, false, false, "2", "", "");
  clp.RegisterShortOption("a", vtNone, false, false, "3", "", "");
  EXPECT_EQ(clp.Options().size(), 3u);
  EXPECT_EQ(clp.GetOptionIndex("a"), 0);
}

TEST(RegistrationTest, ReRegisteringForgetsExistsButKeepsValue) {
  TRyCmdLineParser clp;
  clp.SetArgv({"-t", "x"});
  clp.RegisterOption("t", "", vtRequired, false, false, "", "", "");
  clp.Parse();
  ASSERT_TRUE(clp.IsOptionExists("t"));
  clp.RegisterOption("t", "", vtRequired, false, false, "", "", "");
  EXPECT_FALSE(clp.IsOptionExists("t"));
  EXPECT_EQ(clp.GetOptionValue("t", ""), "x");
}

TEST(LookupTest, NamesAreCaseSensitiveUnlessIgnoreCase) {
  TRyCmdLineParser clp;
  clp.RegisterOption("v", "lib-version", vtRequired, false, false, "", "", "");
  clp.RegisterOption("V", "version", vtNone, false, false, "", "", "");
  EXPECT_EQ(clp.GetShortOptionIndex("V"), 1);
  EXPECT_EQ(clp.GetShortOptionIndex("v"), 0);
  EXPECT_EQ(clp.GetOptionIndex("version"), 1);
  EXPECT_EQ(clp.GetOptionIndex("VERSION"), -1);
  EXPECT_EQ(clp.GetShortOptionIndex(""), -1);
  EXPECT_EQ(clp.GetLongOptionIndex("v"), -1);
  clp.SetIgnoreCase(true);
  EXPECT_EQ(clp.GetOptionIndex("VERSION"), 1);
  EXPECT_EQ(clp.GetShortOptionIndex("V"), 0);  // now the first of the two matches
}

TEST(LookupTest, GetOptionValueRemovesOnePairOfEnclosingQuotes) {
  struct Case {
    std::string arg, expected;
  } const cases[] = {
      {"\"a b\"", "a b"}, {"\"", "\""},   {"\"\"", ""},       {"\"\"x\"\"", "\"x\""},
      {"a\"", "a\""},     {"\"a", "\"a"}, {"plain", "plain"},
  };
  for (const Case& c : cases) {
    TRyCmdLineParser clp;
    clp.RegisterOption("d", "", vtRequired, false, false, "", "", "");
    clp.SetArgv({"-d=" + c.arg});
    clp.Parse();
    EXPECT_EQ(clp.GetOptionValue("d", "default"), c.expected) << c.arg;
  }
  TRyCmdLineParser clp;
  clp.RegisterOption("d", "", vtRequired, false, false, "", "", "");
  EXPECT_EQ(clp.GetOptionValue("d", "default"), "");  // registered, not given
  EXPECT_EQ(clp.GetOptionValue("unknown", "default"), "default");
}

TEST(LookupTest, ExistsAnswersForBothNames) {
  TRyCmdLineParser clp;
  clp.RegisterOption("t", "template-file", vtRequired, false, false, "", "", "");
  EXPECT_FALSE(clp.IsOptionExists("t"));  // nothing exists before the parse
  clp.SetArgv({"--template-file", "x"});
  clp.Parse();
  EXPECT_TRUE(clp.IsOptionExists("t"));
  EXPECT_TRUE(clp.IsShortOptionExists("t"));
  EXPECT_TRUE(clp.IsLongOptionExists("template-file"));
  EXPECT_FALSE(clp.IsLongOptionExists("t"));
}

// ---------------------------------------------------------------------------
// Parsing

class ParseTest : public ::testing::Test {
 protected:
  ParseTest() {
    clp.RegisterOption("t", "template-file", vtRequired, false, false, "", "", "");
    clp.RegisterOption("d", "description", vtRequired, false, false, "", "", "");
    clp.RegisterOption("h", "help", vtNone, false, false, "", "", "");
  }
  void Parse(TArgv args) {
    clp.SetArgv(std::move(args));
    clp.Parse();
  }
  const TClpOption& Opt(const char* name) { return clp.Options()[static_cast<std::size_t>(clp.GetOptionIndex(name))]; }
  TRyCmdLineParser clp;
};

struct ParseCase {
  TArgv args;
  std::string errors;  // ErrorsStr
  std::string t, d;    // raw values
  bool tExists, hExists;
};

TEST(ParseTableTest, ValuesAndErrors) {
  const ParseCase cases[] = {
      {{"-t", "a.dpk"}, "", "a.dpk", "", true, false},
      {{"-t=a.dpk"}, "", "a.dpk", "", true, false},
      {{"--template-file", "a.dpk"}, "", "a.dpk", "", true, false},
      {{"--template-file=a.dpk"}, "", "a.dpk", "", true, false},
      {{"-t=a=b"}, "", "a=b", "", true, false},
      {{"-t"}, "t - Option requires value  (Position: 1)", "", "", true, false},
      {{"-t", "-d", "x"}, "t - Option requires value  (Position: 1)", "", "x", true, false},
      {{"-h=1"}, "h - Option does not accept value  (Position: 1)", "", "", false, true},
      {{"-h", "foo"}, "foo - Unknown parameter  (Position: 2)", "", "", false, true},
      {{"--t", "x"},
       "t - Unregistered option  (Position: 1)\r\nx - Unknown parameter  (Position: 2)",
       "",
       "",
       false,
       false},
      {{"-template-file", "x"},
       "template-file - Unregistered option  (Position: 1)\r\nx - Unknown parameter  (Position: 2)",
       "",
       "",
       false,
       false},
      {{"-"}, "- - Unknown parameter  (Position: 1)", "", "", false, false},
      {{"-="}, "-= - Unknown parameter  (Position: 1)", "", "", false, false},
      {{"--="}, "--= - Unknown parameter  (Position: 1)", "", "", false, false},
      {{"-=x"}, " - Unregistered option  (Position: 1)", "", "", false, false},
      {{"---x"}, "-x - Unregistered option  (Position: 1)", "", "", false, false},
      {{"-d", "\"a b\""}, "", "", "\"a b\"", false, false},
      {{"-d", "-1"},
       "d - Option requires value  (Position: 1)\r\n1 - Unregistered option  (Position: 2)",
       "",
       "",
       false,
       false},
      {{"-d=-1"}, "", "", "-1", false, false},
      {{"-d", "a", "-d", "b"}, "", "", "b", false, false},
      {{"--description="}, "", "", "", false, false},
      {{"foo", "-x"},
       "x - Unregistered option  (Position: 2)\r\nfoo - Unknown parameter  (Position: 1)",
       "",
       "",
       false,
       false},
      {{"\"-t\""}, "\"-t\" - Unknown parameter  (Position: 1)", "", "", false, false},
      {{"-tfile"}, "tfile - Unregistered option  (Position: 1)", "", "", false, false},
      {{"-t", "", "a"}, "", "a", "", true, false},  // empty arguments are skipped
      {{"-h", "-h=2", "-t", "x", "y"},
       "h - Option does not accept value  (Position: 2)\r\ny - Unknown parameter  (Position: 5)",
       "x",
       "",
       true,
       true},
  };
  for (const ParseCase& c : cases) {
    TRyCmdLineParser clp;
    clp.RegisterOption("t", "template-file", vtRequired, false, false, "", "", "");
    clp.RegisterOption("d", "description", vtRequired, false, false, "", "", "");
    clp.RegisterOption("h", "help", vtNone, false, false, "", "", "");
    clp.SetArgv(c.args);
    clp.Parse();
    std::string args;
    for (const std::string& a : c.args) args += "[" + a + "]";
    EXPECT_EQ(clp.ErrorsStr(), c.errors) << args;
    EXPECT_EQ(clp.Options()[0].Value, c.t) << args;
    EXPECT_EQ(clp.Options()[1].Value, c.d) << args;
    EXPECT_EQ(clp.IsOptionExists("t"), c.tExists) << args;
    EXPECT_EQ(clp.IsOptionExists("h"), c.hExists) << args;
  }
}

TEST_F(ParseTest, SlashIsASwitchOnlyWhereThePlatformSaysSo) {
  Parse({"/t", "a.dpk"});
  if (SwitchChars().find('/') != std::string_view::npos) {
    EXPECT_EQ(clp.ErrorsStr(), "");
    EXPECT_EQ(clp.GetOptionValue("t", ""), "a.dpk");
  } else {
    // An absolute path is an ordinary argument, also as a value.
    EXPECT_EQ(clp.ErrorsStr(), "/t - Unknown parameter  (Position: 1)\r\na.dpk - Unknown parameter  (Position: 2)");
    TRyCmdLineParser other;
    other.RegisterOption("t", "", vtRequired, false, false, "", "", "");
    other.SetArgv({"-t", "/home/me/tpl.dpk"});
    other.Parse();
    EXPECT_EQ(other.ErrorsStr(), "");
    EXPECT_EQ(other.GetOptionValue("t", ""), "/home/me/tpl.dpk");
  }
}

TEST_F(ParseTest, ParamsRecordClassesNamesAndValues) {
  Parse({"-t=a", "--help", "x", "\"q\"", "-", "--"});
  const auto& p = clp.Params();
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[0].ParamType, ptShortOptionWithValue);
  EXPECT_EQ(p[0].OptionName, "t");
  EXPECT_EQ(p[0].OptionValue, "a");
  EXPECT_EQ(p[1].ParamType, ptLongOption);
  EXPECT_EQ(p[1].OptionName, "help");
  EXPECT_EQ(p[2].ParamType, ptString);
  EXPECT_EQ(p[3].ParamType, ptQuotedString);
  EXPECT_EQ(p[4].ParamType, ptInvalidOption);
  EXPECT_EQ(p[5].ParamType, ptStopMarker);
  EXPECT_EQ(clp.UnknownParams().size(), 3u);
}

TEST_F(ParseTest, StopMarkerCollectsTheRest) {
  Parse({"-h", "--", "-t", "x", "--"});
  EXPECT_EQ(clp.ErrorsStr(), "");
  EXPECT_EQ(clp.ParamsAfterStopMarker(), (std::vector<std::string>{"-t", "x", "--"}));
  EXPECT_FALSE(clp.IsOptionExists("t"));
  EXPECT_TRUE(clp.IsOptionExists("h"));
}

TEST_F(ParseTest, CustomStopMarkerMakesDoubleDashInvalid) {
  clp.SetStopMarker("::");
  Parse({"--", "::", "-t"});
  EXPECT_EQ(clp.ErrorsStr(), "-- - Unknown parameter  (Position: 1)");
  EXPECT_EQ(clp.ParamsAfterStopMarker(), (std::vector<std::string>{"-t"}));
}

TEST_F(ParseTest, QuotedValueIsTakenWithItsQuotes) {
  Parse({"-d", "\"My package\""});
  EXPECT_EQ(Opt("d").Value, "\"My package\"");
  EXPECT_EQ(clp.GetOptionValue("d", ""), "My package");
}

TEST_F(ParseTest, AcceptUnknownParamsCollectsWithoutErrors) {
  clp.SetAcceptUnknownParams(true);
  Parse({"foo", "-t", "a", "\"q\"", "-"});
  EXPECT_EQ(clp.ErrorCount(), 0);
  ASSERT_EQ(clp.UnknownParams().size(), 3u);
  EXPECT_EQ(clp.UnknownParams()[0].Param, "foo");
  EXPECT_EQ(clp.UnknownParams()[0].ParamIndex, 0);
  EXPECT_EQ(clp.UnknownParams()[2].Param, "-");
}

TEST_F(ParseTest, IgnoreCaseFindsOptionsInAnyCase) {
  clp.SetIgnoreCase(true);
  Parse({"-T", "a", "--DESCRIPTION=x"});
  EXPECT_EQ(clp.ErrorsStr(), "");
  EXPECT_EQ(clp.GetOptionValue("t", ""), "a");
  EXPECT_EQ(clp.GetOptionValue("d", ""), "x");
}

TEST_F(ParseTest, SecondParseAddsItsErrors) {
  Parse({"-x"});
  clp.Parse();
  EXPECT_EQ(clp.ErrorCount(), 2);
  EXPECT_EQ(clp.ErrorsStr(), "x - Unregistered option  (Position: 1)\r\nx - Unregistered option  (Position: 1)");
}

TEST_F(ParseTest, OptionalValueTakesAPlainNextArgument) {
  clp.RegisterOption("l", "level", vtOptional, false, false, "", "", "");
  Parse({"-l", "-h"});
  EXPECT_EQ(clp.ErrorsStr(), "");
  EXPECT_TRUE(clp.IsOptionExists("l"));
  EXPECT_EQ(clp.GetOptionValue("l", "x"), "");
  Parse({"-l", "3"});
  EXPECT_EQ(clp.GetOptionValue("l", ""), "3");
}

TEST_F(ParseTest, CommandAtItsPosition) {
  clp.RegisterCommand("b", "build", "Builds.");
  clp.SetCommandPosition(1);
  Parse({"build", "-t", "x"});
  EXPECT_EQ(clp.ErrorsStr(), "");
  EXPECT_EQ(clp.Command(), "build");
  EXPECT_EQ(clp.Params()[0].ParamType, ptCommand);
  EXPECT_TRUE(clp.IsCommandRegistered("b"));

  Parse({"nope"});
  EXPECT_EQ(clp.Command(), "");
  EXPECT_EQ(clp.ErrorsStr(), "nope - Unknown command  (Position: 1)");
}

TEST_F(ParseTest, StickedParamReceivesTheArgumentAtItsPosition) {
  clp.RegisterStickedParam(2, "input", "The input file.");
  Parse({"-h", "in.txt", "-t", "x"});
  EXPECT_EQ(clp.ErrorsStr(), "");
  ASSERT_EQ(clp.StickedParams().size(), 1u);
  EXPECT_EQ(clp.StickedParams()[0].Value, "in.txt");
  EXPECT_EQ(clp.Params()[1].ParamType, ptStickedParam);

  // The position counts in the argument list as given, empty arguments included.
  TRyCmdLineParser other;
  other.RegisterStickedParam(2);
  other.SetArgv({"", "second"});
  other.Parse();
  EXPECT_EQ(other.ErrorsStr(), "");
  EXPECT_EQ(other.StickedParams()[0].Value, "second");
}

TEST_F(ParseTest, ErrorsStrIsEmptyWithoutErrors) {
  Parse({"-t", "x"});
  EXPECT_EQ(clp.ErrorCount(), 0);
  EXPECT_EQ(clp.ErrorsStr(), "");
}

TEST(ParamTypeTest, Classification) {
  TRyCmdLineParser clp;
  struct Case {
    std::string arg;
    TClpParamType type;
  } const cases[] = {
      {"--", ptStopMarker},
      {"\"x", ptQuotedString},
      {"-", ptInvalidOption},
      {"-=", ptInvalidOption},
      {"--=", ptInvalidOption},
      {"--a", ptLongOption},
      {"--a=", ptLongOptionWithValue},
      {"-a", ptShortOption},
      {"-a=b", ptShortOptionWithValue},
      {"---x", ptLongOption},
      {"word", ptString},
      {"=", ptString},
      {"", ptString},  // the parser skips empty arguments; called directly, one is a plain word
  };
  for (const Case& c : cases) EXPECT_EQ(clp.GetParamType(c.arg), c.type) << c.arg;
}

// ---------------------------------------------------------------------------
// Usage text

class UsageTest : public ::testing::Test {
 protected:
  std::string Usage(std::string_view category = "") { return clp.OptionsUsageText("  ", category, 120, "  ", 30); }
  TRyCmdLineParser clp;
};

TEST_F(UsageTest, EmptyTableOrCategoryGivesEmptyText) {
  EXPECT_EQ(Usage(), "");
  clp.RegisterOption("a", "alpha", vtNone, false, false, "A.", "", "x");
  EXPECT_EQ(Usage("y"), "");
  EXPECT_EQ(Usage("X"), "");  // categories match with case
  EXPECT_NE(Usage("x"), "");
}

TEST_F(UsageTest, ColumnsLayout) {
  clp.SetUsageFormat(ufColumns);
  clp.RegisterOption("t", "template-file", vtRequired, false, false, "Template.", "FILE", "a");
  clp.RegisterOption("l", "level", vtOptional, false, false, "Level.", "", "a");
  clp.RegisterShortOption("n", vtRequired, false, false, "Count.", "N", "a");
  clp.RegisterLongOption("home", vtNone, false, false, "Home.", "", "a");
  clp.RegisterOption("z", "zeta", vtNone, false, true, "Hidden.", "", "a");
  EXPECT_EQ(Usage(),
            "  -t, --template-file=FILE  Template.\r\n"
            "  -l, --level=[ARG]         Level.\r\n"
            "  -n N                      Count.\r\n"
            "      --home                Home.");
}

TEST_F(UsageTest, HiddenOptionsCountForTheJoinerColumns) {
  clp.SetUsageFormat(ufColumns);
  clp.RegisterLongOption("only", vtNone, false, false, "Only.", "", "");
  clp.RegisterShortOption("h", vtNone, false, true, "", "", "");
  // The hidden short option still makes room for the joiner before the long forms.
  EXPECT_EQ(Usage(), "    --only  Only.");
}

TEST_F(UsageTest, ShortOnlyTableMeasuresTheHint) {
  clp.SetUsageFormat(ufColumns);
  clp.RegisterShortOption("x", vtRequired, false, false, "X.", "N", "");
  clp.RegisterShortOption("y", vtNone, false, false, "Y.", "", "");
  EXPECT_EQ(Usage(), "  -x N  X.\r\n  -y    Y.");
}

TEST_F(UsageTest, AlignedAndSimpleLayouts) {
  clp.RegisterOption("t", "template-file", vtRequired, false, false, "Template.", "FILE", "");
  clp.RegisterLongOption("home", vtNone, false, false, "Home.", "", "");
  EXPECT_EQ(clp.UsageFormat(), ufAligned);
  EXPECT_EQ(Usage(), "  -t, --template-file=FILE  Template.\r\n  --home                    Home.");
  clp.SetUsageFormat(ufSimple);
  EXPECT_EQ(Usage(), "  -t, --template-file=FILE  Template.\r\n  --home  Home.");
}

TEST_F(UsageTest, NamesWiderThanTheColumnAreNotCut) {
  clp.SetUsageFormat(ufAligned);
  clp.RegisterLongOption("a-very-long-option-name", vtRequired, false, false, "Text.", "VALUE", "");
  EXPECT_EQ(clp.OptionsUsageText("  ", "", 120, "  ", 20), "  --a-very-long-option-name=VALUE  Text.");
}

TEST_F(UsageTest, LongWordIsCutAtTheContinuationWidth) {
  clp.SetUsageFormat(ufColumns);
  clp.RegisterOption("t", "template-file", vtRequired, false, false, std::string(100, 'w'), "FILE", "");
  const std::string indent(28, ' ');
  EXPECT_EQ(Usage(),
            "  -t, --template-file=FILE  \r\n" + indent + std::string(92, 'w') + "\r\n" + indent + std::string(8, 'w'));
}

TEST_F(UsageTest, ExtraInfoLinesUnderAnOption) {
  clp.SetUsageFormat(ufColumns);
  clp.RegisterOption("a", "alpha", vtNone, false, false, "A.", "", "");
  clp.RegisterOption("b", "beta", vtNone, false, false, "B.", "", "");
  clp.RegisterOptionExtraInfo("beta", 4, "a\r\n\r\nb\r\n");
  TClpOptionExtraInfo info;
  EXPECT_TRUE(clp.GetOptionExtraInfo("beta", info));
  EXPECT_EQ(info.MarginLeft, 4);
  EXPECT_FALSE(clp.GetOptionExtraInfo("Beta", info));
  EXPECT_EQ(info.ExtraInfo, "");
  EXPECT_EQ(Usage(), "  -a, --alpha  A.\r\n  -b, --beta   B.\r\n    a\r\n    \r\n    b");
}

TEST_F(UsageTest, UnknownLayoutShowsOnlyExtraLines) {
  clp.SetUsageFormat(static_cast<TClpUsageFormat>(5));
  clp.RegisterOption("a", "alpha", vtNone, false, false, "A.", "", "");
  EXPECT_EQ(Usage(), "");
  clp.RegisterOptionExtraInfo("a", 0, "note");
  EXPECT_EQ(Usage(), "\r\nnote");
}

TEST_F(UsageTest, TooNarrowWidthFallsBackTo90And30) {
  clp.SetUsageFormat(ufColumns);
  clp.RegisterOption("a", "alpha", vtNone, false, false, std::string(80, 'x') + " tail", "", "");
  EXPECT_EQ(clp.OptionsUsageText("  ", "", 10, "  ", 30), "  -a, --alpha  \r\n" + std::string(15, ' ') +
                                                              std::string(75, 'x') + "\r\n" + std::string(15, ' ') +
                                                              "xxxxx tail");
}

}  // namespace
}  // namespace ryl
