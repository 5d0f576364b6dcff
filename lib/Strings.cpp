// String functions of the library: splitting, trimming, removing and replacing in 8-bit text.
#include "Strings.h"

#include "platform/Platform.h"

namespace ryl {

std::string Trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string TrimLeft(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  return std::string(text.substr(begin));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string UpperCaseAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

void UpperCase8InPlace(char* data, std::size_t size) {
  const unsigned char* table = platform::UpperCaseTable();
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>(table[static_cast<unsigned char>(data[i])]);
}

std::string UpperCase8(std::string_view text) {
  std::string result(text);
  UpperCase8InPlace(result.data(), result.size());
  return result;
}

void SplitStr(std::string_view text, TStringArray& parts, std::string_view delimiter) {
  parts.clear();
  if (text.empty()) return;
  std::string_view rest = text;
  if (!delimiter.empty()) {
    for (std::size_t x = rest.find(delimiter); x != std::string_view::npos; x = rest.find(delimiter)) {
      parts.emplace_back(rest.substr(0, x));
      rest.remove_prefix(x + delimiter.size());
    }
  }
  if (!rest.empty()) parts.emplace_back(rest);
}

std::string TrimUp(std::string_view text) { return Trim(UpperCaseAscii(text)); }

std::string RemoveChars(std::string_view text, std::string_view chars, bool ignoreCase) {
  std::string result(text);
  for (char c : chars) result = RemoveAll(result, std::string_view(&c, 1), ignoreCase);
  return result;
}

std::string RemoveAll(std::string_view text, std::string_view part, bool ignoreCase) {
  return ReplaceAll(text, part, {}, ignoreCase);
}

std::string ReplaceAll(std::string_view text, std::string_view oldPart, std::string_view newPart,
                       bool ignoreCase) {
  if (oldPart.empty() || oldPart.size() > text.size()) return std::string(text);
  // Matching runs on upper-cased copies of the same length, so every position
  // found there is also the position of the match in the original text.
  std::string upperText, upperOld;
  std::string_view hay = text, needle = oldPart;
  if (ignoreCase) {
    upperText = UpperCase8(text);
    upperOld = UpperCase8(oldPart);
    hay = upperText;
    needle = upperOld;
  }
  std::size_t hit = hay.find(needle);
  if (hit == std::string_view::npos) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  do {
    result.append(text, pos, hit - pos);
    result.append(newPart);
    pos = hit + needle.size();
    hit = hay.find(needle, pos);
  } while (hit != std::string_view::npos);
  result.append(text, pos);
  return result;
}

}  // namespace ryl
