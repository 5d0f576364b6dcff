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
/// Sets the exit code that ExitCode gives; the program returns it from main.
void SetExitCode(int code);

/// Version of the program; only major and minor are shown.
struct TVersion {
  std::uint16_t MajorVersion = 0;  ///< %MajorVersion% in the banner
  std::uint16_t MinorVersion = 0;  ///< %MinorVersion% in the banner
  std::uint16_t Release = 0;       ///< kept, not shown
  std::uint16_t Build = 0;         ///< kept, not shown
};

/// A calendar date with a time of day.
struct TDateTime {
  int Year = 0;    ///< four digits
  int Month = 0;   ///< 1 to 12
  int Day = 0;     ///< 1 to 31
  int Hour = 0;    ///< 0 to 23
  int Minute = 0;  ///< 0 to 59
  int Second = 0;  ///< 0 to 59
};

/// The local date and time now.
TDateTime Now();

/// A function that Terminate calls: the program's way to end a run.
using TExitProcedure = void (*)();

/// The base of a console program.
class TRyConsoleApp {
 public:
  /// `className` is the name of the most-derived class; it is the default AppName.
  explicit TRyConsoleApp(std::string className = "TRyConsoleApp");
  /// Puts the console output code page back (when RestoreOutputCodePage is set) and
  /// releases the logger and the parser.
  virtual ~TRyConsoleApp();
  TRyConsoleApp(const TRyConsoleApp&) = delete;             ///< not copyable
  TRyConsoleApp& operator=(const TRyConsoleApp&) = delete;  ///< not copyable

  /// Writes the selected sections in the fixed order banner, usage, options help,
  /// extra info, additional info, try help.
  void Display(bool banner, bool usage, bool optionsHelp, bool extraInfo, bool additionalInfo, bool tryHelp);
  /// Writes the banner (BannerText).
  void DisplayBanner() { Display(true, false, false, false, false, false); }
  /// Writes Usage.
  void DisplayUsage() { Display(false, true, false, false, false, false); }
  /// Writes OptionsHelp.
  void DisplayOptionsHelp() { Display(false, false, true, false, false, false); }
  /// Writes ExtraInfo.
  void DisplayExtraInfo() { Display(false, false, false, true, false, false); }
  /// Writes TryHelp.
  void DisplayTryHelp() { Display(false, false, false, false, false, true); }
  /// Writes a text block line by line (lines split at ENDL), each with a line end and
  /// its colour tags taken as tags; with UseColors off, writes the text as it is.
  void DisplayText(std::string_view text);
  /// Writes a text block, each line in the colour pair and then a line end in the
  /// default colours; with UseColors off, the text and one line end, plain.
  void DisplayColoredText(std::string_view text, TConsoleColors colors);
  /// Writes a text block in ErrorColors.
  void DisplayError(std::string_view text) { DisplayColoredText(text, ErrorColors); }

  /// Sets Terminated and calls ExitProcedure; returns to the caller.
  void Terminate();

  /// Asks the desktop to open the address (ShellExecute on Windows, xdg-open or open
  /// elsewhere, waited for at most two seconds); true when that could be started.
  bool OpenUrl(const std::string& address);
  /// Opens HomePage as OpenUrl does.
  bool OpenHomePage() { return OpenUrl(HomePage); }

  /// File name of the running executable, extension included.
  static std::string ExeShortName();
  /// Number of command-line arguments after the program.
  static std::int32_t ParamCount();

  /// Sets the template of AppFullName; its macros are those of ExpandMacros.
  void SetAppFullNameFormat(std::string_view format);
  /// The template of AppFullName: "%AppName% %MajorVersion%.%MinorVersion% [%OSShort%
  /// %Bits%-bit] (%AppDate%)" unless set.
  const std::string& AppFullNameFormat() const { return appFullNameFormat_; }

  /// The text with the twelve macros (%AppName% to %HelpPage%) replaced, letter case ignored.
  std::string ExpandMacros(std::string_view text) const;
  /// The expanded full name; removes %AppFullName% from AppFullNameFormat for good.
  std::string AppFullName();
  /// The expanded banner.
  std::string BannerText();
  /// The date part of AppDate as year.month.day.
  std::string AppDateText() const;

  std::string Author;        ///< %Author%: who made the program
  std::string BannerFormat;  ///< the banner's template: "%AppFullName%%ENDL%%Description%%ENDL%%Author%, %HomePage%"
  std::unique_ptr<TRyCmdLineParser> CmdLineParser;  ///< the program's parser, made with the application
  std::string Description;                          ///< %Description%: what the program does, one line
  std::string AdditionalInfo;                       ///< a text section after ExtraInfo; empty unless set
  TExitProcedure ExitProcedure = nullptr;           ///< called by Terminate; none unless set
  std::string ExtraInfo;                            ///< a text section after the options help (exit codes, notes)
  std::string HelpPage;                             ///< %HelpPage%: the address of the program's help
  std::string HomePage;                             ///< %HomePage%: the address that OpenHomePage opens
  std::string AppName;                              ///< %AppName%: the class name given to the constructor, unless set
  std::string Usage;        ///< the usage section ("Usage: prog -t=FILE ..."); colour tags allowed
  bool Terminated = false;  ///< set by Terminate: the run is over
  std::string TryHelp;      ///< the last section: "Try \"PROG --help\" for more info."
  std::string OptionsHelp;  ///< the options section, as a rule from CmdLineParser->OptionsUsageText
  TVersion Version;         ///< the program's version
  std::uint8_t Bits = 64;   ///< %Bits%: the program's word size
  TDateTime AppDate;        ///< %AppDate%: the program's date; the day it was made at start
  TConsoleColors ErrorColors{ColorWhite, ColorDarkRed};  ///< DisplayError's colours: white on dark red
  bool RestoreOutputCodePage = true;                     ///< the destructor puts the output code page back
  bool UseColors = true;                                 ///< the Display functions take colour tags and colours
  std::unique_ptr<TRySimpleLogger> Logger;               ///< the program's log, made with the application

 private:
  std::string appFullNameFormat_;
};

/// Prepares the process for a console program, once, at the start of main and before
/// any output: remembers argv for the command-line parser, makes a write to a reader
/// that has gone or past the file-size limit an ordinary failed write instead of an
/// ending signal, and decides about colours (ConInit).
void InitConsoleProgram(int argc, const char* const* argv);

}  // namespace ryl
