// The parser's usage text: option entries laid out in the formats of TClpUsageFormat,
// wrapped and aligned, from what the parser shows of its options. The parser itself never
// lays out text.
#include "ryl/UsageFormatter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ryl/Strings.h"
#include "ryl/TextWrap.h"

namespace ryl {

namespace {

constexpr std::string_view kJoiner = ", ";  // between an option's short and long names

std::int32_t Len(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

// The widths that every entry of one usage text shares.
struct UsageLayout {
  std::string_view prefix;
  std::string_view separator;
  std::int32_t lineWidth = 0;
  std::int32_t maxNamesWidth = 0;
  bool anyShortName = false;  // among all options, shown or not
  bool anyLongName = false;
  std::int32_t shortWidth = 0;  // the widest of the shown options' names
  std::int32_t longWidth = 0;
  std::int32_t namesWidth = 0;
};

std::string ValueHintOf(const TClpOption& o) {
  return o.ValueHint.empty() ? std::string(DefaultValueHint) : o.ValueHint;
}

std::string LongForm(const TClpOption& o) {
  std::string form = std::string(LongOptionPrefix) + o.LongName;
  if (o.ValueType == vtNone) return form;
  // Appended piece by piece: "[" + a temporary string makes GCC 12 see a copy that
  // overlaps itself (-Wrestrict, a false alarm) when it inlines all of it at -O3.
  form += ValueSeparator;
  if (o.ValueType == vtOptional) form += '[';
  form += ValueHintOf(o);
  if (o.ValueType == vtOptional) form += ']';
  return form;
}

// An option without a long name shows its value hint after the short one, and a space.
std::string ShortForm(const TClpOption& o, bool withHint) {
  std::string form = "-" + o.ShortName;
  if (!withHint || !o.LongName.empty() || o.ValueType == vtNone) return form;
  form += o.ValueType == vtOptional ? " [" : " ";  // piece by piece, as LongForm
  form += ValueHintOf(o);
  if (o.ValueType == vtOptional) form += ']';
  return form;
}

// "-s, --long=HINT": the names as one run, for the simple and aligned layouts.
std::string JoinedNames(const TClpOption& o) {
  std::string names;
  if (!o.ShortName.empty()) names += ShortForm(o, true);
  if (!o.ShortName.empty() && !o.LongName.empty()) names += kJoiner;
  if (!o.LongName.empty()) names += LongForm(o);
  return names;
}

template <typename Shown>
UsageLayout MeasureLayout(const std::vector<TClpOption>& options, Shown&& shown, UsageLayout layout) {
  for (const TClpOption& o : options) {
    layout.anyShortName |= !o.ShortName.empty();
    layout.anyLongName |= !o.LongName.empty();
  }
  for (const TClpOption& o : options) {
    if (!shown(o)) continue;
    std::int32_t width = 0;
    if (!o.ShortName.empty()) {
      const std::int32_t measured = Len(ShortForm(o, !layout.anyLongName));
      layout.shortWidth = std::max(layout.shortWidth, measured);
      width += measured;
    }
    if (!o.LongName.empty()) {
      const std::int32_t measured = Len(LongForm(o));
      layout.longWidth = std::max(layout.longWidth, measured);
      width += measured;
    }
    if (!o.ShortName.empty() && !o.LongName.empty()) width += Len(kJoiner);
    layout.namesWidth = std::max(layout.namesWidth, width);
  }
  return layout;
}

// The columns layout's names: short names in one column, long names in the next.
std::string ColumnNames(const TClpOption& o, const UsageLayout& layout) {
  const std::int32_t prefixLen = Len(layout.prefix);
  const std::int32_t longColumn = prefixLen + layout.shortWidth + (layout.anyShortName ? Len(kJoiner) : 0);
  std::string names(layout.prefix);
  if (!o.ShortName.empty()) {
    names += ShortForm(o, true);
    if (!o.LongName.empty()) names += kJoiner;
    names = PadRight(names, prefixLen + layout.shortWidth);
  }
  if (!o.LongName.empty()) {
    if (!o.ShortName.empty())
      names = PadRight(names, longColumn) + LongForm(o);
    else
      names = std::string(static_cast<std::size_t>(std::max(longColumn, 0)), ' ') + LongForm(o);
  }
  return names;
}

// The names padded to the description's column, the separator and the description,
// wrapped to the line width under that column.
std::string WithDescription(const std::string& names, std::int32_t padWidth, const TClpOption& o,
                            const UsageLayout& layout) {
  const std::string line = PadRight(names, padWidth) + std::string(layout.separator) + o.Description;
  return WrapIndentedText(line, layout.lineWidth, padWidth + Len(layout.separator), false, ' ', ENDL);
}

// One option's entry in a layout; an unknown layout shows only the extra lines.
std::string OptionEntry(const TClpOption& o, TClpUsageFormat format, const UsageLayout& layout) {
  const std::int32_t prefixLen = Len(layout.prefix);
  switch (format) {
    case ufSimple:
      return std::string(layout.prefix) + JoinedNames(o) + std::string(layout.separator) + o.Description;
    case ufAligned: {
      const std::int32_t padWidth = std::min(prefixLen + layout.namesWidth, layout.maxNamesWidth);
      return WithDescription(std::string(layout.prefix) + JoinedNames(o), padWidth, o, layout);
    }
    case ufColumns: {
      const std::int32_t padWidth =
          std::min(prefixLen + layout.shortWidth + layout.longWidth + (layout.anyLongName ? Len(kJoiner) : 0),
                   layout.maxNamesWidth);
      return WithDescription(ColumnNames(o, layout), padWidth, o, layout);
    }
    default:
      return {};
  }
}

// The extra lines registered for an option, each on a line of its own after its margin;
// they are never wrapped.
std::string ExtraLines(const TRyCmdLineParser& parser, const TClpOption& o) {
  TClpOptionExtraInfo extra;
  if (!parser.GetOptionExtraInfo(o.ShortName, extra) && !parser.GetOptionExtraInfo(o.LongName, extra)) return {};
  TStringArray pieces;
  SplitStr(extra.ExtraInfo, pieces, ENDL);
  const std::string margin(extra.MarginLeft > 0 ? static_cast<std::size_t>(extra.MarginLeft) : 0, ' ');
  std::string lines;
  for (const std::string& piece : pieces) {
    lines += ENDL;
    lines += margin;
    lines += piece;
  }
  return lines;
}

}  // namespace

std::string TRyUsageFormatter::OptionsUsage(const TRyCmdLineParser& parser, std::string_view prefix,
                                            std::string_view category, std::int32_t lineWidth,
                                            std::string_view separator, std::int32_t maxNamesWidth) const {
  std::string result;
  const std::vector<TClpOption>& options = parser.Options();
  if (options.empty()) return result;
  if (lineWidth <= maxNamesWidth) {
    lineWidth = 90;
    maxNamesWidth = 30;
  }
  const auto shown = [&](const TClpOption& o) { return !o.Hidden && (category.empty() || o.Category == category); };
  UsageLayout layout;
  layout.prefix = prefix;
  layout.separator = separator;
  layout.lineWidth = lineWidth;
  layout.maxNamesWidth = maxNamesWidth;
  layout = MeasureLayout(options, shown, layout);
  for (const TClpOption& o : options) {
    if (!shown(o)) continue;
    result += OptionEntry(o, parser.UsageFormat(), layout);
    result += ExtraLines(parser, o);
    result += ENDL;
  }
  return TrimRight(result);
}

std::string TRyCmdLineParser::OptionsUsageText(std::string_view prefix, std::string_view category,
                                               std::int32_t lineWidth, std::string_view separator,
                                               std::int32_t maxNamesWidth) const {
  return TRyUsageFormatter().OptionsUsage(*this, prefix, category, lineWidth, separator, maxNamesWidth);
}

}  // namespace ryl
