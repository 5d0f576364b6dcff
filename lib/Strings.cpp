// String functions of the library: splitting, trimming, removing and replacing in 8-bit text.
#include "ryl/Strings.h"

#include <cstring>
#include <vector>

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
  const PartFinder finder(text, oldPart, ignoreCase);
  const std::size_t n = oldPart.size(), m = newPart.size();
  std::size_t hit = finder.Next(0);
  if (hit == std::string_view::npos) return std::move(text);

  if (m <= n) {
    // Shrinking or equal: in place, left to right. The write position never passes
    // the read position, so the text still to be searched is untouched.
    char* data = text.data();
    std::size_t read = 0, write = 0;
    do {
      std::memmove(data + write, data + read, hit - read);
      write += hit - read;
      if (m > 0) std::memcpy(data + write, newPart.data(), m);
      write += m;
      read = hit + n;
      hit = finder.Next(read);
    } while (hit != std::string_view::npos);
    std::memmove(data + write, data + read, text.size() - read);
    text.resize(write + text.size() - read);
    return std::move(text);
  }

  std::vector<std::size_t> starts;
  for (; hit != std::string_view::npos; hit = finder.Next(hit + n)) starts.push_back(hit);
  const std::size_t oldSize = text.size();
  const std::size_t newSize = oldSize + starts.size() * (m - n);
  if (newSize <= text.capacity()) {
    // Growing, but the storage has room: right to left in place, each stretch moved
    // before anything is written over it.
    text.resize(newSize);
    char* data = text.data();
    std::size_t readEnd = oldSize, writeEnd = newSize;
    for (std::size_t k = starts.size(); k-- > 0;) {
      const std::size_t tail = starts[k] + n;
      writeEnd -= readEnd - tail;
      std::memmove(data + writeEnd, data + tail, readEnd - tail);
      writeEnd -= m;
      std::memcpy(data + writeEnd, newPart.data(), m);
      readEnd = starts[k];
    }
    return std::move(text);
  }
  std::string result;
  result.reserve(newSize);
  std::size_t read = 0;
  for (const std::size_t at : starts) {
    result.append(text, read, at - read);
    result.append(newPart);
    read = at + n;
  }
  result.append(text, read);
  return result;
}

std::string ReplaceAll(std::string_view text, std::string_view oldPart, std::string_view newPart, bool ignoreCase) {
  return ReplaceAll(std::string(text), oldPart, newPart, ignoreCase);
}

std::string ReplaceEach(std::string&& text, std::span<const TReplacement> pairs, bool ignoreCase) {
  for (const TReplacement& pair : pairs) text = ReplaceAll(std::move(text), pair.oldPart, pair.newPart, ignoreCase);
  return std::move(text);
}

}  // namespace ryl
