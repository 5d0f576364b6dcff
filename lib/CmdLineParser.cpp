// Command-line parser: option table, acquisition and splitting of the command line,
// parsing into option values, parameters and errors. Its usage text is laid out by
// TRyUsageFormatter (UsageFormatter.cpp).
#include "ryl/CmdLineParser.h"

#include "platform/Args.h"
#include "ryl/Strings.h"

namespace ryl {

namespace {

constexpr char kQuote = '"';
bool Contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// The part of a registration that all three ways of registering write alike;
// a re-registered option forgets that it was seen but keeps its value.
void WriteRegistration(TClpOption& o, TClpValueType valueType, bool userFlag, bool hidden, std::string_view description,
                       std::string_view valueHint, std::string_view category) {
  o.ValueType = valueType;
  o.UserFlag = userFlag;
  o.Exists = false;
  o.Parsed = false;
  o.Hidden = hidden;
  o.Description = description;
  o.ValueHint = valueHint;
  o.Category = category;
}

}  // namespace

std::string_view SwitchChars() { return platform::SwitchChars(); }

// ---------------------------------------------------------------------------
// Creation and acquisition

TRyCmdLineParser::TRyCmdLineParser() { Init(); }

TRyCmdLineParser::~TRyCmdLineParser() { ClearLists(); }

void TRyCmdLineParser::Init() {
  ClearLists();
  commandPosition_ = -1;
  command_.clear();
  allowDuplicates_ = false;
  usageFormat_ = ufAligned;
  stopMarker_ = DefaultStopMarker;
  parsingMode_ = pmCommandLine;
  commandLine_ = GetCommandLineStr();
  BuildArgv();
}

void TRyCmdLineParser::ClearLists() {
  argv_.clear();
  errors_.clear();
  params_.clear();
  options_.clear();
  commands_.clear();
  stickedParams_.clear();
  unknownParams_.clear();
  optionExtraInfos_.clear();
}

void TRyCmdLineParser::SetParsingMode(TClpParsingMode mode) {
  if (mode == parsingMode_) return;
  parsingMode_ = mode;
  commandLine_ = GetCommandLineStr();
  BuildArgv();
}

void TRyCmdLineParser::BuildArgv() {
  argv_.clear();
  TArgv list;
  if (parsingMode_ == pmCommandLine) {
    if (auto preSplit = platform::PreSplitCommandLine())
      list = std::move(*preSplit);
    else
      SplitCommandLine(platform::RawCommandLine(), list);
  } else {
    list = platform::RuntimeArgs();
  }
  if (list.size() > 1) argv_.assign(std::make_move_iterator(list.begin() + 1), std::make_move_iterator(list.end()));
}

std::string TRyCmdLineParser::GetCommandLineStr() const {
  if (parsingMode_ == pmCommandLine) return TrimLeft(platform::RawCommandLine());
  std::string line;
  for (const std::string& arg : platform::RuntimeArgs()) {
    line += ' ';
    if (Contains(arg, ' '))
      line += kQuote + arg + kQuote;
    else
      line += arg;
  }
  return TrimLeft(line);
}

void TRyCmdLineParser::SplitCommandLine(std::string_view commandLine, TArgv& list) {
  enum { kPlain = 0, kQuoted = 1, kEnded = 2 };
  std::string current;
  int state = kPlain;
  bool skip = false;
  const std::size_t n = commandLine.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = commandLine[i];
    if (skip) {
      skip = false;
      continue;
    }
    if (c == kQuote) {
      current += c;
      if (state == kQuoted) {
        // Only a quote followed by a space closes the quoted section.
        if (i + 1 < n && commandLine[i + 1] == ' ') {
          state = kEnded;
          skip = true;
        }
      } else if (i == 0 || commandLine[i - 1] == ' ' || commandLine[i - 1] == ValueSeparator) {
        state = kQuoted;
      }
    } else if (c == ' ') {
      if (state == kQuoted)
        current += c;
      else
        state = kEnded;
    } else {
      current += c;
      if (state != kQuoted) state = kPlain;
    }
    if (state == kEnded) {
      if (!current.empty()) list.push_back(current);
      current.clear();
      state = kPlain;
    }
  }
  if (!current.empty()) list.push_back(current);
}

void TRyCmdLineParser::SetArgv(TArgv argv) { argv_ = std::move(argv); }

// ---------------------------------------------------------------------------
// Registration

void TRyCmdLineParser::RegisterOption(std::string_view shortName, std::string_view longName, TClpValueType valueType,
                                      bool userFlag, bool hidden, std::string_view description,
                                      std::string_view valueHint, std::string_view category) {
  const std::string shortTrimmed = Trim(shortName);
  const std::string longTrimmed = Trim(longName);
  if (shortTrimmed.empty() && longTrimmed.empty()) return;

  std::int32_t index = -1;
  if (!allowDuplicates_) {
    if (!shortTrimmed.empty()) index = GetShortOptionIndex(shortTrimmed);
    if (index < 0 && !longTrimmed.empty()) index = GetLongOptionIndex(longTrimmed);
  }
  if (index < 0) {
    options_.emplace_back();
    index = static_cast<std::int32_t>(options_.size()) - 1;
  }
  TClpOption& o = options_[static_cast<std::size_t>(index)];
  o.LongName = longTrimmed;
  o.ShortName = shortTrimmed;
  WriteRegistration(o, valueType, userFlag, hidden, description, valueHint, category);
  if (!shortTrimmed.empty() && !longTrimmed.empty())
    o.OptionKind = okShortAndLong;
  else
    o.OptionKind = shortTrimmed.empty() ? okLong : okShort;
}

void TRyCmdLineParser::RegisterSingleName(std::string_view name, bool isLong, TClpValueType valueType, bool userFlag,
                                          bool hidden, std::string_view description, std::string_view valueHint,
                                          std::string_view category) {
  const TClpOptionKind ownKind = isLong ? okLong : okShort;
  std::int32_t index = allowDuplicates_ ? -1 : GetOptionIndex(name);
  const bool existed = index >= 0;
  if (!existed) {
    options_.emplace_back();
    options_.back().OptionKind = ownKind;
    index = static_cast<std::int32_t>(options_.size()) - 1;
  }
  TClpOption& o = options_[static_cast<std::size_t>(index)];
  (isLong ? o.LongName : o.ShortName) = name;
  WriteRegistration(o, valueType, userFlag, hidden, description, valueHint, category);
  // An option that had the other kind of name keeps it and now has both.
  if (existed)
    o.OptionKind =
        (o.OptionKind == okShortAndLong || o.OptionKind == (isLong ? okShort : okLong)) ? okShortAndLong : ownKind;
}

void TRyCmdLineParser::RegisterShortOption(std::string_view shortName, TClpValueType valueType, bool userFlag,
                                           bool hidden, std::string_view description, std::string_view valueHint,
                                           std::string_view category) {
  RegisterSingleName(shortName, false, valueType, userFlag, hidden, description, valueHint, category);
}

void TRyCmdLineParser::RegisterLongOption(std::string_view longName, TClpValueType valueType, bool userFlag,
                                          bool hidden, std::string_view description, std::string_view valueHint,
                                          std::string_view category) {
  RegisterSingleName(longName, true, valueType, userFlag, hidden, description, valueHint, category);
}

void TRyCmdLineParser::RegisterCommand(std::string_view shortName, std::string_view longName,
                                       std::string_view description, std::int64_t tag) {
  commands_.push_back({std::string(shortName), std::string(longName), std::string(description), tag});
}

void TRyCmdLineParser::RegisterStickedParam(std::int32_t position, std::string_view name,
                                            std::string_view description) {
  stickedParams_.push_back({position, {}, std::string(name), std::string(description)});
}

void TRyCmdLineParser::RegisterOptionExtraInfo(std::string_view optionName, std::int32_t marginLeft,
                                               std::string_view extraInfo) {
  optionExtraInfos_.push_back({std::string(optionName), marginLeft, std::string(extraInfo)});
}

// ---------------------------------------------------------------------------
// Lookups and queries

bool TRyCmdLineParser::NamesEqual(std::string_view a, std::string_view b) const {
  if (!ignoreCase_) return a == b;
  return UpperCaseAscii(a) == UpperCaseAscii(b);
}

std::int32_t TRyCmdLineParser::FindOption(std::string_view name, bool longName) const {
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < options_.size(); ++i)
    if (NamesEqual(longName ? options_[i].LongName : options_[i].ShortName, name)) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t TRyCmdLineParser::GetShortOptionIndex(std::string_view name) const { return FindOption(name, false); }

std::int32_t TRyCmdLineParser::GetLongOptionIndex(std::string_view name) const { return FindOption(name, true); }

std::int32_t TRyCmdLineParser::GetOptionIndex(std::string_view name) const {
  std::int32_t index = GetShortOptionIndex(name);
  return index >= 0 ? index : GetLongOptionIndex(name);
}

std::string TRyCmdLineParser::GetOptionValue(std::string_view name, std::string_view def) const {
  std::int32_t index = GetOptionIndex(name);
  if (index < 0) return std::string(def);
  std::string_view value = options_[static_cast<std::size_t>(index)].Value;
  if (value.size() >= 2 && value.front() == kQuote && value.back() == kQuote)
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

bool TRyCmdLineParser::IsShortOptionExists(std::string_view name) const {
  std::int32_t index = GetShortOptionIndex(name);
  return index >= 0 && options_[static_cast<std::size_t>(index)].Exists;
}

bool TRyCmdLineParser::IsLongOptionExists(std::string_view name) const {
  std::int32_t index = GetLongOptionIndex(name);
  return index >= 0 && options_[static_cast<std::size_t>(index)].Exists;
}

bool TRyCmdLineParser::IsOptionExists(std::string_view name) const {
  return IsShortOptionExists(name) || IsLongOptionExists(name);
}

std::int32_t TRyCmdLineParser::GetCommandIndex(std::string_view name) const {
  for (std::size_t i = 0; i < commands_.size(); ++i)
    if (NamesEqual(commands_[i].ShortName, name) || NamesEqual(commands_[i].LongName, name))
      return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t TRyCmdLineParser::GetStickedParamIndex(std::int32_t position) const {
  for (std::size_t i = 0; i < stickedParams_.size(); ++i)
    if (stickedParams_[i].Position == position) return static_cast<std::int32_t>(i);
  return -1;
}

std::string TRyCmdLineParser::ErrorLine(const TClpError& error) {
  return error.Param + " - " + error.Message +
         "  (Position: " + std::to_string(static_cast<std::int64_t>(error.ParamIndex) + 1) + ")";
}

std::string TRyCmdLineParser::ErrorsStr() const {
  std::string text;
  for (const TClpError& e : errors_) {
    text += ErrorLine(e);
    text += ENDL;
  }
  return TrimRight(text);
}

// ---------------------------------------------------------------------------
// Parsing

bool TRyCmdLineParser::IsSwitchChar(char c) { return Contains(SwitchChars(), c); }

TClpParamType TRyCmdLineParser::GetParamType(std::string_view s) const {
  if (s == stopMarker_) return ptStopMarker;
  if (s.empty()) return ptString;  // nothing in it makes it anything else
  if (s.front() == kQuote) return ptQuotedString;
  if (s == LongOptionPrefix) return ptInvalidOption;
  if (s.size() == 1 && IsSwitchChar(s[0])) return ptInvalidOption;
  if (s.size() == 2 && IsSwitchChar(s[0]) && s[1] == ValueSeparator) return ptInvalidOption;
  if (s.size() == LongOptionPrefix.size() + 1 && s.substr(0, 2) == LongOptionPrefix && s.back() == ValueSeparator)
    return ptInvalidOption;
  if (s.substr(0, LongOptionPrefix.size()) == LongOptionPrefix)
    return Contains(s.substr(LongOptionPrefix.size()), ValueSeparator) ? ptLongOptionWithValue : ptLongOption;
  if (IsSwitchChar(s[0])) return Contains(s.substr(1), ValueSeparator) ? ptShortOptionWithValue : ptShortOption;
  return ptString;
}

void TRyCmdLineParser::AddError(std::string_view param, std::string_view message, std::int32_t paramIndex) {
  errors_.push_back({std::string(param), std::string(message), paramIndex});
}

void TRyCmdLineParser::AddUnknownParam(std::string_view param, std::int32_t paramIndex) {
  unknownParams_.push_back({std::string(param), paramIndex});
}

void TRyCmdLineParser::CollectParamsAfterStopMarker(std::int32_t first) {
  for (std::size_t i = static_cast<std::size_t>(first); i < params_.size(); ++i) {
    paramsAfterStopMarker_.push_back(params_[i].Str);
    params_[i].Parsed = true;
  }
}

void TRyCmdLineParser::Parse() {
  PrepareParams();
  ParseParams();
}

void TRyCmdLineParser::PrepareParams() {
  params_.clear();
  for (std::size_t i = 0; i < argv_.size(); ++i) {
    const std::string& arg = argv_[i];
    if (arg.empty()) continue;
    TClpParam p;
    p.Str = arg;
    p.ArgvIndex = static_cast<std::int32_t>(i);
    const std::int32_t position = static_cast<std::int32_t>(i) + 1;
    if (position == commandPosition_)
      p.ParamType = ptCommand;
    else if (IsStickedParamRegistered(position))
      p.ParamType = ptStickedParam;
    else
      p.ParamType = GetParamType(arg);
    params_.push_back(std::move(p));
  }
}

void TRyCmdLineParser::ParseParams() {
  const std::int32_t count = static_cast<std::int32_t>(params_.size());
  for (std::int32_t i = 0; i < count; ++i) {
    TClpParam p = params_[static_cast<std::size_t>(i)];
    if (p.Parsed) continue;
    if (p.ParamType == ptStopMarker) {
      params_[static_cast<std::size_t>(i)].Parsed = true;
      CollectParamsAfterStopMarker(i + 1);
      break;  // nothing after the marker is examined
    }
    ParseParam(p, i);
    params_[static_cast<std::size_t>(i)] = std::move(p);
  }
  ReportUnparsedParams();
}

void TRyCmdLineParser::ParseParam(TClpParam& p, std::int32_t index) {
  switch (p.ParamType) {
    case ptCommand:
      return ParseCommand(p, index);
    case ptStickedParam:
      return ParseStickedParam(p, index);
    case ptShortOption:
    case ptShortOptionWithValue:
    case ptLongOption:
    case ptLongOptionWithValue:
      return ParseOption(p, index);
    default:  // ptString, ptInvalidOption, ptQuotedString
      if (acceptUnknownParams_) {
        AddUnknownParam(p.Str, index);
        p.Parsed = true;
      }
      return;
  }
}

void TRyCmdLineParser::ParseCommand(TClpParam& p, std::int32_t index) {
  p.Parsed = true;
  if (IsCommandRegistered(p.Str)) {
    command_ = p.Str;
  } else {
    command_.clear();
    AddError(p.Str, "Unknown command", index);
  }
}

void TRyCmdLineParser::ParseStickedParam(TClpParam& p, std::int32_t index) {
  p.Parsed = true;
  // The same position that classified the argument: its place in Argv, so that an
  // empty argument before it does not shift it.
  const std::int32_t position = p.ArgvIndex + 1;
  const std::int32_t k = GetStickedParamIndex(position);
  if (k >= 0)
    stickedParams_[static_cast<std::size_t>(k)].Value = p.Str;
  else
    AddError(p.Str, "Sticked parameter not registered at position " + std::to_string(position), index);
}

void TRyCmdLineParser::ParseOption(TClpParam& p, std::int32_t index) {
  const bool isLong = p.ParamType == ptLongOption || p.ParamType == ptLongOptionWithValue;
  std::string name = p.Str.substr(isLong ? LongOptionPrefix.size() : 1);
  std::string value;
  bool hasValue = false;
  if (p.ParamType == ptShortOptionWithValue || p.ParamType == ptLongOptionWithValue) {
    const std::size_t eq = name.find(ValueSeparator);
    value = name.substr(eq + 1);
    name.resize(eq);
    hasValue = true;
  }
  p.OptionName = name;
  p.Parsed = true;
  const std::int32_t k = isLong ? GetLongOptionIndex(name) : GetShortOptionIndex(name);
  if (k < 0) {
    AddError(name, "Unregistered option", index);
    if (hasValue) p.OptionValue = value;
    return;
  }
  TClpOption& o = options_[static_cast<std::size_t>(k)];
  o.Exists = true;
  o.Parsed = true;
  if (o.ValueType == vtRequired || o.ValueType == vtOptional) {
    if (!hasValue) hasValue = TakeNextValue(index, value);
    if (hasValue)
      o.Value = value;
    else if (o.ValueType == vtRequired)
      AddError(name, "Option requires value", index);
  } else if (hasValue) {
    AddError(name, "Option does not accept value", index);
  }
  if (hasValue) p.OptionValue = value;
}

bool TRyCmdLineParser::TakeNextValue(std::int32_t index, std::string& value) {
  const std::size_t next = static_cast<std::size_t>(index) + 1;
  if (next >= params_.size()) return false;
  TClpParam& param = params_[next];
  if (param.ParamType != ptString && param.ParamType != ptQuotedString) return false;
  value = param.Str;
  param.Parsed = true;
  return true;
}

void TRyCmdLineParser::ReportUnparsedParams() {
  for (std::size_t i = 0; i < params_.size(); ++i) {
    const TClpParam& p = params_[i];
    if (p.Parsed) continue;
    AddError(p.Str, "Unknown parameter", static_cast<std::int32_t>(i));
    AddUnknownParam(p.Str, static_cast<std::int32_t>(i));
  }
}

// ---------------------------------------------------------------------------
// Extra lines of the usage text

std::int32_t TRyCmdLineParser::GetOptionExtraInfoIndex(std::string_view name) const {
  for (std::size_t i = 0; i < optionExtraInfos_.size(); ++i)
    if (optionExtraInfos_[i].OptionName == name) return static_cast<std::int32_t>(i);
  return -1;
}

bool TRyCmdLineParser::GetOptionExtraInfo(std::string_view name, TClpOptionExtraInfo& info) const {
  info.OptionName.clear();
  info.ExtraInfo.clear();
  std::int32_t index = GetOptionExtraInfoIndex(name);
  if (index < 0) return false;
  info = optionExtraInfos_[static_cast<std::size_t>(index)];
  return true;
}

}  // namespace ryl
