// The parser's usage text laid out from its options, as OptionsUsageText gives it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ryl/CmdLineParser.h"

namespace ryl {

/// Lays out a parser's usage text from what the parser shows: its options, their extra
/// lines and its usage format.
class TRyUsageFormatter {
 public:
  /// The entries of the options of `category` (every category for an empty one) that
  /// are not hidden, in registration order and in the parser's UsageFormat:
  /// TRyCmdLineParser::OptionsUsageText, which calls it.
  std::string OptionsUsage(const TRyCmdLineParser& parser, std::string_view prefix, std::string_view category,
                           std::int32_t lineWidth, std::string_view separator, std::int32_t maxNamesWidth) const;
};

}  // namespace ryl
