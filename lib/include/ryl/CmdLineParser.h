// Command-line parser: option table, acquisition and splitting of the command line,
// parsing into option values, parameters and errors, and the generated usage text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Strings.h"

namespace ryl {

inline constexpr std::string_view LongOptionPrefix = "--";
inline constexpr char ValueSeparator = '=';
inline constexpr std::string_view DefaultStopMarker = "--";
inline constexpr std::string_view DefaultValueHint = "ARG";
/// Characters after which the usage text may break a line.
inline constexpr std::string_view WrapBreakChars = " !\"#$%()*+,-.:;<=>@[\\]^{|}~";

/// The characters that start a short option: "-" everywhere, and "/" on Windows.
std::string_view SwitchChars();

enum TClpValueType : std::int32_t { vtNone = 0, vtRequired = 1, vtOptional = 2 };
enum TClpOptionKind : std::int32_t { okShort = 1, okLong = 2, okShortAndLong = 3 };
enum TClpParsingMode : std::int32_t { pmCommandLine = 0, pmRuntimeArgs = 1 };
enum TClpUsageFormat : std::int32_t { ufSimple = 0, ufAligned = 1, ufColumns = 2 };
enum TClpParamType : std::int32_t {
  ptCommand = 0,
  ptStickedParam = 1,
  ptString = 2,
  ptShortOption = 3,
  ptShortOptionWithValue = 4,
  ptLongOption = 5,
  ptLongOptionWithValue = 6,
  ptInvalidOption = 7,
  ptStopMarker = 8,
  ptQuotedString = 9,
};

/// One registered option; a default-made record is a cleared one.
struct TClpOption {
  std::string ShortName;
  std::string LongName;
  std::string Value;  ///< as acquired, enclosing quotes included
  TClpValueType ValueType = vtNone;
  TClpOptionKind OptionKind{};
  bool UserFlag = false;
  bool Exists = false;
  bool Parsed = false;
  bool Hidden = false;
  std::string Description;
  std::string ValueHint{DefaultValueHint};
  std::string Category;
};

/// One non-empty argument as prepared and parsed.
struct TClpParam {
  std::string Str;
  std::string OptionName;
  std::string OptionValue;
  TClpParamType ParamType = ptString;
  std::int32_t ArgvIndex = 0;
  bool Parsed = false;
};

/// One parse error.
struct TClpError {
  std::string Param;
  std::string Message;
  std::int32_t ParamIndex = 0;
};

/// An argument that matched nothing.
struct TClpUnknownParam {
  std::string Param;
  std::int32_t ParamIndex = 0;
};

/// A command, found by either of its names at CommandPosition.
struct TClpCommand {
  std::string ShortName;
  std::string LongName;
  std::string Description;
  std::int64_t Tag = 0;  ///< free for the program's own use
};

/// A parameter expected at a fixed argument position.
struct TClpStickedParam {
  std::int32_t Position = 0;  ///< 1-based
  std::string Value;
  std::string Name;         ///< free for the program's own use
  std::string Description;  ///< free for the program's own use
};

/// Extra lines that the usage text prints under an option.
struct TClpOptionExtraInfo {
  std::string OptionName;
  std::int32_t MarginLeft = 0;
  std::string ExtraInfo;  ///< lines separated by ENDL
};

using TArgv = std::vector<std::string>;

/// Wraps text to lines of at most `maxLen` bytes, breaking after WrapBreakChars;
/// continuation lines are trimmed and indented by `indent` copies of `padChar`.
std::string WrapIndentedText(std::string_view text, std::int32_t maxLen, std::int32_t indent,
                             bool indentFirstLine, char padChar, std::string_view lineBreak);

/// The string followed by copies of `padChar` up to `width` bytes.
std::string PadRight(std::string_view text, std::int32_t width, char padChar = ' ');

/// The parser of a program's command line.
class TRyCmdLineParser {
 public:
  /// Creates the parser; the process's arguments are acquired at once.
  TRyCmdLineParser();
  ~TRyCmdLineParser();
  TRyCmdLineParser(const TRyCmdLineParser&) = delete;
  TRyCmdLineParser& operator=(const TRyCmdLineParser&) = delete;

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
  void SetUsageFormat(TClpUsageFormat format) { usageFormat_ = format; }
  void SetAcceptUnknownParams(bool accept) { acceptUnknownParams_ = accept; }
  void SetIgnoreCase(bool ignoreCase) { ignoreCase_ = ignoreCase; }
  void SetAllowDuplicates(bool allow) { allowDuplicates_ = allow; }
  void SetStopMarker(std::string marker) { stopMarker_ = std::move(marker); }
  void SetCommandPosition(std::int32_t position) { commandPosition_ = position; }

  // --- Registration ---------------------------------------------------------
  void RegisterOption(std::string_view shortName, std::string_view longName, TClpValueType valueType,
                      bool userFlag, bool hidden, std::string_view description,
                      std::string_view valueHint, std::string_view category);
  void RegisterShortOption(std::string_view shortName, TClpValueType valueType, bool userFlag,
                           bool hidden, std::string_view description, std::string_view valueHint,
                           std::string_view category);
  void RegisterLongOption(std::string_view longName, TClpValueType valueType, bool userFlag,
                          bool hidden, std::string_view description, std::string_view valueHint,
                          std::string_view category);
  void RegisterCommand(std::string_view shortName, std::string_view longName,
                       std::string_view description, std::int64_t tag = 0);
  void RegisterStickedParam(std::int32_t position, std::string_view name = {},
                            std::string_view description = {});
  void RegisterOptionExtraInfo(std::string_view optionName, std::int32_t marginLeft,
                               std::string_view extraInfo);

  // --- Parsing --------------------------------------------------------------
  /// PrepareParams, then ParseParams.
  void Parse();
  void PrepareParams();
  void ParseParams();
  TClpParamType GetParamType(std::string_view arg) const;
  static bool IsSwitchChar(char c);
  void AddError(std::string_view param, std::string_view message, std::int32_t paramIndex);
  void AddUnknownParam(std::string_view param, std::int32_t paramIndex);
  void CollectParamsAfterStopMarker(std::int32_t first);

  // --- Lookups and queries --------------------------------------------------
  std::int32_t GetShortOptionIndex(std::string_view name) const;
  std::int32_t GetLongOptionIndex(std::string_view name) const;
  std::int32_t GetOptionIndex(std::string_view name) const;
  /// The option's value without one pair of enclosing quotes; `def` for an unknown name.
  std::string GetOptionValue(std::string_view name, std::string_view def) const;
  bool IsShortOptionExists(std::string_view name) const;
  bool IsLongOptionExists(std::string_view name) const;
  bool IsOptionExists(std::string_view name) const;
  std::int32_t GetCommandIndex(std::string_view name) const;
  bool IsCommandRegistered(std::string_view name) const { return GetCommandIndex(name) >= 0; }
  std::int32_t GetStickedParamIndex(std::int32_t position) const;
  bool IsStickedParamRegistered(std::int32_t position) const {
    return GetStickedParamIndex(position) >= 0;
  }
  std::int32_t ErrorCount() const { return static_cast<std::int32_t>(errors_.size()); }
  /// One line per error: param, " - ", message, "  (Position: ", n, ")".
  std::string ErrorsStr() const;
  /// One error's line of ErrorsStr, without a line end.
  static std::string ErrorLine(const TClpError& error);

  // --- Usage text -----------------------------------------------------------
  /// The option entries of one category (all when empty), aligned and wrapped.
  std::string OptionsUsageText(std::string_view prefix, std::string_view category,
                               std::int32_t lineWidth, std::string_view separator,
                               std::int32_t maxNamesWidth) const;
  std::int32_t GetOptionExtraInfoIndex(std::string_view name) const;
  bool GetOptionExtraInfo(std::string_view name, TClpOptionExtraInfo& info) const;

  // --- State ----------------------------------------------------------------
  bool AcceptUnknownParams() const { return acceptUnknownParams_; }
  const std::string& CommandLine() const { return commandLine_; }
  const TArgv& Argv() const { return argv_; }
  std::int32_t ArgCount() const { return static_cast<std::int32_t>(argv_.size()); }
  const std::vector<TClpError>& Errors() const { return errors_; }
  const std::vector<TClpParam>& Params() const { return params_; }
  const std::vector<TClpOption>& Options() const { return options_; }
  const std::vector<std::string>& ParamsAfterStopMarker() const { return paramsAfterStopMarker_; }
  const std::vector<TClpCommand>& Commands() const { return commands_; }
  const std::vector<TClpStickedParam>& StickedParams() const { return stickedParams_; }
  const std::vector<TClpUnknownParam>& UnknownParams() const { return unknownParams_; }
  const std::vector<TClpOptionExtraInfo>& OptionExtraInfos() const { return optionExtraInfos_; }
  TClpParsingMode ParsingMode() const { return parsingMode_; }
  const std::string& StopMarker() const { return stopMarker_; }
  bool IgnoreCase() const { return ignoreCase_; }
  bool AllowDuplicates() const { return allowDuplicates_; }
  TClpUsageFormat UsageFormat() const { return usageFormat_; }
  std::int32_t CommandPosition() const { return commandPosition_; }
  const std::string& Command() const { return command_; }

 private:
  void Init();
  void ClearLists();
  void RegisterSingleName(std::string_view name, bool isLong, TClpValueType valueType, bool userFlag,
                          bool hidden, std::string_view description, std::string_view valueHint,
                          std::string_view category);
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
