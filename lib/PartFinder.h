// Finding a part in 8-bit text, left to right and without regard to case where asked:
// what ReplaceAll and the template's replace stage search with.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/System.h"
#include "ryl/Strings.h"

namespace ryl {

// Finds the occurrences of a part in a text, left to right, without regard to case
// where asked. Without case, a byte of the part that nothing but itself upper-cases to
// (such as "<") is the anchor that candidates are looked for by, and the rest is
// compared through the table; only a part made of letters alone needs an upper-cased
// copy of the text.
class PartFinder {
 public:
  /// A finder of `part`, to be given a text by Retarget.
  PartFinder(std::string_view part, bool ignoreCase) : part_(part), ignoreCase_(ignoreCase) {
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
    upperCopy_ = true;
    ignoreCase_ = false;  // the copy is matched as it is
  }
  /// A finder of `part` in `text`.
  PartFinder(std::string_view text, std::string_view part, bool ignoreCase) : PartFinder(part, ignoreCase) {
    Retarget(text);
  }
  PartFinder(const PartFinder&) = delete;  // part_ may point into upperPart_
  PartFinder& operator=(const PartFinder&) = delete;

  /// Searches `text` from now on: what the part was made into is kept.
  void Retarget(std::string_view text) {
    if (!upperCopy_) {
      text_ = text;
      return;
    }
    upperText_ = UpperCase8(text);
    text_ = upperText_;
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
    // anchor is left to memchr. It serves the replace stages in turn (where one scan
    // does not fit the values, as when one is empty) and ReplaceAll: there, without -d,
    // 50 MB of dense placeholders take 1.33 times as long with memchr alone, and 100 MB
    // of ordinary lines 0.97 times (89.2 against 92.0 ms: the sixteen quiet blocks
    // before each hand-off; with two, dense placeholders take 1.2 times as long).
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
  bool upperCopy_ = false;  // a part of letters alone: found in an upper-cased copy of the text
  std::string upperText_;
};

}  // namespace ryl
