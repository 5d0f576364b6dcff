// Several replacements in one scan of the text, where that gives what replacing each in
// turn gives. Tokens of one shape ("<" name ">") never overlap, so each occurrence in the
// text is one pair's, found once. A pair's new part can bring a later pair's token about
// only by holding "<" or ">" (then the whole text takes the ordered form), or by being
// all name bytes between a "<" and a ">" of the text beside it: then that stretch, from
// the "<" to the ">", takes the ordered form alone, since no token reaches across either.
#include "OneScanReplace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  if (pairs[0].oldPart.size() < 2) return false;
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

bool AllNameBytes(std::string_view text, const TokenShape& shape) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return shape.name[static_cast<unsigned char>(c)]; });
}

struct Occurrence {
  std::size_t at = 0;
  std::size_t pair = 0;  // which pair's old part stands there; the pairs' count for none
};

// Finds the occurrences of the pairs' old parts in the text. Any match is one, since
// tokens of one shape cannot overlap.
class Finder {
 public:
  Finder(std::string_view text, std::span<const TReplacement> pairs, const unsigned char* map, const TokenShape& shape)
      : text_(text), pairs_(pairs), map_(map) {
    for (int b = 0; b < 256; ++b)
      if (shape.open[b]) ++forms_, form_ = static_cast<unsigned char>(b);
    // The pairs a candidate can be, by the second byte of their old parts as matched.
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      parts_.emplace_back(pairs[k].oldPart);
      for (char& c : parts_.back()) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
      bySecond_[static_cast<unsigned char>(parts_.back()[1])] |= std::uint32_t{1} << k;
    }
  }

  /// The pair whose old part stands at `at`, or the pairs' count.
  std::size_t PairAt(std::size_t at) const {
    if (text_.size() - at < 2) return pairs_.size();
    for (std::uint32_t candidates = bySecond_[Byte(at + 1)]; candidates != 0; candidates &= candidates - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(candidates));
      const std::string& part = parts_[k];
      if (text_.size() - at < part.size() || Byte(at + part.size() - 1) != static_cast<unsigned char>(part.back()))
        continue;
      std::size_t i = 0;
      while (i < part.size() && Byte(at + i) == static_cast<unsigned char>(part[i])) ++i;
      if (i == part.size()) return k;
    }
    return pairs_.size();
  }
  /// The first occurrence at or after `from`; its pair is the pairs' count where none is.
  Occurrence Next(std::size_t from) const {
    for (std::size_t at = from; at < text_.size(); ++at) {
      if (forms_ == 1) {
        at = NextOpening(at);
        if (at == text_.size()) break;
      }
      if (const std::size_t k = PairAt(at); k < pairs_.size()) return {at, k};
    }
    return {text_.size(), pairs_.size()};
  }
  std::size_t Length(std::size_t pair) const { return pairs_[pair].oldPart.size(); }

 private:
  unsigned char Byte(std::size_t at) const { return map_[static_cast<unsigned char>(text_[at])]; }

  // The next opening byte at or after `at`, or the text's end: sixteen bytes at a time,
  // since in a text dense with placeholders the next is seldom far and a call to memchr
  // would cost more than the looking.
  std::size_t NextOpening(std::size_t at) const {
    const char* const data = text_.data();
#if defined(__SSE2__)
    const __m128i opening = _mm_set1_epi8(static_cast<char>(form_));
    for (; text_.size() - at >= 16; at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, opening))))
        return at + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (at < text_.size() && static_cast<unsigned char>(data[at]) != form_) ++at;
    return at;
  }

  std::string_view text_;
  std::span<const TReplacement> pairs_;
  const unsigned char* map_;
  std::vector<std::string> parts_;  // the old parts as matched
  std::array<std::uint32_t, 256> bySecond_{};
  int forms_ = 0;
  unsigned char form_ = 0;
};

// Where a token could form around the stretch [from, to) once it holds `inner` bytes,
// all name bytes: the text beside it, read outwards over name bytes and over occurrences
// whose new parts are name bytes alone, reaches an opening byte on the left and a
// closing one on the right, with no more between them than a token can hold. Looking is
// bounded: what runs past the bound is left to the ordered form.
struct Enclosure {
  enum { kNone, kFound, kTooFar } kind = kNone;
  std::size_t open = 0, close = 0;  // the opening and the closing byte's places
};

Enclosure Around(std::string_view text, const Finder& finder, std::span<const TReplacement> pairs,
                 const std::vector<bool>& nameOnly, const TokenShape& shape, std::size_t from, std::size_t to,
                 std::size_t inner) {
  const std::size_t budget = 4 * shape.longest + 16;
  std::size_t length = inner + 2, steps = 0;
  // An occurrence that ends at `end`: its closing byte stands before it.
  const auto endingAt = [&](std::size_t end) {
    if (end == 0 || !shape.close[static_cast<unsigned char>(text[end - 1])]) return pairs.size();
    for (std::size_t k = 0; k < pairs.size(); ++k)
      if (end >= pairs[k].oldPart.size() && finder.PairAt(end - pairs[k].oldPart.size()) == k) return k;
    return pairs.size();
  };
  Enclosure result;
  std::size_t q = from;
  for (;;) {
    if (++steps > budget) return {Enclosure::kTooFar};
    if (q == 0) return {};
    if (const std::size_t k = endingAt(q); k < pairs.size()) {
      if (!nameOnly[k]) return {};
      length += pairs[k].newPart.size();
      q -= pairs[k].oldPart.size();
    } else if (const auto b = static_cast<unsigned char>(text[q - 1]); shape.name[b]) {
      ++length;
      --q;
    } else if (shape.open[b]) {
      result.open = q - 1;
      break;
    } else {
      return {};
    }
    if (length > shape.longest) return {};
  }
  q = to;
  for (;;) {
    if (++steps > budget) return {Enclosure::kTooFar};
    if (q == text.size()) return {};
    if (const std::size_t k = finder.PairAt(q); k < pairs.size()) {
      if (!nameOnly[k]) return {};
      length += pairs[k].newPart.size();
      q += pairs[k].oldPart.size();
    } else if (const auto b = static_cast<unsigned char>(text[q]); shape.name[b]) {
      ++length;
      ++q;
    } else if (shape.close[b]) {
      result.close = q;
      result.kind = Enclosure::kFound;
      return result;
    } else {
      return {};
    }
    if (length > shape.longest) return {};
  }
}

// The definition, on a stretch of the text.
std::string EachInTurn(std::string_view stretch, std::span<const TReplacement> pairs, bool ignoreCase) {
  std::string text(stretch);
  for (const TReplacement& pair : pairs) text = ReplaceAll(std::move(text), pair.oldPart, pair.newPart, ignoreCase);
  return text;
}

// A stretch that takes the ordered form: from a token's opening to its closing byte.
struct Stretch {
  std::size_t open = 0, close = 0;
  std::string made;
};

// The edits of the text, in order, four bytes each: the distance from the edit before
// and what it is, a pair's occurrence or a stretch (the next in the list of stretches).
// A distance too long for one record takes records that only move on.
class EditLog {
 public:
  static constexpr std::uint32_t kStretch = 31, kMoveOn = 30;  // kinds beside the pairs'
  static constexpr std::size_t kMostPairs = kMoveOn;

  void Push(std::size_t at, std::uint32_t kind) {
    for (; at - last_ >= kLongest; last_ += kLongest - 1) records_.push_back((kLongest - 1) << 5 | kMoveOn);
    records_.push_back(static_cast<std::uint32_t>(at - last_) << 5 | kind);
    last_ = at;
  }
  /// The last edit's place and kind; the log holds one.
  std::size_t LastAt() const { return last_; }
  std::uint32_t LastKind() const { return records_.back() & 31; }
  /// Whether no edit stands last: none at all, or only moves on since the one before.
  bool NoEditLast() const { return records_.empty() || (records_.back() & 31) == kMoveOn; }
  void Pop() {
    last_ -= records_.back() >> 5;
    records_.pop_back();
  }

  /// Every edit, in order: its place, how many bytes it takes, what it puts there.
  template <typename Visit>
  void ForEach(std::span<const TReplacement> pairs, const std::deque<Stretch>& stretches, Visit&& visit) const {
    std::size_t at = 0;
    auto stretch = stretches.begin();
    for (const std::uint32_t record : records_) {
      at += record >> 5;
      const std::uint32_t kind = record & 31;
      if (kind == kMoveOn) continue;
      if (kind == kStretch) {
        visit(at, stretch->close + 1 - stretch->open, std::string_view(stretch->made));
        ++stretch;
      } else {
        visit(at, pairs[kind].oldPart.size(), pairs[kind].newPart);
      }
    }
  }

 private:
  static constexpr std::size_t kLongest = std::size_t{1} << 27;
  std::vector<std::uint32_t> records_;
  std::size_t last_ = 0;
};

}  // namespace

bool ReplaceEachInOneScan(std::string& text, std::span<const TReplacement> pairs, bool ignoreCase) {
  if (pairs.empty()) return true;
  if (pairs.size() > EditLog::kMostPairs) return false;
  std::array<unsigned char, 256> same{};
  for (int b = 0; b < 256; ++b) same[b] = static_cast<unsigned char>(b);
  const unsigned char* map = ignoreCase ? platform::UpperCaseTable() : same.data();
  TokenShape shape;
  if (!ShapeOf(pairs, map, shape)) return false;
  std::vector<bool> nameOnly(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const std::string_view part = pairs[k].newPart;
    nameOnly[k] = AllNameBytes(part, shape);
    if (k + 1 < pairs.size() && std::any_of(part.begin(), part.end(), [&](char c) {
          return shape.open[static_cast<unsigned char>(c)] || shape.close[static_cast<unsigned char>(c)];
        }))
      return false;
  }

  // One walk finds the edits: every occurrence, and the stretches that take the ordered
  // form. A stretch stands around an occurrence whose new part could complete a later
  // pair's token: from that token's opening to its closing byte, widened for as long as
  // what the ordered form makes of it could be part of a token again. It takes in the
  // edits before it that it reaches, which are then taken back; one that reaches into a
  // stretch before it is more than this form keeps track of. On the way, what the edits
  // come to: the size, and how far at most the writer gets ahead of the reader (never
  // less than that, where edits were taken back). A text more occurrence than anything
  // else (one in every sixteen bytes) is left to the ordered form, which needs no log.
  const std::string_view view(text);
  Finder finder(view, pairs, map, shape);
  std::deque<Stretch> stretches;
  EditLog log;
  const std::size_t mostEdits = view.size() / 16 + 16;
  std::int64_t ahead = 0, most = 0;
  std::size_t edits = 0;
  const auto change = [&](std::uint32_t kind) {
    return kind == EditLog::kStretch ? static_cast<std::int64_t>(stretches.back().made.size()) -
                                           static_cast<std::int64_t>(stretches.back().close + 1 - stretches.back().open)
                                     : static_cast<std::int64_t>(pairs[kind].newPart.size()) -
                                           static_cast<std::int64_t>(pairs[kind].oldPart.size());
  };
  const auto note = [&](std::size_t at, std::uint32_t kind) {
    log.Push(at, kind);
    ++edits;
    ahead += change(kind);
    most = std::max(most, ahead);
  };
  for (Occurrence o = finder.Next(0); o.pair < pairs.size(); o = finder.Next(o.at + finder.Length(o.pair))) {
    if (edits > mostEdits) return false;
    const TReplacement& pair = pairs[o.pair];
    const std::size_t end = o.at + pair.oldPart.size();
    // A token needs name bytes, or its own opening and closing bytes, on both sides:
    // most occurrences have neither beside them.
    const auto joins = [&](std::size_t at) {
      const auto b = static_cast<unsigned char>(view[at]);
      return shape.name[b] || shape.open[b] || shape.close[b];
    };
    Enclosure around;
    if (o.pair + 1 < pairs.size() && nameOnly[o.pair] && o.at > 0 && end < view.size() && joins(o.at - 1) && joins(end))
      around = Around(view, finder, pairs, nameOnly, shape, o.at, end, pair.newPart.size());
    if (around.kind == Enclosure::kTooFar) return false;
    if (around.kind == Enclosure::kNone) {
      note(o.at, static_cast<std::uint32_t>(o.pair));
      continue;
    }
    std::string made;
    for (;;) {
      made = EachInTurn(view.substr(around.open, around.close + 1 - around.open), pairs, ignoreCase);
      if (!AllNameBytes(made, shape)) break;
      const Enclosure wider = Around(view, finder, pairs, nameOnly, shape, around.open, around.close + 1, made.size());
      if (wider.kind == Enclosure::kTooFar) return false;
      if (wider.kind == Enclosure::kNone) break;
      around = wider;
    }
    // Its opening byte is the text's own: no occurrence reaches across it.
    while (!log.NoEditLast() && log.LastAt() >= around.open) {
      ahead -= change(log.LastKind());
      if (log.LastKind() == EditLog::kStretch) stretches.pop_back();
      log.Pop();
      --edits;
    }
    if (!stretches.empty() && stretches.back().close >= around.open) return false;
    stretches.push_back({around.open, around.close, std::move(made)});
    note(around.open, EditLog::kStretch);
    o.at = around.close + 1 - pair.oldPart.size();  // go on after the stretch
  }
  if (edits == 0) return true;
  const std::size_t oldSize = text.size();
  const std::size_t newSize = static_cast<std::size_t>(static_cast<std::int64_t>(oldSize) + ahead);
  const std::size_t lift = static_cast<std::size_t>(most);

  if (oldSize + lift > text.capacity()) {
    // No room: built anew, with room to spare as the text had, for a later edit.
    std::string result;
    result.reserve(newSize + newSize / 16 + 64);
    std::size_t read = 0;
    log.ForEach(pairs, stretches, [&](std::size_t at, std::size_t length, std::string_view with) {
      result.append(view.substr(read, at - read));
      result.append(with);
      read = at + length;
    });
    result.append(view.substr(read));
    text = std::move(result);
    return true;
  }
  // Left to right in place, the write position never passing the read position: before
  // the first edit that would get the writer ahead, what is still to be read is moved up
  // by the most the writer gets ahead, and read from there.
  text.resize(std::max(oldSize + lift, newSize));
  char* const data = text.data();
  std::size_t read = 0, write = 0, shift = 0;
  std::int64_t writerAhead = 0;
  log.ForEach(pairs, stretches, [&](std::size_t at, std::size_t length, std::string_view with) {
    writerAhead += static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(length);
    if (writerAhead > 0 && shift == 0) {
      std::memmove(data + read + lift, data + read, oldSize - read);
      shift = lift;
    }
    std::memmove(data + write, data + read + shift, at - read);
    write += at - read;
    if (!with.empty()) std::memcpy(data + write, with.data(), with.size());
    write += with.size();
    read = at + length;
  });
  std::memmove(data + write, data + read + shift, oldSize - read);
  text.resize(newSize);
  return true;
}

}  // namespace ryl
