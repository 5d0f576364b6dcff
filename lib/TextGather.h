// Small writes gathered into blocks, for every writer of text: the pipeline's stages, the
// template's output and the string list's save.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ryl {

/// What a block of text holds, read or written: 128 KiB. With the replace stages in
/// turn, side by side with 901c9c0 on one processor, 100 MB of ordinary lines took 1.10
/// times its time with it, 1.31 with 64 KiB (more reads and writes), 1.01 with 1 MiB,
/// which peaks at 9.2 MB on lines dense with placeholders where 128 KiB takes 2.3 MB
/// (the stages gather a block each).
inline constexpr std::size_t kTextBlock = std::size_t{128} * 1024;

/// Pieces shorter than `Direct` gathered into blocks of kTextBlock; a longer one handed
/// on as it stands, after what was gathered before it.
template <std::size_t Direct>
class TextGather {
 public:
  // Inlined: a stage emits a few pieces for every line, and a call for each costs more
  // than the append.
  template <typename Next>
  [[gnu::always_inline]] void Emit(std::string_view piece, Next&& next) {
    if (piece.size() >= Direct || buffer_.size() + piece.size() > kTextBlock) return Hand(piece, next);
    buffer_.append(piece);
  }
  template <typename Next>
  void Flush(Next&& next) {
    if (buffer_.empty()) return;
    next(std::string_view(buffer_));
    buffer_.clear();
  }
  /// Drops what was gathered.
  void Clear() { buffer_.clear(); }

 private:
  template <typename Next>
  void Hand(std::string_view piece, Next& next) {
    Flush(next);
    if (piece.size() >= Direct)
      next(piece);
    else
      buffer_.append(piece);
  }

  std::string buffer_;
};

/// What a writer of a file gathers: every piece shorter than a block, as a write costs
/// more than a copy.
using WriteGather = TextGather<kTextBlock>;

}  // namespace ryl
