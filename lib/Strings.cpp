// String functions of the library: splitting, trimming, removing and replacing in 8-bit text.
#include "ryl/Strings.h"

#include "PartFinder.h"
#include "platform/System.h"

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
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(table[static_cast<unsigned char>(data[i])]);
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

std::string ReplaceAll(std::string&& text, std::string_view oldPart, std::string_view newPart, bool ignoreCase) {
  if (oldPart.empty() || oldPart.size() > text.size()) return std::move(text);
  // Upper-casing keeps every length, so a match found without case is at the same
  // place in the text itself.
  const PartFinder finder(oldPart, ignoreCase);
  std::size_t hit = finder.Next(text, 0);
  if (hit == std::string_view::npos) return std::move(text);
  std::string result;
  std::size_t read = 0;
  for (; hit != std::string_view::npos; hit = finder.Next(text, read)) {
    result.append(text, read, hit - read).append(newPart);
    read = hit + oldPart.size();
  }
  return result.append(text, read);
}

std::string ReplaceAll(std::string_view text, std::string_view oldPart, std::string_view newPart, bool ignoreCase) {
  return ReplaceAll(std::string(text), oldPart, newPart, ignoreCase);
}

std::string ReplaceEach(std::string&& text, std::span<const TReplacement> pairs, bool ignoreCase) {
  for (const TReplacement& pair : pairs) text = ReplaceAll(std::move(text), pair.oldPart, pair.newPart, ignoreCase);
  return std::move(text);
}

}  // namespace ryl
