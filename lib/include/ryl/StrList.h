// String list: a doubly linked list of lines with per-item hashes, a position index and text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ryl/Strings.h"
#include "ryl/TextTemplate.h"  // ReplaceInTextFile: a load, ReplaceEach and save without the list

/// Marks an operation that gives a list moved from (std::move(list).GetText()) its items
/// anew, so that checkers of use after a move know it may be called then.
#if defined(__clang__)
#define RYL_REINITIALIZES [[clang::reinitializes]]
#else
#define RYL_REINITIALIZES
#endif

namespace ryl {

/// value := (value * 31) xor byte over all bytes, modulo 2^32; 0 for no bytes.
std::uint32_t Hash31(const void* data, std::size_t size);

/// The published xxHash32 (XXH32) of the bytes with the given seed.
std::uint32_t XxHash32(const void* data, std::size_t size, std::uint32_t seed);

/// The four hashes every item carries: of its text and of its upper-cased text.
struct TSLHashes {
  std::uint32_t SimpleHash = 0;    ///< Hash31 of the text
  std::uint32_t SimpleHashCI = 0;  ///< Hash31 of the text upper-cased (UpperCase8)
  std::uint32_t XxHash = 0;        ///< XxHash32 of the text, seed 0
  std::uint32_t XxHashCI = 0;      ///< XxHash32 of the text upper-cased, seed 0
};

/// One node of the list; a default-made node is a reset one. The text lives in storage
/// that the list owns, as long as the node is in the list.
struct TSLItem {
  TSLHashes Hashes;             ///< the hashes of Str, made with the node
  std::string_view Str;         ///< the item's text, without a line end
  std::int32_t ItemIndex = -1;  ///< its 0-based place in the list; -1 out of a list
  TSLItem* Next = nullptr;      ///< the next node; null for the last
  TSLItem* Prev = nullptr;      ///< the previous node; null for the first
};
/// A node of a TRyStrList, owned by the list.
using PSLItem = TSLItem*;

/// A list of 8-bit strings that owns its nodes; texts are bytes, never converted.
class TRyStrList {
 public:
  /// An empty list (Init).
  TRyStrList();
  /// Frees the nodes and the storage.
  ~TRyStrList();
  TRyStrList(const TRyStrList&) = delete;             ///< not copyable: it owns its nodes
  TRyStrList& operator=(const TRyStrList&) = delete;  ///< not copyable: it owns its nodes

  /// Empties the list and gives `IndexStep` and `LineBreak` their initial values.
  RYL_REINITIALIZES void Init();
  /// Frees all nodes.
  RYL_REINITIALIZES void Clear();
  /// Appends the text as the new last item and returns its node; std::length_error when
  /// the list already holds as many items as a 32-bit position can number (so do the
  /// load and SetText, which keep the items made until then).
  PSLItem Add(std::string_view text);

  /// Replaces the items by the lines of the file (CR LF, LF or CR end a line; byte 26 ends
  /// the file). Throws EInOutError ("Cannot open file ...", "Cannot read file ...", with
  /// the system's reason) when the file cannot be opened or read, is a device, or keeps
  /// changing while it is read; the list is then empty, or holds what was read before
  /// a read failed.
  RYL_REINITIALIZES void LoadFromFile(const std::string& fileName);
  /// Writes every item followed by CR LF into a new file that replaces `fileName` whole
  /// when it is complete (a device or a pipe is written into). Throws EInOutError with
  /// the system's reason when the file cannot be made, written or put in place; the old
  /// file is then as it was and nothing is left beside it.
  void SaveToFile(const std::string& fileName) const;

  /// The items joined with `LineBreak`.
  std::string GetText() const&;
  /// The same for a list about to be dropped or filled anew, which is left empty.
  std::string GetText() &&;
  /// Replaces the items by the lines of the text (CR LF, LF or CR end a line; NUL ends the text).
  RYL_REINITIALIZES void SetText(std::string_view text);
  /// The same, keeping the text itself as the items' storage instead of a copy.
  RYL_REINITIALIZES void SetText(std::string&& text);
  /// The same for a C string.
  RYL_REINITIALIZES void SetText(const char* text) { SetText(std::string_view(text)); }

  /// The first node; null for an empty list.
  PSLItem First() const { return first_; }
  /// The last node; null for an empty list.
  PSLItem Last() const { return last_; }
  /// The number of items.
  std::int32_t Count() const { return count_; }
  /// Every IndexStep-th node (the items at 0-based places IndexStep, 2 * IndexStep, ...;
  /// the first item is First), for finding an item by its place without walking the
  /// whole list.
  const std::vector<PSLItem>& PosIndex() const { return posIndex_; }
  /// The distance between two nodes of PosIndex: 250.
  std::int32_t IndexStep() const { return indexStep_; }
  /// What GetText puts between two items: ENDL unless set.
  const std::string& LineBreak() const { return lineBreak_; }
  /// Sets what GetText puts between two items; SaveToFile always writes CR LF.
  void SetLineBreak(std::string lineBreak) { lineBreak_ = std::move(lineBreak); }

 private:
  PSLItem NewNode();
  void Link(PSLItem node, std::string_view stored);
  std::string_view Store(std::string_view text);
  void AddLines(std::string_view bytes, char stop);

  std::string lineBreak_;
  PSLItem first_ = nullptr;
  PSLItem last_ = nullptr;
  std::int32_t count_ = 0;
  std::vector<PSLItem> posIndex_;
  std::int32_t indexStep_ = 250;

  // Nodes come from blocks that double in size, so a small list stays small and a
  // large one costs few allocations; a node never moves.
  std::vector<std::unique_ptr<TSLItem[]>> nodeBlocks_;
  std::size_t blockCapacity_ = 0;
  std::size_t blockUsed_ = 0;

  // The bytes the items' texts point into: a file read whole or a text handed over, and
  // chunks of added texts, of which the last one may still have room.
  std::string text_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* chunkAt_ = nullptr;
  std::size_t chunkFree_ = 0;
};

}  // namespace ryl
