// Text laid out in lines: wrapped and indented, or padded to a width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ryl {

/// Characters after which the usage text may break a line.
inline constexpr std::string_view WrapBreakChars = " !\"#$%()*+,-.:;<=>@[\\]^{|}~";

/// Wraps text to lines of at most `maxLen` bytes, breaking after WrapBreakChars;
/// continuation lines are trimmed and indented by `indent` copies of `padChar`, and every
/// line but the last is followed by `lineBreak`. Text no longer than `indent`, or a
/// `maxLen` of 0 or less, comes back as it is.
std::string WrapIndentedText(std::string_view text, std::int32_t maxLen, std::int32_t indent, bool indentFirstLine,
                             char padChar, std::string_view lineBreak);

/// The string followed by copies of `padChar` up to `width` bytes.
std::string PadRight(std::string_view text, std::int32_t width, char padChar = ' ');

}  // namespace ryl
