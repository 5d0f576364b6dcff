// Simple logger: an in-memory store of log entries that the console application owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Strings.h"

namespace ryl {

/// A free tag that a program can attach to an entry.
struct TLogTag {
  std::int32_t IntValue = 0;   ///< free for the program's own use
  std::string StrValue;        ///< free for the program's own use
  double FloatValue = 0;       ///< free for the program's own use
  std::uint8_t ByteValue = 0;  ///< free for the program's own use
};

/// One log entry; a default-made entry is a reset one.
struct TLogItem {
  std::int32_t Id = -1;    ///< the program's number for the entry; -1 for none
  std::uint8_t Level = 0;  ///< how much it matters, by the program's own scale
  std::uint8_t Kind = 0;   ///< what sort of entry it is, by the program's own scale
  double Time = 0;         ///< when it happened, in the program's own unit
  std::string Text;        ///< what happened
  std::string Source;      ///< where it happened
  std::uint8_t Fg = 0;     ///< a text colour to show it in (a palette index)
  std::uint8_t Bg = 0;     ///< a background colour to show it in (a palette index)
  TLogTag Tag;             ///< free values of the program's
};
/// The entries of a logger, oldest first.
using TLogList = std::vector<TLogItem>;

/// Keeps log entries in the order they were added.
class TRySimpleLogger {
 public:
  /// An empty log.
  TRySimpleLogger() = default;
  /// Empties the log.
  ~TRySimpleLogger() { Clear(); }
  TRySimpleLogger(const TRySimpleLogger&) = delete;             ///< not copyable
  TRySimpleLogger& operator=(const TRySimpleLogger&) = delete;  ///< not copyable

  /// Appends an entry.
  void Add(TLogItem item) { Items.push_back(std::move(item)); }
  /// Empties the list.
  void Clear() { Items.clear(); }

  TLogList Items;               ///< the entries, oldest first
  std::string LineBreak{ENDL};  ///< what the program puts between entries it writes out
};

}  // namespace ryl
