// Several replacements in one scan of the text, where that gives what replacing each in
// turn gives. Tokens of one shape ("<" name ">") never overlap, so each occurrence in the
// text is one pair's, found once. A pair's new part can bring a later pair's token
// about only by holding "<" or ">", or by being all name bytes between a "<" and a ">"
// of the text beside it: those cases are left to the ordered form.
#include "OneScanReplace.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/System.h"

namespace ryl {

namespace {

// How the old parts are built: their first and last bytes' classes and the class of
// the bytes between, each as the matching sees a byte (through the upper-case table
// where case is ignored).
struct TokenShape {
  std::array<bool, 256> open{}, close{}, name{};
  std::size_t longest = 0;
};

bool ShapeOf(std::span<const TReplacement> pairs, const unsigned char* map, TokenShape& shape) {
  const auto m = [map](char c) { return map[static_cast<unsigned char>(c)]; };
  const unsigned char open = m(pairs[0].oldPart.front()), close = m(pairs[0].oldPart.back());
  if (open == close) return false;
  std::array<bool, 256> nameBytes{};
  for (const TReplacement& pair : pairs) {
    const std::string_view part = pair.oldPart;
    if (part.size() < 2 || m(part.front()) != open || m(part.back()) != close) return false;
    for (const char c : part.substr(1, part.size() - 2)) {
      if (m(c) == open || m(c) == close) return false;
      nameBytes[m(c)] = true;
    }
    shape.longest = std::max(shape.longest, part.size());
  }
  for (int b = 0; b < 256; ++b) {
    shape.open[b] = map[b] == open;
    shape.close[b] = map[b] == close;
    shape.name[b] = nameBytes[map[b]];
  }
  return true;
}

struct Occurrence {
  std::size_t at;
  std::uint32_t pair;
};

bool Matches(std::string_view text, std::size_t at, std::string_view part, const unsigned char* map) {
  if (text.size() - at < part.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i)
    if (map[static_cast<unsigned char>(text[at + i])] != map[static_cast<unsigned char>(part[i])]) return false;
  return true;
}

// Whether the new part of occurrence `k` could become part of a later pair's token: the
// text beside it, read outwards over name bytes and over neighbouring occurrences whose
// new parts are name bytes alone, reaches an opening byte on the left and a closing one
// on the right, with no more between them than a token can hold. Looking is bounded:
// what runs past the bound counts as could.
bool CouldFormToken(std::string_view text, const std::vector<Occurrence>& found, std::size_t k,
                    std::span<const TReplacement> pairs, const std::vector<bool>& nameOnly, const TokenShape& shape) {
  const std::size_t budget = 4 * shape.longest + 16;
  std::size_t length = pairs[found[k].pair].newPart.size() + 2, steps = 0;
  // Leftwards.
  std::size_t q = found[k].at, before = k;
  for (;;) {
    if (q == 0 || ++steps > budget) return steps > budget;
    const unsigned char b = static_cast<unsigned char>(text[q - 1]);
    if (before > 0 && found[before - 1].at + pairs[found[before - 1].pair].oldPart.size() == q) {
      const Occurrence& o = found[--before];
      if (!nameOnly[o.pair]) return false;
      length += pairs[o.pair].newPart.size();
      q = o.at;
    } else if (shape.name[b]) {
      ++length;
      --q;
    } else if (shape.open[b]) {
      break;
    } else {
      return false;
    }
    if (length > shape.longest) return false;
  }
  // Rightwards.
  q = found[k].at + pairs[found[k].pair].oldPart.size();
  std::size_t after = k + 1;
  for (;;) {
    if (q == text.size() || ++steps > budget) return steps > budget;
    const unsigned char b = static_cast<unsigned char>(text[q]);
    if (after < found.size() && found[after].at == q) {
      const Occurrence& o = found[after++];
      if (!nameOnly[o.pair]) return false;
      length += pairs[o.pair].newPart.size();
      q += pairs[o.pair].oldPart.size();
    } else if (shape.name[b]) {
      ++length;
      ++q;
    } else {
      return shape.close[b];
    }
    if (length > shape.longest) return false;
  }
}

}  // namespace

bool ReplaceEachInOneScan(std::string& text, std::span<const TReplacement> pairs, bool ignoreCase) {
  if (pairs.empty()) return true;
  std::array<unsigned char, 256> same{};
  for (int b = 0; b < 256; ++b) same[b] = static_cast<unsigned char>(b);
  const unsigned char* map = ignoreCase ? platform::UpperCaseTable() : same.data();
  TokenShape shape;
  if (!ShapeOf(pairs, map, shape)) return false;
  std::vector<bool> nameOnly(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const std::string_view part = pairs[k].newPart;
    nameOnly[k] = std::all_of(part.begin(), part.end(), [&](char c) { return shape.name[static_cast<unsigned char>(c)]; });
    if (k + 1 < pairs.size() && std::any_of(part.begin(), part.end(), [&](char c) {
          return shape.open[static_cast<unsigned char>(c)] || shape.close[static_cast<unsigned char>(c)];
        }))
      return false;
  }

  // Every occurrence, left to right; the opening byte is looked for with memchr where
  // it has one form only.
  const std::string_view view(text);
  int forms = 0;
  unsigned char form = 0;
  for (int b = 0; b < 256; ++b)
    if (shape.open[b]) ++forms, form = static_cast<unsigned char>(b);
  std::vector<Occurrence> found;
  std::int64_t growth = 0;
  for (std::size_t at = 0; at < view.size();) {
    if (forms == 1) {
      const void* hit = std::memchr(view.data() + at, form, view.size() - at);
      if (!hit) break;
      at = static_cast<std::size_t>(static_cast<const char*>(hit) - view.data());
    } else if (!shape.open[static_cast<unsigned char>(view[at])]) {
      ++at;
      continue;
    }
    std::size_t k = 0;
    while (k < pairs.size() && !Matches(view, at, pairs[k].oldPart, map)) ++k;
    if (k == pairs.size()) {
      ++at;
      continue;
    }
    found.push_back({at, static_cast<std::uint32_t>(k)});
    growth += static_cast<std::int64_t>(pairs[k].newPart.size()) - static_cast<std::int64_t>(pairs[k].oldPart.size());
    at += pairs[k].oldPart.size();
  }
  for (std::size_t k = 0; k < found.size(); ++k)
    if (found[k].pair + 1 < pairs.size() && nameOnly[found[k].pair] &&
        CouldFormToken(view, found, k, pairs, nameOnly, shape))
      return false;
  if (found.empty()) return true;

  const std::size_t oldSize = text.size();
  const std::size_t newSize = static_cast<std::size_t>(static_cast<std::int64_t>(oldSize) + growth);
  const bool shrinking = std::all_of(found.begin(), found.end(), [&](const Occurrence& o) {
    return pairs[o.pair].newPart.size() <= pairs[o.pair].oldPart.size();
  });
  if (shrinking) {
    // Left to right in place: the write position never passes the read position.
    char* data = text.data();
    std::size_t read = 0, write = 0;
    for (const Occurrence& o : found) {
      std::memmove(data + write, data + read, o.at - read);
      write += o.at - read;
      const std::string_view part = pairs[o.pair].newPart;
      if (!part.empty()) std::memcpy(data + write, part.data(), part.size());
      write += part.size();
      read = o.at + pairs[o.pair].oldPart.size();
    }
    std::memmove(data + write, data + read, oldSize - read);
    text.resize(newSize);
    return true;
  }
  std::string result;
  // Room to spare, as the text had: a later edit may grow it in place.
  result.reserve(newSize + newSize / 16 + 64);
  std::size_t read = 0;
  for (const Occurrence& o : found) {
    result.append(view.substr(read, o.at - read));
    result.append(pairs[o.pair].newPart);
    read = o.at + pairs[o.pair].oldPart.size();
  }
  result.append(view.substr(read));
  text = std::move(result);
  return true;
}

}  // namespace ryl
