// String functions of the library: splitting, trimming, removing and replacing in 8-bit text.
#include "Strings.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Finds the occurrences of a part in a text, left to right, without regard to case
// where asked. Without case, a byte of the part that nothing but itself upper-cases to
// (such as "<") is looked for with memchr and the rest compared through the table;
// only a part made of letters alone needs an upper-cased copy of the text.
class PartFinder {
 public:
  PartFinder(std::string_view text, std::string_view part, bool ignoreCase)
      : text_(text), part_(part), ignoreCase_(ignoreCase) {
    if (!ignoreCase_) return;
    table_ = platform::UpperCaseTable();
    upperPart_ = UpperCase8(part);
    part_ = upperPart_;
    const std::uint8_t* preimages = PreimageCounts();
    for (std::size_t k = 0; k < part_.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(part_[k]);
      if (preimages[c] == 1 && table_[c] == c) {
        anchor_ = k;
        return;
      }
    }
    upperText_ = UpperCase8(text);
    text_ = upperText_;
    ignoreCase_ = false;  // the copy is matched as it is
  }

  /// The position of the first occurrence at or after `from`, or npos.
  std::size_t Next(std::size_t from) const {
    if (!ignoreCase_) return text_.find(part_, from);
    const std::size_t n = part_.size();
    if (text_.size() < n || from > text_.size() - n) return std::string_view::npos;
    const char anchor = part_[anchor_];
    const char* const base = text_.data();
    // Where the anchor byte may stand: from the first start to the last one.
    std::size_t at = from + anchor_;
    const std::size_t end = text_.size() - n + anchor_ + 1;
#if defined(__SSE2__)
    // Where candidates are dense, as in a template full of placeholders, a library
    // call for each would cost more than the search: near candidates are looked for
    // sixteen bytes at a time, inline, and only a stretch without any is left to memchr.
    const __m128i anchors = _mm_set1_epi8(anchor);
    constexpr int kQuietBlocks = 16; // blocks without a candidate before memchr takes over
    while (end - at >= 16) {
      int quiet = 0;
      for (; end - at >= 16 && quiet < kQuietBlocks; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, anchors)));
        quiet = mask == 0 ? quiet + 1 : 0;
        for (; mask != 0; mask &= mask - 1) {
          const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(mask)) - anchor_;
          if (MatchesAt(start)) return start;
        }
      }
      if (end - at < 16) break;
      const void* hit = std::memchr(base + at, anchor, end - at);
      if (!hit) return std::string_view::npos;
      at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    }
#endif
    while (at < end) {
      const void* hit = std::memchr(base + at, anchor, end - at);
      if (!hit) return std::string_view::npos;
      const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(hit) - base) - anchor_;
      if (MatchesAt(start)) return start;
      at = start + anchor_ + 1;
    }
    return std::string_view::npos;
  }

 private:
  bool MatchesAt(std::size_t start) const {
    // The last byte first: where the part's neighbours in the text begin alike, as
    // placeholders do, it tells most of them apart at once.
    const std::size_t last = part_.size() - 1;
    if (table_[static_cast<unsigned char>(text_[start + last])] != static_cast<unsigned char>(part_[last])) return false;
    for (std::size_t i = 0; i < last; ++i)
      if (table_[static_cast<unsigned char>(text_[start + i])] != static_cast<unsigned char>(part_[i])) return false;
    return true;
  }

  // How many bytes upper-case to each byte value.
  static const std::uint8_t* PreimageCounts() {
    static const auto counts = [] {
      std::array<std::uint8_t, 256> c{};
      const unsigned char* table = platform::UpperCaseTable();
      for (int b = 0; b < 256; ++b) ++c[table[b]];
      return c;
    }();
    return counts.data();
  }

  std::string_view text_;
  std::string_view part_;
  bool ignoreCase_;
  const unsigned char* table_ = nullptr;
  std::size_t anchor_ = 0;
  std::string upperPart_;
  std::string upperText_;
};

}  // namespace

std::string ReplaceAll(std::string&& text, std::string_view oldPart, std::string_view newPart,
                       bool ignoreCase) {
  if (oldPart.empty() || oldPart.size() > text.size()) return std::move(text);
  // Upper-casing keeps every length, so a match found without case is at the same
  // place in the text itself.
  const PartFinder finder(text, oldPart, ignoreCase);
  const std::size_t n = oldPart.size();
  std::size_t hit = finder.Next(0);
  if (hit == std::string_view::npos) return std::move(text);

  if (newPart.size() <= n) {
    // Shrinking or equal: in place, left to right. The write position never passes
    // the read position, so the text still to be searched is untouched.
    char* data = text.data();
    std::size_t read = 0, write = 0;
    do {
      std::memmove(data + write, data + read, hit - read);
      write += hit - read;
      if (!newPart.empty()) std::memcpy(data + write, newPart.data(), newPart.size());
      write += newPart.size();
      read = hit + n;
      hit = finder.Next(read);
    } while (hit != std::string_view::npos);
    std::memmove(data + write, data + read, text.size() - read);
    text.resize(write + text.size() - read);
    return std::move(text);
  }

  std::vector<std::size_t> hits;
  do {
    hits.push_back(hit);
    hit = finder.Next(hit + n);
  } while (hit != std::string_view::npos);
  const std::size_t oldSize = text.size();
  const std::size_t newSize = oldSize + hits.size() * (newPart.size() - n);
  if (newSize <= text.capacity()) {
    // Growing, but the storage has room: right to left in place, each piece moved
    // before anything is written over it.
    text.resize(newSize);
    char* data = text.data();
    std::size_t readEnd = oldSize, writeEnd = newSize;
    for (std::size_t k = hits.size(); k-- > 0;) {
      const std::size_t tail = hits[k] + n;
      writeEnd -= readEnd - tail;
      std::memmove(data + writeEnd, data + tail, readEnd - tail);
      writeEnd -= newPart.size();
      std::memcpy(data + writeEnd, newPart.data(), newPart.size());
      readEnd = hits[k];
    }
    return std::move(text);
  }
  std::string result;
  result.reserve(text.size() + hits.size() * (newPart.size() - n));
  std::size_t read = 0;
  for (std::size_t at : hits) {
    result.append(text, read, at - read);
    result.append(newPart);
    read = at + n;
  }
  result.append(text, read);
  return result;
}

std::string ReplaceAll(std::string_view text, std::string_view oldPart, std::string_view newPart,
                       bool ignoreCase) {
  return ReplaceAll(std::string(text), oldPart, newPart, ignoreCase);
}

}  // namespace ryl
