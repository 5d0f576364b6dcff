// Console application base: information fields, text sections and their display,
// error display, ending a run, opening the home page, and the banner macros.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "CmdLineParser.h"
#include "Console.h"
#include "SimpleLogger.h"

namespace ryl {

/// The process exit code: 0 unless set.
int ExitCode();
void SetExitCode(int code);

/// Version of the program; only major and minor are shown.
struct TVersion {
  std::uint16_t MajorVersion = 0;
  std::uint16_t MinorVersion = 0;
  std::uint16_t Release = 0;
  std::uint16_t Build = 0;
};

/// A calendar date with a time of day.
struct TDateTime {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0;
};

/// The local date and time now.
TDateTime Now();

using TExitProcedure = void (*)();

/// The base of a console program.
class TRyConsoleApp {
 public:
  /// `className` is the name of the most-derived class; it is the default AppName.
  explicit TRyConsoleApp(std::string className = "TRyConsoleApp");
  virtual ~TRyConsoleApp();
  TRyConsoleApp(const TRyConsoleApp&) = delete;
  TRyConsoleApp& operator=(const TRyConsoleApp&) = delete;

  /// Writes the selected sections in the fixed order banner, usage, options help,
  /// extra info, additional info, try help.
  void Display(bool banner, bool usage, bool optionsHelp, bool extraInfo, bool additionalInfo,
               bool tryHelp);
  void DisplayBanner() { Display(true, false, false, false, false, false); }
  void DisplayUsage() { Display(false, true, false, false, false, false); }
  void DisplayOptionsHelp() { Display(false, false, true, false, false, false); }
  void DisplayExtraInfo() { Display(false, false, false, true, false, false); }
  void DisplayTryHelp() { Display(false, false, false, false, false, true); }
  /// Writes a text block line by line.
  void DisplayText(std::string_view text);
  /// Writes a text block, each line in the colour pair.
  void DisplayColoredText(std::string_view text, TConsoleColors colors);
  /// Writes a text block in ErrorColors.
  void DisplayError(std::string_view text) { DisplayColoredText(text, ErrorColors); }

  /// Sets Terminated and calls ExitProcedure; returns to the caller.
  void Terminate();

  /// Asks the desktop to open the address; true when that could be started.
  bool OpenUrl(const std::string& address);
  bool OpenHomePage() { return OpenUrl(HomePage); }

  /// File name of the running executable, extension included.
  static std::string ExeShortName();
  /// Number of command-line arguments after the program.
  static std::int32_t ParamCount();

  void SetAppFullNameFormat(std::string_view format);
  const std::string& AppFullNameFormat() const { return appFullNameFormat_; }

  /// The text with the twelve macros (%AppName% to %HelpPage%) replaced, letter case ignored.
  std::string ExpandMacros(std::string_view text) const;
  /// The expanded full name; removes %AppFullName% from AppFullNameFormat for good.
  std::string AppFullName();
  /// The expanded banner.
  std::string BannerText();
  /// The date part of AppDate as year.month.day.
  std::string AppDateText() const;

  std::string Author;
  std::string BannerFormat;
  std::unique_ptr<TRyCmdLineParser> CmdLineParser;
  std::string Description;
  std::string AdditionalInfo;
  TExitProcedure ExitProcedure = nullptr;
  std::string ExtraInfo;
  std::string HelpPage;
  std::string HomePage;
  std::string AppName;
  std::string Usage;
  bool Terminated = false;
  std::string TryHelp;
  std::string OptionsHelp;
  TVersion Version;
  std::uint8_t Bits = 64;
  TDateTime AppDate;
  TConsoleColors ErrorColors{15, 4};
  bool RestoreOutputCodePage = true;
  bool UseColors = true;
  std::unique_ptr<TRySimpleLogger> Logger;

 private:
  std::string appFullNameFormat_;
};

/// Prepares the process for a console program, once, at the start of main and before
/// any output: remembers argv for the command-line parser, makes a write to a reader
/// that has gone or past the file-size limit an ordinary failed write instead of an
/// ending signal, and decides about colours (ConInit).
void InitConsoleProgram(int argc, const char* const* argv);

}  // namespace ryl
