// String functions of the library: splitting, trimming, removing and replacing in 8-bit text.
#include "ryl/Strings.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OneScanReplace.h"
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

namespace {

// Finds the occurrences of a part in a text, left to right, without regard to case
// where asked. Without case, a byte of the part that nothing but itself upper-cases to
// (such as "<") is the anchor that candidates are looked for by, and the rest is
// compared through the table; only a part made of letters alone needs an upper-cased
// copy of the text.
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
        // A second byte, as far from the anchor as the part allows, sifts the
        // candidates before they are compared: in a text full of placeholders, most
        // anchors belong to other ones.
        other_ = k == 0 ? part_.size() - 1 : 0;
        const unsigned char second = static_cast<unsigned char>(part_[other_]);
        if (preimages[second] > 2) {  // too many to compare with: the anchor alone sifts
          other_ = anchor_;
          otherBytes_[0] = otherBytes_[1] = part_[anchor_];
          return;
        }
        std::size_t found = 0;
        for (int b = 0; b < 256; ++b)
          if (table_[b] == second) otherBytes_[found++] = static_cast<char>(b);
        if (found == 1) otherBytes_[1] = otherBytes_[0];
        return;
      }
    }
    upperText_ = UpperCase8(text);
    text_ = upperText_;
    ignoreCase_ = false;  // the copy is matched as it is
  }

  /// The position of the first occurrence that starts at or after `from` and before
  /// `limit`, or npos.
  std::size_t Next(std::size_t from, std::size_t limit = std::string_view::npos) const {
    const std::size_t n = part_.size();
    if (text_.size() < n) return std::string_view::npos;
    limit = std::min(limit, text_.size() - n + 1);
    if (from >= limit) return std::string_view::npos;
    if (!ignoreCase_) return text_.substr(0, limit + n - 1).find(part_, from);
    const char anchor = part_[anchor_];
    const char* const base = text_.data();
    std::size_t start = from;
#if defined(__SSE2__)
    // Sixteen starts at a time: the anchor and the second byte compared in one go, so
    // that only starts where both stand are compared whole. A stretch without any
    // anchor is left to memchr.
    const __m128i anchors = _mm_set1_epi8(anchor);
    const __m128i other0 = _mm_set1_epi8(otherBytes_[0]), other1 = _mm_set1_epi8(otherBytes_[1]);
    constexpr int kQuietBlocks = 16;  // blocks without an anchor before memchr takes over
    int quiet = 0;
    while (limit - start >= 16) {
      if (quiet == kQuietBlocks) {
        const void* hit = std::memchr(base + start + anchor_, anchor, limit - start);
        if (!hit) return std::string_view::npos;
        start = static_cast<std::size_t>(static_cast<const char*>(hit) - base) - anchor_;
        quiet = 0;
        if (limit - start < 16) break;
      }
      const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + start + anchor_));
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + start + other_));
      const __m128i isAnchor = _mm_cmpeq_epi8(at, anchors);
      const __m128i isOther = _mm_or_si128(_mm_cmpeq_epi8(second, other0), _mm_cmpeq_epi8(second, other1));
      quiet = _mm_movemask_epi8(isAnchor) == 0 ? quiet + 1 : 0;
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(isAnchor, isOther))); mask != 0;
           mask &= mask - 1) {
        const std::size_t candidate = start + static_cast<std::size_t>(std::countr_zero(mask));
        if (MatchesAt(candidate)) return candidate;
      }
      start += 16;
    }
#endif
    while (start < limit) {
      const void* hit = std::memchr(base + start + anchor_, anchor, limit - start);
      if (!hit) return std::string_view::npos;
      const std::size_t candidate = static_cast<std::size_t>(static_cast<const char*>(hit) - base) - anchor_;
      if (MatchesAt(candidate)) return candidate;
      start = candidate + 1;
    }
    return std::string_view::npos;
  }

 private:
  bool MatchesAt(std::size_t start) const {
    for (std::size_t i = 0; i < part_.size(); ++i)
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
  std::size_t other_ = 0;        // the second byte that candidates are sifted by
  char otherBytes_[2] = {0, 0};  // the bytes that upper-case to it
  std::string upperPart_;
  std::string upperText_;
};

}  // namespace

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

// Each pair in turn is the definition; one scan for all is what it comes to where no
// pair can bring another's token about.
std::string ReplaceEach(std::string&& text, std::span<const TReplacement> pairs, bool ignoreCase) {
  if (ReplaceEachInOneScan(text, pairs, ignoreCase)) return std::move(text);
  for (const TReplacement& pair : pairs) text = ReplaceAll(std::move(text), pair.oldPart, pair.newPart, ignoreCase);
  return std::move(text);
}

}  // namespace ryl
