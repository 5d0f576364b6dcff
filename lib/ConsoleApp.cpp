// Console application base: information fields, text sections and their display,
// error display, ending a run, opening the home page, and the banner macros.
#include "ryl/ConsoleApp.h"

#include <ctime>

#include "platform/Args.h"
#include "platform/Cleanup.h"
#include "platform/Console.h"
#include "platform/System.h"
#include "ryl/FileUtils.h"
#include "ryl/Strings.h"

namespace ryl {

namespace {

int processExitCode = 0;

constexpr std::string_view kDefaultFullNameFormat =
    "%AppName% %MajorVersion%.%MinorVersion% [%OSShort% %Bits%-bit] (%AppDate%)";
constexpr std::string_view kDefaultBannerFormat = "%AppFullName%%ENDL%%Description%%ENDL%%Author%, %HomePage%";
constexpr std::string_view kAppFullNameMacro = "%AppFullName%";

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
}

}  // namespace

int ExitCode() { return processExitCode; }
void SetExitCode(int code) { processExitCode = code; }

TDateTime Now() {
  std::tm local{};
  if (!platform::LocalTime(std::time(nullptr), local)) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

TRyConsoleApp::TRyConsoleApp(std::string className)
    : CmdLineParser(std::make_unique<TRyCmdLineParser>()), Logger(std::make_unique<TRySimpleLogger>()) {
  AppName = std::move(className);
  appFullNameFormat_ = kDefaultFullNameFormat;
  Bits = 64;
  AppDate = Now();
  BannerFormat = kDefaultBannerFormat;
  TryHelp = "Try \"" + ExeShortName() + " --help\" for more info.";
}

TRyConsoleApp::~TRyConsoleApp() {
  if (RestoreOutputCodePage) ConRestoreOutputCodePage();
  Logger.reset();
  CmdLineParser.reset();
}

void TRyConsoleApp::Display(bool banner, bool usage, bool optionsHelp, bool extraInfo, bool additionalInfo,
                            bool tryHelp) {
  if (banner) DisplayText(BannerText());
  if (usage) DisplayText(Usage);
  if (optionsHelp) DisplayText(OptionsHelp);
  if (extraInfo) DisplayText(ExtraInfo);
  if (additionalInfo) DisplayText(AdditionalInfo);
  if (tryHelp) DisplayText(TryHelp);
}

void TRyConsoleApp::DisplayText(std::string_view text) {
  if (!UseColors) {
    ConWriteStr(text);
    return;
  }
  TStringArray lines;
  SplitStr(text, lines, ENDL);
  for (const std::string& line : lines) {
    if (line.find("<color=") != std::string::npos)
      ConWriteTaggedTextLn(line);
    else
      ConWriteStrLn(line);
  }
}

void TRyConsoleApp::DisplayColoredText(std::string_view text, TConsoleColors colors) {
  if (!UseColors) {
    ConWriteStrLn(text);
    return;
  }
  TStringArray lines;
  SplitStr(text, lines, ENDL);
  // The colours cover the characters of each line; the line end comes after the reset.
  for (const std::string& line : lines) ConWriteLn(line, colors.Fg, colors.Bg);
}

void TRyConsoleApp::Terminate() {
  Terminated = true;
  if (ExitProcedure) ExitProcedure();
}

bool TRyConsoleApp::OpenUrl(const std::string& address) { return platform::OpenUrl(address); }

std::string TRyConsoleApp::ExeShortName() { return ExtractFileName(platform::ExecutablePath()); }

std::int32_t TRyConsoleApp::ParamCount() {
  std::size_t count = platform::RuntimeArgs().size();
  return count > 1 ? static_cast<std::int32_t>(count - 1) : 0;
}

void TRyConsoleApp::SetAppFullNameFormat(std::string_view format) {
  if (format != appFullNameFormat_) appFullNameFormat_ = format;
}

std::string TRyConsoleApp::ExpandMacros(std::string_view text) const {
  const std::pair<std::string_view, std::string> macros[] = {
      {"%AppName%", AppName},
      {"%MajorVersion%", std::to_string(Version.MajorVersion)},
      {"%MinorVersion%", std::to_string(Version.MinorVersion)},
      {"%OSShort%", std::string(platform::OsShortName())},
      {"%OS%", std::string(platform::OsName())},
      {"%Bits%", std::to_string(Bits)},
      {"%AppDate%", AppDateText()},
      {"%ENDL%", std::string(ENDL)},
      {"%Description%", Description},
      {"%Author%", Author},
      {"%HomePage%", HomePage},
      {"%HelpPage%", HelpPage},
  };
  std::string result(text);
  for (const auto& [name, value] : macros) result = ReplaceAll(result, name, value, true);
  return result;
}

std::string TRyConsoleApp::AppFullName() {
  appFullNameFormat_ = ReplaceAll(appFullNameFormat_, kAppFullNameMacro, {}, true);
  return ExpandMacros(appFullNameFormat_);
}

std::string TRyConsoleApp::BannerText() {
  std::string banner = ExpandMacros(BannerFormat);
  return ReplaceAll(banner, kAppFullNameMacro, AppFullName(), true);
}

std::string TRyConsoleApp::AppDateText() const {
  return TwoDigits(AppDate.Year) + "." + TwoDigits(AppDate.Month) + "." + TwoDigits(AppDate.Day);
}

void InitConsoleProgram(int argc, const char* const* argv) {
  platform::SetRuntimeArgs(argc, argv);
  platform::ReportWriteFailuresAsErrors();
  // The temporary-file cleanup is put in place by the first file that needs it.
  ConInit();
}

}  // namespace ryl
