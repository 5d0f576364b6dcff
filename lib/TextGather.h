// Small writes gathered into blocks, for every writer of text: the pipeline's stages, the
// template's output and the string list's save.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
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
  // than the copy.
  template <typename Next>
  [[gnu::always_inline]] void Emit(std::string_view piece, Next&& next) {
    if (piece.size() >= Direct || size_ + piece.size() > kTextBlock) return Hand(piece, next);
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kTextBlock);
    std::memcpy(buffer_.get() + size_, piece.data(), piece.size());
    size_ += piece.size();
  }
  template <typename Next>
  void Flush(Next&& next) {
    if (size_ == 0) return;
    next(std::string_view(buffer_.get(), size_));
    size_ = 0;
  }
  /// Drops what was gathered.
  void Clear() { size_ = 0; }

 private:
  template <typename Next>
  void Hand(std::string_view piece, Next& next) {
    Flush(next);
    if (piece.size() >= Direct)
      next(piece);
    else
      Emit(piece, next);
  }

  std::unique_ptr<char[]> buffer_;  // made at the first piece gathered
  std::size_t size_ = 0;
};

/// What a writer of a file gathers: whole blocks of kTextBlock, written as they fill; a
/// piece that finds no block begun goes out as it stands for as many whole blocks as it
/// holds. (Writes of the 130,4xx bytes that the stages hand on cost 1.27 times the
/// system time of whole blocks.)
class WriteGather {
 public:
  template <typename Write>
  void Emit(std::string_view piece, Write&& write) {
    while (!piece.empty()) {
      if (size_ == 0 && piece.size() >= kTextBlock) {
        const std::size_t whole = piece.size() - piece.size() % kTextBlock;
        write(piece.substr(0, whole));
        piece.remove_prefix(whole);
        continue;
      }
      if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kTextBlock);
      const std::size_t taken = std::min(piece.size(), kTextBlock - size_);
      std::memcpy(buffer_.get() + size_, piece.data(), taken);
      size_ += taken;
      piece.remove_prefix(taken);
      if (size_ == kTextBlock) Flush(write);
    }
  }
  template <typename Write>
  void Flush(Write&& write) {
    if (size_ == 0) return;
    write(std::string_view(buffer_.get(), size_));
    size_ = 0;
  }
  /// Drops what was gathered.
  void Clear() { size_ = 0; }

 private:
  std::unique_ptr<char[]> buffer_;  // made at the first piece gathered
  std::size_t size_ = 0;
};

}  // namespace ryl
