// The generator application: option table, validation of the parse result, and the
// generation of a DPK file from a template.
#include "App.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "BuildInfo.h"
#include "ryl/Errors.h"
#include "ryl/FileUtils.h"
#include "ryl/StrList.h"
#include "ryl/Strings.h"
#include "ryl/TextTemplate.h"

namespace vrlx {

using namespace ryl;

namespace {

constexpr std::int32_t kExitOk = 0;
constexpr std::int32_t kExitOtherError = 1;
constexpr std::int32_t kExitSyntaxError = 2;

// The four placeholders, each with its option and the field of its value, in the order
// the replacements run: a value put in by one is still open to the later ones.
struct Placeholder {
  const char* shortName;
  const char* longName;
  const char* what;
  std::string_view text;
  std::string TAppParams::*value;
};
constexpr Placeholder kPlaceholders[] = {
    {"d", "description", "Package description", "<DESCRIPTION>", &TAppParams::Description},
    {"p", "lib-prefix", "Library prefix", "<LIBPREFIX>", &TAppParams::LibPrefix},
    {"s", "lib-suffix", "Library suffix", "<LIBSUFFIX>", &TAppParams::LibSuffix},
    {"v", "lib-version", "Library version", "<LIBVERSION>", &TAppParams::LibVersion},
};

constexpr TConsoleColor kSavedPathFg = ColorGreen;  // the light green
constexpr TConsoleColor kSavedPathBg = ColorBlack;

// The parse errors as ErrorsStr gives them, each argument shown as text from outside is.
std::string ShownErrors(const TRyCmdLineParser& clp) {
  std::string text;
  for (TClpError error : clp.Errors()) {
    error.Param = ConShownText(error.Param);
    if (!text.empty()) text += ENDL;
    text += TRyCmdLineParser::ErrorLine(error);
  }
  return text;
}

// A character as a refusal names it: its number, and itself where it shows as it is (a
// control, a half of a surrogate pair or a mark that reorders text does not).
std::string ShownCharacter(const TTextRefusal& refusal) {
  char number[16] = "";
  (void)std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(refusal.character));
  const bool printableAscii = refusal.character > 0x20 && refusal.character < 0x7F;
  if ((refusal.character < 0xA0 && !printableAscii) || refusal.IsHalfSurrogate() ||
      ConShownText(refusal.bytes) != refusal.bytes)
    return number;
  return std::string(number) + " '" + refusal.bytes + "'";
}

// "The value of -d (--description) <what>: it holds U+2524 '┤' at character 3." A half
// of a surrogate pair can go nowhere, whatever `what` says of the rest.
std::string RefusalLine(std::string_view shortName, std::string_view longName, const TTextRefusal& refusal,
                        std::string_view what) {
  std::string line = "The value of -" + std::string(shortName) + " (--" + std::string(longName) + ") ";
  if (refusal.IsHalfSurrogate())
    return line + "cannot be written anywhere: it holds " + ShownCharacter(refusal) + " at character " +
           std::to_string(refusal.position) + ", half of a UTF-16 surrogate pair, which is no character.";
  return line + std::string(what) + ": it holds " + ShownCharacter(refusal) + " at character " +
         std::to_string(refusal.position) + ".";
}

// Most values that cannot be written were not typed so: a batch file saved in another
// encoding than the console reads it in hands on "┼╝" for "ż".
std::string GarbledHint(const TTextRefusal& refusal) {
  if (refusal.IsHalfSurrogate())
    return "The value may have been garbled before it reached Vorlex, by the program that started it.";
  return "The value may have been garbled before it reached Vorlex: a batch file is read in the console's code "
         "page (chcp tells it), and one saved in another encoding hands on other letters.";
}

}  // namespace

void TApp::Init() {
  AppName = "Vorlex";
  Version.MajorVersion = VORLEX_VERSION_MAJOR;
  Version.MinorVersion = VORLEX_VERSION_MINOR;
  AppDate = TDateTime{2019, 5, 31};
  SetAppFullNameFormat("%AppName% %MajorVersion%.%MinorVersion% [%OSShort% %Bits%-bit] (%AppDate%)");
  Description = "Generates Delphi package files (DPK) based on the given template file.";
  Author = VORLEX_AUTHOR;
  HomePage = VORLEX_HOME_PAGE;
  HelpPage = HomePage;
  TryHelp = std::string(ENDL) + "Try \"" + ExeShortName() + " --help\" for more info.";

  // Laid out as the lines they show.
  std::string values;  // " [-d=STR]" for each placeholder's option
  for (const Placeholder& p : kPlaceholders) values += std::string(" [-") + p.shortName + "=STR]";
  // clang-format off
  const std::string endl(ENDL);
  Usage = endl +
          "Usage: " + ExeShortName() +
          " -t=FILE -o=FILE" + values + " [-h] [-V] [--home]" + endl +
          endl +
          "Mandatory arguments to long options are mandatory for short options too." + endl +
          "Options are <color=cyan>case-sensitive</color>. Options in square brackets are optional.";

  ExtraInfo = endl +
              "Exit codes:" + endl +
              "  " + std::to_string(kExitOk) + " - OK - no errors." + endl +
              "  " + std::to_string(kExitSyntaxError) + " - Syntax error." + endl +
              "  " + std::to_string(kExitOtherError) + " - Other error." + endl +
              endl +
              "You can use relative paths when specifying an input template file and an output DPK file. " + endl +
              "If the output directory does not exist, it will be created automatically.";
  // clang-format on

  AppParams.TemplateFile.clear();
  AppParams.Description.clear();
}

void TApp::Run() {
  RegisterOptions();
  CmdLineParser->Parse();
  ProcessOptions();
  if (!Terminated) PerformMainAction();
}

void TApp::RegisterOptions() {
  TRyCmdLineParser& clp = *CmdLineParser;
  clp.SetParsingMode(pmCommandLine);
  clp.SetUsageFormat(ufColumns);

  clp.RegisterOption("t", "template-file", vtRequired, true, false, "Template DPK file.", "FILE", "inout");
  clp.RegisterOption("o", "output-file", vtRequired, false, false, "The output DPK file.", "FILE", "inout");
  for (const Placeholder& p : kPlaceholders)
    clp.RegisterOption(p.shortName, p.longName, vtRequired, false, false,
                       std::string(p.what) + ". All instances of the text <color=yellow>" + std::string(p.text) +
                           "</color> in the template file will be replaced by the string specified in this option.",
                       "STR", "inout");
  clp.RegisterOption("h", "help", vtNone, false, false, "Show this help.", "", "info");
  clp.RegisterShortOption("?", vtNone, false, true, "", "", "");
  clp.RegisterOption("V", "version", vtNone, false, false, "Show application version.", "", "info");
  clp.RegisterLongOption("home", vtNone, false, false, "Opens program home page in the default browser.", "", "info");

  const std::string endl(ENDL);
  OptionsHelp = endl + "Input/output:" + endl + clp.OptionsUsageText("  ", "inout", 120, "  ", 30) + endl + endl +
                "Info:" + endl + clp.OptionsUsageText("  ", "info", 120, "  ", 30);
}

void TApp::ProcessOptions() {
  TRyCmdLineParser& clp = *CmdLineParser;

  if (clp.ErrorCount() > 0) return DisplayShortUsageAndExit(ShownErrors(clp), kExitSyntaxError);

  if (ParamCount() == 0 || clp.IsLongOptionExists("help") || clp.IsOptionExists("?"))
    return DisplayHelpAndExit(kExitOk);

  // Opening the page never ends the run: the other options still count.
  if (clp.IsLongOptionExists("home")) OpenHomePage();

  if (clp.IsOptionExists("version")) return DisplayBannerAndExit(kExitOk);

  if (!clp.IsOptionExists("t"))
    return DisplayShortUsageAndExit("You must provide an input template file.", kExitSyntaxError);
  AppParams.TemplateFile = Trim(clp.GetOptionValue("t", ""));
  if (AppParams.TemplateFile.empty()) return DisplayShortUsageAndExit("Invalid template file name.", kExitSyntaxError);
  AppParams.TemplateFile = ExpandFileName(AppParams.TemplateFile);
  if (!FileExists(AppParams.TemplateFile))
    return DisplayShortUsageAndExit(
        "Template file \"" + ConShownFileName(AppParams.TemplateFile) + "\" does not exists!", kExitOtherError);

  if (!clp.IsOptionExists("o"))
    return DisplayShortUsageAndExit("You must provide an output DPK file name.", kExitSyntaxError);
  const std::string outputValue = clp.GetOptionValue("o", "");
  // No file's name can hold a half of a surrogate pair; the system would make U+FFFD of it.
  if (const std::optional<TTextRefusal> refusal = HalfSurrogateIn(outputValue)) {
    DisplayError(RefusalLine("o", "output-file", *refusal, {}) + std::string(ENDL) + GarbledHint(*refusal));
    SetExitCode(kExitOtherError);
    Terminate();
    return;
  }
  AppParams.OutputFile = Trim(outputValue);
  if (AppParams.OutputFile.empty()) return DisplayShortUsageAndExit("Invalid output DPK file name.", kExitSyntaxError);
  AppParams.OutputFile = ExpandFileName(AppParams.OutputFile);

  for (const Placeholder& p : kPlaceholders)
    if (clp.IsOptionExists(p.shortName)) AppParams.*p.value = clp.GetOptionValue(p.shortName, "");
}

void TApp::PerformMainAction() {
  // A name that cannot be a file's (a folder's, a stream's) is refused before any folder is made.
  if (const int error = FileNameError(AppParams.OutputFile); error != 0)
    return ReportSaveFailure(CannotCreateFileMessage(AppParams.OutputFile, error));

  // The template is opened first: it takes the values in the code page that its first
  // bytes call for, or refuses one, before anything is made.
  TRyTextTemplate tpl(AppParams.TemplateFile);
  std::array<TReplacement, std::size(kPlaceholders)> values;
  for (std::size_t k = 0; k < values.size(); ++k)
    values[k] = {kPlaceholders[k].text, AppParams.*kPlaceholders[k].value};
  if (const std::optional<TValueRefusal> refusal = tpl.TakeValues(values)) return RefuseValue(tpl, *refusal);

  // Folders made stay, as mkdir -p leaves them: another run may be saving into them.
  const std::string dir = ExtractFileDir(AppParams.OutputFile);
  int dirError = 0;
  if (!DirectoryExists(dir) && !ForceDirectories(dir, &dirError)) {
    std::string message = "Cannot create output directory \"" + ConShownFileName(dir) + "\"";
    if (dirError != 0) message += std::string(ENDL) + "Error: " + SystemErrorText(dirError);
    DisplayError(message);
    SetExitCode(kExitOtherError);
    return;
  }

  // The template is loaded into a string list, its text taken, the four placeholders
  // replaced each in turn, the text put back and saved: in one pass over the template
  // (ReplaceInto gives what those steps give), so that a large one is not held.
  try {
    tpl.ReplaceInto(AppParams.OutputFile, true);
  } catch (const ESaveError& e) {
    return ReportSaveFailure(e.what());
  }

  ConWriteStr("File saved: ");
  ConWriteLn(ConShownFileName(AppParams.OutputFile), kSavedPathFg, kSavedPathBg);
}

void TApp::RefuseValue(const TRyTextTemplate& tpl, const TValueRefusal& refusal) {
  const std::string endl(ENDL);
  SetExitCode(kExitOtherError);
  const std::string templateFile = "Template file \"" + ConShownFileName(AppParams.TemplateFile) + "\"";
  const Placeholder& p = kPlaceholders[refusal.Pair];
  switch (refusal.Kind) {
    case vrUtf16:
      return DisplayError(templateFile + " is UTF-16 text, which Vorlex cannot edit." + endl +
                          "Save it as UTF-8 with a byte order mark (BOM) and run again.");
    case vrUtf8WithoutBom: {
      const std::string codePage = "code page " + std::to_string(tpl.ValueCodePage());
      return DisplayError(templateFile + " is UTF-8 without a byte order mark (BOM), which Delphi reads in " +
                          codePage + "." + endl +
                          RefusalLine(p.shortName, p.longName, refusal.Text,
                                      "cannot be written into it in one encoding with its text") +
                          endl + "Save the template as \"UTF-8 with BOM\" in Notepad or VS Code, or in " + codePage +
                          ", and run again.");
    }
    case vrXmlMarkup:
      return DisplayError(
          RefusalLine(p.shortName, p.longName, refusal.Text, "cannot be written into an XML template as it stands") +
          endl + "Write " + (refusal.Text.character == '<' ? "&lt;" : "&amp;") + " for it and run again.");
    case vrCodePage:
      break;
  }
  std::string where = "code page " + std::to_string(tpl.ValueCodePage()) +
                      ", in which Delphi reads a template without a byte order mark";
  std::string advice = "Save the template as UTF-8 with a byte order mark (BOM) and run again.";
  if (!tpl.DeclaredEncoding().empty() && tpl.Encoding() == teAnsi) {
    where = "the encoding \"" + ConShownText(tpl.DeclaredEncoding()) + "\" that the template's XML declaration names";
    advice = "Name encoding=\"UTF-8\" in the declaration and run again.";
  }
  std::string text = RefusalLine(p.shortName, p.longName, refusal.Text, "cannot be written in " + where) + endl +
                     GarbledHint(refusal.Text);
  // Nothing about the template makes room for a half of a surrogate pair.
  if (!refusal.Text.IsHalfSurrogate()) text += endl + advice;
  DisplayError(text);
}

void TApp::ReportSaveFailure(const std::string& reason) {
  ConWriteStrLn("An error occurred while saving the output file \"" + ConShownFileName(AppParams.OutputFile) + "\"");
  DisplayError("Error: " + reason);
  // A file that was not saved is a failure, whatever else went right.
  SetExitCode(kExitOtherError);
}

void TApp::DisplayHelpAndExit(std::int32_t exitCode) {
  DisplayBanner();
  DisplayUsage();
  DisplayOptionsHelp();
  DisplayExtraInfo();
  SetExitCode(exitCode);
  Terminate();
}

void TApp::DisplayShortUsageAndExit(std::string_view message, std::int32_t exitCode) {
  if (!message.empty()) ConWriteStrLn(message);
  DisplayUsage();
  DisplayTryHelp();
  SetExitCode(exitCode);
  Terminate();
}

void TApp::DisplayBannerAndExit(std::int32_t exitCode) {
  DisplayBanner();
  SetExitCode(exitCode);
  Terminate();
}

}  // namespace vrlx
