// The line rule, for the string list and the template's pipeline alike: CR LF, LF and a
// lone CR each end one line; LF CR ends two.
#pragma once

#include <bit>
#include <cstddef>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ryl {

/// Ctrl-Z: old DOS editors end text files with it, and a file's lines end there.
inline constexpr char kEndOfFile = 26;

// The first CR, LF or `stop` byte in [p, end), or `end`.
inline const char* FindLineEnd(const char* p, const char* end, char stop) {
#if defined(__SSE2__)
  // Sixteen bytes compared at once: a scan that the load and the line stages make whole.
  // A byte at a time, one 50 MB line takes 1.33 times as long, 100 MB of ordinary lines
  // 1.28 times (bench/ablate.py, plain-line-scan, one processor).
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), other = _mm_set1_epi8(stop);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, other));
    if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) return p + std::countr_zero(mask);
  }
#endif
  while (p < end && *p != '\r' && *p != '\n' && *p != stop) ++p;
  return p;
}

// The line rule over bytes that come whole or in pieces: the LF of a CR LF may come in
// the next piece. A `stop` byte (NUL ends a text, byte 26 a file) ends the bytes.
class LineRule {
 public:
  enum Kind { kLineEnd, kStop, kMore };
  /// A line's bytes and how it ends: kLineEnd, kStop (p stays at the stop byte) or kMore
  /// (the bytes ran out: `text` is what there was).
  struct Line {
    std::string_view text;
    Kind end;
  };

  explicit LineRule(char stop) : stop_(stop) {}

  Line NextLine(const char*& p, const char* end) {
    Settle(p, end);
    const char* const e = FindLineEnd(p, end, stop_);
    Line line{std::string_view(p, static_cast<std::size_t>(e - p)), kMore};
    p = e;
    if (e == end) return line;
    if (*e == stop_) {
      line.end = kStop;
      return line;
    }
    line.end = kLineEnd;
    afterCr_ = *e == '\r';
    ++p;
    if (afterCr_ && p != end && *p == '\n') {
      afterCr_ = false;
      ++p;
    }
    return line;
  }
  /// Takes the LF of a CR LF whose CR ended the last piece.
  void Settle(const char*& p, const char* end) {
    if (!afterCr_ || p == end) return;
    afterCr_ = false;
    if (*p == '\n') ++p;
  }

 private:
  char stop_;
  bool afterCr_ = false;
};

}  // namespace ryl
