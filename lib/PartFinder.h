// Finding a part in 8-bit text, left to right and without regard to case where asked:
// what ReplaceAll and the template's replace stage search with.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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
  std::string upperPart_;
  bool upperCopy_ = false;  // a part of letters alone: found in an upper-cased copy of the text
  std::string upperText_;
};

}  // namespace ryl
