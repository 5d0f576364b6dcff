// Finding a part in 8-bit text, left to right and without regard to case where asked:
// what ReplaceAll and the template's replace stages search with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/System.h"
#include "ryl/Strings.h"

namespace ryl {

/// Finds a part in texts, each byte compared through the system's upper-case table where
/// case is ignored.
class PartFinder {
 public:
  PartFinder(std::string_view part, bool ignoreCase)
      : part_(ignoreCase ? UpperCase8(part) : std::string(part)),
        table_(ignoreCase ? platform::UpperCaseTable() : nullptr) {
    // A first byte that only itself upper-cases to (the '<' of a placeholder) is looked
    // for by memchr. Compared at every byte instead, 100 MB of ordinary lines take 3.78
    // times as long and one 50 MB line 4.81 times (bench/ablate.py, plain-part-scan, one
    // processor); the cost is this test and the branch below.
    if (table_ && !part_.empty()) {
      const auto first = static_cast<unsigned char>(part_[0]);
      anchored_ = std::count(table_, table_ + 256, first) == 1 && table_[first] == first;
      passesRuns_ = anchored_ && part_.size() > 1 && part_[1] != part_[0];
    }
  }

  /// The first occurrence in `text` that starts at or after `from` and before `limit`, or npos.
  std::size_t Next(std::string_view text, std::size_t from, std::size_t limit = std::string_view::npos) const {
    const std::size_t n = part_.size();
    if (text.size() < n) return std::string_view::npos;
    limit = std::min(limit, text.size() - n + 1);
    if (from >= limit) return std::string_view::npos;
    if (!table_) return text.substr(0, limit + n - 1).find(part_, from);
    const char* const base = text.data();
    const char* const last = base + limit;  // where no occurrence can start
    for (const char* at = base + from; at < last; ++at) {
      if (anchored_) {
        at = static_cast<const char*>(std::memchr(at, part_[0], static_cast<std::size_t>(last - at)));
        if (!at) return std::string_view::npos;
        // Of a run of the first byte ("<<<"), only the last can begin the part, whose
        // second byte is another: the others are passed without a compare. 64 MiB of
        // "<" with -d x took 275 ms, now 121 ms; real inputs stay within 2 percent.
        while (passesRuns_ && at + 1 < last && at[1] == part_[0]) ++at;
      }
      if (MatchesAt(at)) return static_cast<std::size_t>(at - base);
    }
    return std::string_view::npos;
  }

 private:
  // The bytes at `at` are the part's, through the table; memchr has found its first one.
  bool MatchesAt(const char* at) const {
    const auto* part = reinterpret_cast<const unsigned char*>(part_.data());
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    for (std::size_t i = anchored_ ? 1 : 0; i < part_.size(); ++i)
      if (table_[bytes[i]] != part[i]) return false;
    return true;
  }

  std::string part_;                      // upper-cased where case is ignored
  const unsigned char* table_ = nullptr;  // the upper-case table where case is ignored
  bool anchored_ = false;                 // the first byte is found by memchr
  bool passesRuns_ = false;               // a run of the first byte is passed to its last
};

}  // namespace ryl
