// Several replacements in one scan of the text, where that gives what replacing each in
// turn gives: the fast form of ReplaceEach, which ReplaceEach falls back from.
#pragma once

#include <span>
#include <string>

#include "ryl/Strings.h"

namespace ryl {

// Replaces every pair's occurrences in the text, found in one scan, and gives true; or,
// where that could differ from replacing each pair in turn (ReplaceAll in order), leaves
// the text as it is and gives false, for the caller to do that. So it does where the old
// parts are not all tokens of one shape (an opening byte, a name of other bytes, a
// closing byte, as "<LIBPREFIX>"), where a new part but the last holds an opening or a
// closing byte, or where a new part of name bytes alone stands where it could complete a
// later pair's token with the text beside it.
bool ReplaceEachInOneScan(std::string& text, std::span<const TReplacement> pairs, bool ignoreCase);

}  // namespace ryl
