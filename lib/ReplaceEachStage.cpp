// The replace stages in one scan (ReplaceEachStage.h).
#include "ReplaceEachStage.h"

#include <algorithm>
#include <cstring>

#include "platform/System.h"

namespace ryl {
namespace {

// A part of the shape `<`, bytes other than `<` and `>`, `>`: what lies between.
bool Bracketed(std::string_view part, std::string_view* inner) {
  if (part.size() < 2 || part.front() != '<' || part.back() != '>') return false;
  *inner = part.substr(1, part.size() - 2);
  return inner->find_first_of("<>") == std::string_view::npos;
}

// Whether `part` stands somewhere in `text`, byte for byte through `fold`.
template <typename Fold>
bool FoldedIn(std::string_view text, std::string_view part, Fold fold) {
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < part.size() && fold(text[at + k]) == fold(part[k])) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

}  // namespace

bool ReplaceEachStage::Fits(std::span<const TReplacement> pairs, bool ignoreCase) {
  const unsigned char* upper = ignoreCase ? platform::UpperCaseTable() : nullptr;
  const auto fold = [upper](char c) {
    const auto b = static_cast<unsigned char>(c);
    return upper ? upper[b] : b;
  };
  // A byte of the text must be "<" or ">" exactly where it matches one.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if ((fold(c) == '<') != (c == '<') || (fold(c) == '>') != (c == '>')) return false;
  }
  std::vector<std::string_view> inners;  // of the pairs that are replaced, in order
  std::vector<std::string_view> values;
  for (const TReplacement& pair : pairs) {
    if (pair.oldPart.empty()) continue;
    std::string_view inner;
    if (!Bracketed(pair.oldPart, &inner) || pair.newPart.find_first_of("<>") != std::string_view::npos) return false;
    inners.push_back(inner);
    values.push_back(pair.newPart);
  }
  if (inners.size() < 2) return false;  // a single pair's own stage scans once already
  for (std::size_t i = 0; i < values.size(); ++i)
    for (std::size_t j = i + 1; j < inners.size(); ++j)
      if (FoldedIn(inners[j], values[i], fold)) return false;
  return true;
}

std::size_t ReplaceEachStage::FittingRun(std::span<const TReplacement> pairs, bool ignoreCase) {
  for (std::size_t n = pairs.size(); n >= 2; --n)
    if (Fits(pairs.first(n), ignoreCase)) return n;
  return 0;
}

ReplaceEachStage::ReplaceEachStage(std::span<const TReplacement> pairs, bool ignoreCase) {
  if (ignoreCase) upper_ = platform::UpperCaseTable();
  for (const TReplacement& pair : pairs) {
    if (pair.oldPart.empty()) continue;
    pairs_.push_back({ignoreCase ? UpperCase8(pair.oldPart) : std::string(pair.oldPart), pair.newPart});
    longest_ = std::max(longest_, pair.oldPart.size());
  }
}

// The first pair whose old part stands at `at`, where a "<" stands, or none.
const ReplaceEachStage::Pair* ReplaceEachStage::PairAt(std::string_view text, std::size_t at) const {
  for (const Pair& pair : pairs_) {
    const std::string_view part = pair.oldPart;
    if (part.size() > text.size() - at) continue;
    std::size_t k = 1;
    if (upper_) {
      while (k < part.size() && upper_[static_cast<unsigned char>(text[at + k])] == static_cast<unsigned char>(part[k]))
        ++k;
    } else {
      while (k < part.size() && text[at + k] == part[k]) ++k;
    }
    if (k == part.size()) return &pair;
  }
  return nullptr;
}

std::size_t ReplaceEachStage::Scan(std::string_view text, std::size_t from, std::size_t decide, TextNext next) {
  std::size_t done = from;
  for (std::size_t at = from; at < decide;) {
    const void* open = std::memchr(text.data() + at, '<', decide - at);
    if (open == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(open) - text.data());
    // Of a run of "<", only the last can begin a part (none holds "<" after its
    // first byte): a text of "<" alone costs a compare a byte, not a call.
    while (at + 1 < decide && text[at + 1] == '<') ++at;
    const Pair* pair = PairAt(text, at);
    if (pair == nullptr) {
      ++at;
      continue;
    }
    out_.Emit(text.substr(done, at - done), next);
    out_.Emit(pair->newPart, next);
    done = at += pair->oldPart.size();
  }
  const std::size_t told = std::max(done, decide);
  out_.Emit(text.substr(done, told - done), next);
  return told;
}

}  // namespace ryl
