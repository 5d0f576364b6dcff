// Command-line parser: option table, acquisition and splitting of the command line,
// parsing into option values, parameters and errors, and the generated usage text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Strings.h"
#include "TextWrap.h"  // WrapIndentedText and PadRight, which the usage text is laid out with

namespace ryl {

/// What starts a long option: "--name".
inline constexpr std::string_view LongOptionPrefix = "--";
/// What joins a name and its value in one argument: "-t=a.dpk", "--name=value".
inline constexpr char ValueSeparator = '=';
/// The argument after which nothing is read as an option, unless SetStopMarker says otherwise.
inline constexpr std::string_view DefaultStopMarker = "--";
/// The value hint that the usage text shows for an option registered without one.
inline constexpr std::string_view DefaultValueHint = "ARG";

/// The characters that start a short option: "-" everywhere, and "/" on Windows.
std::string_view SwitchChars();

/// Whether an option takes a value.
enum TClpValueType : std::int32_t {
  vtNone = 0,      ///< never: a value given to it is an error
  vtRequired = 1,  ///< always: attached with "=" or as the next argument, else an error
  vtOptional = 2,  ///< may: attached, or the next argument when that is no option
};
/// Which names an option has.
enum TClpOptionKind : std::int32_t {
  okShort = 1,         ///< a short name only ("-t")
  okLong = 2,          ///< a long name only ("--home")
  okShortAndLong = 3,  ///< both
};
/// Where the arguments come from.
enum TClpParsingMode : std::int32_t {
  /// The process's own command line, split by SplitCommandLine where the system hands
  /// over one line (Windows), or as the system split it (POSIX).
  pmCommandLine = 0,
  /// The arguments that InitConsoleProgram was given (main's argv), as they are.
  pmRuntimeArgs = 1,
};
/// How OptionsUsageText lays the options out.
enum TClpUsageFormat : std::int32_t {
  ufSimple = 0,   ///< names, separator, description: one unwrapped line each
  ufAligned = 1,  ///< the descriptions in one column after the names, wrapped under it
  ufColumns = 2,  ///< short names, long names and descriptions each in a column of its own
};
/// What PrepareParams made of an argument.
enum TClpParamType : std::int32_t {
  ptCommand = 0,               ///< the argument at CommandPosition
  ptStickedParam = 1,          ///< an argument at a registered sticked position
  ptString = 2,                ///< a plain parameter
  ptShortOption = 3,           ///< "-x"
  ptShortOptionWithValue = 4,  ///< "-x=value"
  ptLongOption = 5,            ///< "--name"
  ptLongOptionWithValue = 6,   ///< "--name=value"
  ptInvalidOption = 7,         ///< an option start without a name: "-", "--", "-=", "--="
  ptStopMarker = 8,            ///< the stop marker
  ptQuotedString = 9,          ///< an argument that begins with a double quote
};

/// One registered option; a default-made record is a cleared one.
struct TClpOption {
  std::string ShortName;                    ///< without "-"; empty for a long-only option
  std::string LongName;                     ///< without "--"; empty for a short-only option
  std::string Value;                        ///< as acquired, enclosing quotes included
  TClpValueType ValueType = vtNone;         ///< whether it takes a value
  TClpOptionKind OptionKind{};              ///< which names it has
  bool UserFlag = false;                    ///< free for the program's own use
  bool Exists = false;                      ///< given on the command line
  bool Parsed = false;                      ///< met by the last parse
  bool Hidden = false;                      ///< left out of the usage text
  std::string Description;                  ///< its text in the usage text; colour tags allowed
  std::string ValueHint{DefaultValueHint};  ///< what the usage text shows for its value ("FILE")
  std::string Category;                     ///< the group OptionsUsageText can select it by
};

/// One non-empty argument as prepared and parsed.
struct TClpParam {
  std::string Str;                     ///< the argument as acquired
  std::string OptionName;              ///< for an option: its name, without the prefix
  std::string OptionValue;             ///< for an option: the value it took, attached or the next argument
  TClpParamType ParamType = ptString;  ///< what it was classified as
  std::int32_t ArgvIndex = 0;          ///< its index in Argv (empty arguments are left out of Params)
  bool Parsed = false;                 ///< taken by the parse (else an error or unknown)
};

/// One parse error.
struct TClpError {
  std::string Param;            ///< the argument, or the option's name, it is about
  std::string Message;          ///< what is wrong: "Unregistered option", "Option requires value", ...
  std::int32_t ParamIndex = 0;  ///< index into Params; ErrorLine shows it 1-based as the position
};

/// An argument that matched nothing.
struct TClpUnknownParam {
  std::string Param;            ///< the argument
  std::int32_t ParamIndex = 0;  ///< index into Params
};

/// A command, found by either of its names at CommandPosition.
struct TClpCommand {
  std::string ShortName;    ///< one name it is found by
  std::string LongName;     ///< the other name it is found by
  std::string Description;  ///< free for the program's own use
  std::int64_t Tag = 0;     ///< free for the program's own use
};

/// A parameter expected at a fixed argument position.
struct TClpStickedParam {
  std::int32_t Position = 0;  ///< 1-based
  std::string Value;          ///< the argument found there by the last parse
  std::string Name;           ///< free for the program's own use
  std::string Description;    ///< free for the program's own use
};

/// Extra lines that the usage text prints under an option.
struct TClpOptionExtraInfo {
  std::string OptionName;       ///< the option's short name, or else its long name
  std::int32_t MarginLeft = 0;  ///< spaces before each line; none when 0 or less
  std::string ExtraInfo;        ///< lines separated by ENDL; never wrapped
};

/// The arguments, without the program's path.
using TArgv = std::vector<std::string>;

/// The parser of a program's command line.
class TRyCmdLineParser {
 public:
  /// Creates the parser; the process's arguments are acquired at once.
  TRyCmdLineParser();
  /// Releases every list.
  ~TRyCmdLineParser();
  TRyCmdLineParser(const TRyCmdLineParser&) = delete;             ///< not copyable
  TRyCmdLineParser& operator=(const TRyCmdLineParser&) = delete;  ///< not copyable

  // --- Acquisition --------------------------------------------------------
  /// Switches the argument source and acquires the arguments again when it changes.
  void SetParsingMode(TClpParsingMode mode);
  /// Fills Argv from the current source.
  void BuildArgv();
  /// The whole command line as one string, from the current source.
  std::string GetCommandLineStr() const;
  /// Splits a raw command line by spaces; quotes group and are kept. Appends to `list`.
  static void SplitCommandLine(std::string_view commandLine, TArgv& list);
  /// Replaces the arguments (without the program path) by the given ones.
  void SetArgv(TArgv argv);

  // --- Settings -------------------------------------------------------------
  /// Sets the layout of OptionsUsageText; ufAligned at start.
  void SetUsageFormat(TClpUsageFormat format) { usageFormat_ = format; }
  /// When true, an argument that matches nothing goes to UnknownParams instead of
  /// being an "Unknown parameter" error; false at start.
  void SetAcceptUnknownParams(bool accept) { acceptUnknownParams_ = accept; }
  /// When true, option and command names match in any ASCII letter case; false at start.
  void SetIgnoreCase(bool ignoreCase) { ignoreCase_ = ignoreCase; }
  /// When true, registering a name again adds a second option instead of replacing the
  /// first (lookups then find the first); false at start.
  void SetAllowDuplicates(bool allow) { allowDuplicates_ = allow; }
  /// Sets the argument after which nothing is read as an option; DefaultStopMarker at start.
  void SetStopMarker(std::string marker) { stopMarker_ = std::move(marker); }
  /// Sets the 1-based position whose argument must name a command; -1 (none) at start.
  void SetCommandPosition(std::int32_t position) { commandPosition_ = position; }

  // --- Registration ---------------------------------------------------------
  /// Registers an option by a short name, a long name or both (names are trimmed; with
  /// neither, nothing happens). An option already registered under either name is
  /// replaced in place (its value kept, its Exists cleared) unless duplicates are allowed.
  /// `userFlag` is free for the program; a `hidden` option stays out of the usage text.
  void RegisterOption(std::string_view shortName, std::string_view longName, TClpValueType valueType, bool userFlag,
                      bool hidden, std::string_view description, std::string_view valueHint, std::string_view category);
  /// Registers, or re-registers, an option by its short name alone; an option that has
  /// the name keeps its long name.
  void RegisterShortOption(std::string_view shortName, TClpValueType valueType, bool userFlag, bool hidden,
                           std::string_view description, std::string_view valueHint, std::string_view category);
  /// Registers, or re-registers, an option by its long name alone; an option that has
  /// the name keeps its short name.
  void RegisterLongOption(std::string_view longName, TClpValueType valueType, bool userFlag, bool hidden,
                          std::string_view description, std::string_view valueHint, std::string_view category);
  /// Registers a command that the argument at CommandPosition may name.
  void RegisterCommand(std::string_view shortName, std::string_view longName, std::string_view description,
                       std::int64_t tag = 0);
  /// Registers a parameter expected at a 1-based argument position.
  void RegisterStickedParam(std::int32_t position, std::string_view name = {}, std::string_view description = {});
  /// Adds lines (separated by ENDL) that the usage text shows under the option named
  /// `optionName` (its short name, or else its long name), after `marginLeft` spaces.
  void RegisterOptionExtraInfo(std::string_view optionName, std::int32_t marginLeft, std::string_view extraInfo);

  // --- Parsing --------------------------------------------------------------
  /// PrepareParams, then ParseParams. Errors collect in Errors; nothing throws.
  void Parse();
  /// Turns each non-empty argument of Argv into a TClpParam and classifies it.
  void PrepareParams();
  /// Matches the prepared arguments against the registrations: options and their values,
  /// the command, sticked parameters; the rest become errors or unknown parameters.
  void ParseParams();
  /// What an argument is by its form alone (stop marker, option, quoted, plain).
  TClpParamType GetParamType(std::string_view arg) const;
  /// True for a character that starts a short option (SwitchChars).
  static bool IsSwitchChar(char c);
  /// Records a parse error about `param` at the index into Params.
  void AddError(std::string_view param, std::string_view message, std::int32_t paramIndex);
  /// Records an argument that matched nothing.
  void AddUnknownParam(std::string_view param, std::int32_t paramIndex);
  /// Moves the arguments from index `first` of Params on to ParamsAfterStopMarker.
  void CollectParamsAfterStopMarker(std::int32_t first);

  // --- Lookups and queries --------------------------------------------------
  /// The index in Options of the option with this short name, or -1.
  std::int32_t GetShortOptionIndex(std::string_view name) const;
  /// The index in Options of the option with this long name, or -1.
  std::int32_t GetLongOptionIndex(std::string_view name) const;
  /// The index of the option with this short name, or else this long name, or -1.
  std::int32_t GetOptionIndex(std::string_view name) const;
  /// The value of the option with this name (short, or else long), without one pair of
  /// enclosing quotes. `def` only for a name that no option has: a registered option
  /// that was not given gives its value as it stands, empty unless a parse set it.
  std::string GetOptionValue(std::string_view name, std::string_view def) const;
  /// True when the option with this short name was given.
  bool IsShortOptionExists(std::string_view name) const;
  /// True when the option with this long name was given.
  bool IsLongOptionExists(std::string_view name) const;
  /// True when the option with this short or long name was given.
  bool IsOptionExists(std::string_view name) const;
  /// The index in Commands of the command with this name (either of its two), or -1.
  std::int32_t GetCommandIndex(std::string_view name) const;
  /// True when a command has this name.
  bool IsCommandRegistered(std::string_view name) const { return GetCommandIndex(name) >= 0; }
  /// The index in StickedParams of the parameter at this 1-based position, or -1.
  std::int32_t GetStickedParamIndex(std::int32_t position) const;
  /// True when a sticked parameter is registered at this 1-based position.
  bool IsStickedParamRegistered(std::int32_t position) const { return GetStickedParamIndex(position) >= 0; }
  /// How many errors the last parse found.
  std::int32_t ErrorCount() const { return static_cast<std::int32_t>(errors_.size()); }
  /// One line per error: param, " - ", message, "  (Position: ", n, ")", joined by ENDL,
  /// with no line end after the last; empty without errors.
  std::string ErrorsStr() const;
  /// One error's line of ErrorsStr, without a line end.
  static std::string ErrorLine(const TClpError& error);

  // --- Usage text -----------------------------------------------------------
  /// The entries of the shown options of one category (all categories when empty), in
  /// registration order and in the UsageFormat's layout: `prefix` before each, the names,
  /// `separator`, the description wrapped to `lineWidth` under its column, whose start
  /// is at most `maxNamesWidth`; then any extra lines. Lines are joined by ENDL, with no
  /// line end after the last. A `lineWidth` not above `maxNamesWidth` means 90 and 30.
  std::string OptionsUsageText(std::string_view prefix, std::string_view category, std::int32_t lineWidth,
                               std::string_view separator, std::int32_t maxNamesWidth) const;
  /// The index in OptionExtraInfos of the first entry for this option name, or -1.
  std::int32_t GetOptionExtraInfoIndex(std::string_view name) const;
  /// Copies the first extra-info entry for this option name into `info`; false (and
  /// `info` emptied) when there is none.
  bool GetOptionExtraInfo(std::string_view name, TClpOptionExtraInfo& info) const;

  // --- State ----------------------------------------------------------------
  /// Whether unmatched arguments are collected rather than reported.
  bool AcceptUnknownParams() const { return acceptUnknownParams_; }
  /// The whole command line, as GetCommandLineStr gave it when the source was last set.
  const std::string& CommandLine() const { return commandLine_; }
  /// The arguments, without the program's path.
  const TArgv& Argv() const { return argv_; }
  /// How many arguments Argv holds.
  std::int32_t ArgCount() const { return static_cast<std::int32_t>(argv_.size()); }
  /// The errors of the last parse, in the order found.
  const std::vector<TClpError>& Errors() const { return errors_; }
  /// The non-empty arguments as the last parse prepared and classified them.
  const std::vector<TClpParam>& Params() const { return params_; }
  /// The registered options, in registration order.
  const std::vector<TClpOption>& Options() const { return options_; }
  /// The arguments after the stop marker, as they are.
  const std::vector<std::string>& ParamsAfterStopMarker() const { return paramsAfterStopMarker_; }
  /// The registered commands.
  const std::vector<TClpCommand>& Commands() const { return commands_; }
  /// The registered sticked parameters, with the values the last parse found.
  const std::vector<TClpStickedParam>& StickedParams() const { return stickedParams_; }
  /// The arguments that matched nothing.
  const std::vector<TClpUnknownParam>& UnknownParams() const { return unknownParams_; }
  /// The registered extra lines of the usage text.
  const std::vector<TClpOptionExtraInfo>& OptionExtraInfos() const { return optionExtraInfos_; }
  /// Where the arguments come from.
  TClpParsingMode ParsingMode() const { return parsingMode_; }
  /// The argument after which nothing is read as an option.
  const std::string& StopMarker() const { return stopMarker_; }
  /// Whether names match in any letter case.
  bool IgnoreCase() const { return ignoreCase_; }
  /// Whether registering a name again adds a second option.
  bool AllowDuplicates() const { return allowDuplicates_; }
  /// The layout of OptionsUsageText.
  TClpUsageFormat UsageFormat() const { return usageFormat_; }
  /// The 1-based position of the command argument; -1 for none.
  std::int32_t CommandPosition() const { return commandPosition_; }
  /// The command the last parse found; empty when none or an unknown one was given.
  const std::string& Command() const { return command_; }

 private:
  void Init();
  void ClearLists();
  void RegisterSingleName(std::string_view name, bool isLong, TClpValueType valueType, bool userFlag, bool hidden,
                          std::string_view description, std::string_view valueHint, std::string_view category);
  bool NamesEqual(std::string_view a, std::string_view b) const;
  std::int32_t FindOption(std::string_view name, bool longName) const;
  // The steps of ParseParams: one argument by its kind, then what no step took.
  void ParseParam(TClpParam& param, std::int32_t index);
  void ParseCommand(TClpParam& param, std::int32_t index);
  void ParseStickedParam(TClpParam& param, std::int32_t index);
  void ParseOption(TClpParam& param, std::int32_t index);
  bool TakeNextValue(std::int32_t index, std::string& value);
  void ReportUnparsedParams();

  bool acceptUnknownParams_ = false;
  std::string commandLine_;
  TArgv argv_;
  std::vector<TClpError> errors_;
  std::vector<TClpParam> params_;
  std::vector<TClpOption> options_;
  std::vector<std::string> paramsAfterStopMarker_;
  std::vector<TClpCommand> commands_;
  std::vector<TClpStickedParam> stickedParams_;
  std::vector<TClpUnknownParam> unknownParams_;
  std::vector<TClpOptionExtraInfo> optionExtraInfos_;
  TClpParsingMode parsingMode_ = pmCommandLine;
  std::string stopMarker_{DefaultStopMarker};
  bool ignoreCase_ = false;
  bool allowDuplicates_ = false;
  TClpUsageFormat usageFormat_ = ufAligned;
  std::int32_t commandPosition_ = -1;
  std::string command_;
};

}  // namespace ryl
