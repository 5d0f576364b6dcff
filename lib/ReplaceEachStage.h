// A run of the template's pairs replaced in one scan, where that gives what their replace
// stages give in turn: the pipeline's speed path for placeholders (TextPipeline.h).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TextPipeline.h"
#include "ryl/Strings.h"

namespace ryl {

/// The replace stages of `pairs` as one: at each "<", the first pair whose old part
/// stands there. Without it (the stages in turn, each looking for its part in every
/// byte) 100 MB of ordinary lines take 1.13 times as long, 50 MB of dense placeholders
/// 1.53 times and one 50 MB line 1.11 times (bench/ablate.py, stages-in-turn, one
/// processor). Its cost: this unit, Fits's few compares a pair at the start, and two
/// forms of the replace stages for the tests to hold to one reference.
class ReplaceEachStage : public ReplacingStage<ReplaceEachStage> {
 public:
  /// Whether one scan gives what ReplaceStage of each pair in turn gives, whatever the
  /// text: each old part is "<", bytes other than "<" and ">", then ">", so that no two
  /// occurrences overlap; and no new part holds "<" or ">" or matches within a later
  /// old part (an empty one does), so that none helps make an occurrence of a later
  /// pair. Pairs with an empty old part are not replaced and count for nothing.
  static bool Fits(std::span<const TReplacement> pairs, bool ignoreCase);
  /// How many of `pairs`, from the first, one scan fits: 0 where it fits no two.
  static std::size_t FittingRun(std::span<const TReplacement> pairs, bool ignoreCase);

  /// A stage for `pairs`, which Fits; they stay the caller's.
  ReplaceEachStage(std::span<const TReplacement> pairs, bool ignoreCase);

 private:
  friend ReplacingStage;
  struct Pair {
    std::string oldPart;  // upper-cased where case is ignored
    std::string_view newPart;
  };
  std::size_t Longest() const { return longest_; }
  std::size_t Scan(std::string_view text, std::size_t from, std::size_t decide, TextNext next);
  const Pair* PairAt(std::string_view text, std::size_t at) const;

  std::vector<Pair> pairs_;
  const unsigned char* upper_ = nullptr;  // the upper-case table where case is ignored
  std::size_t longest_ = 0;
};

}  // namespace ryl
