// Text laid out in lines: wrapped at break characters with continuation lines indented,
// and padded to a width; what the usage text and other columns of text are made with.
#include "ryl/TextWrap.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ryl/Strings.h"

namespace ryl {

namespace {

std::int32_t Len(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

bool IsBreakChar(char c) { return WrapBreakChars.find(c) != std::string_view::npos; }

// The position (1-based) of the last break character within the first `window`
// characters of `s`, or 0 when there is none or the window does not fit.
std::int32_t BreakPosition(std::string_view s, std::int32_t window) {
  if (s.empty() || window < 1 || window > Len(s)) return 0;
  for (std::int32_t p = window; p >= 1; --p)
    if (IsBreakChar(s[static_cast<std::size_t>(p - 1)])) return p;
  return 0;
}

}  // namespace

std::string PadRight(std::string_view text, std::int32_t width, char padChar) {
  std::string result(text);
  if (width > Len(text)) result.append(static_cast<std::size_t>(width - Len(text)), padChar);
  return result;
}

std::string WrapIndentedText(std::string_view text, std::int32_t maxLen, std::int32_t indent, bool indentFirstLine,
                             char padChar, std::string_view lineBreak) {
  // A negative width cannot be wrapped to; such text is left as it is.
  if (Len(text) <= indent || maxLen <= 0) return std::string(text);
  std::string_view s = text;
  std::vector<std::string> lines;
  if (!indentFirstLine) {
    std::int32_t p = BreakPosition(s, maxLen);
    if (p == 0) p = maxLen;
    std::size_t take = std::min(s.size(), static_cast<std::size_t>(p));
    lines.emplace_back(s.substr(0, take));
    s.remove_prefix(take);
  }
  const std::string indentation(indent > 0 ? static_cast<std::size_t>(indent) : 0, padChar);
  const std::int32_t width = maxLen - indent;
  while (!s.empty()) {
    // Without room beside the indentation the rest stays whole on one line
    // rather than being cut into nothing forever.
    std::int32_t p = width < 1 ? Len(s) : BreakPosition(s, width);
    if (p == 0) p = width;
    std::size_t take = std::min(s.size(), static_cast<std::size_t>(p));
    lines.push_back(indentation + Trim(s.substr(0, take)));
    s.remove_prefix(take);
  }
  std::string result;
  for (const std::string& line : lines) {
    result += line;
    result += lineBreak;
  }
  return TrimRight(result);
}

}  // namespace ryl
