// Console output: buffered writes to standard output with CR LF line ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace ryl {

/// A colour value: a palette index 0-15, or ColorUnchanged.
using TConsoleColor = std::uint8_t;
/// In a colour pair: leave this colour as it is.
constexpr TConsoleColor ColorUnchanged = 200;

/// A text colour and a background colour.
struct TConsoleColors {
  TConsoleColor Fg = ColorUnchanged;
  TConsoleColor Bg = ColorUnchanged;
};

/// The line end of everything written: CR LF on every platform.
inline constexpr std::string_view ConLineEnd = "\r\n";

/// Writes text to standard output. Output is buffered, and flushed at the end of every
/// write when standard output is a terminal. Throws EInOutError when the write fails.
void ConWriteStr(std::string_view text);
/// Writes text and a line end.
void ConWriteStrLn(std::string_view text);
/// Hands everything buffered to the system; throws EInOutError when that fails.
void ConFlush();
/// True once a write to standard output has failed; later writes are dropped.
bool ConOutputFailed();

/// Where written bytes go; returns false when they could not be written.
using TConOutputSink = std::function<bool(std::string_view bytes)>;

/// Sends standard output to `sink` instead (an empty sink restores standard output);
/// `flushEveryWrite` says whether it behaves like a terminal. For tests and embedding.
void ConSetOutputSink(TConOutputSink sink, bool flushEveryWrite);

/// Writes text in a colour pair (ColorUnchanged leaves a colour as it is).
void ConWrite(std::string_view text, TConsoleColor fg, TConsoleColor bg);
/// ConWrite, then a line end.
void ConWriteLn(std::string_view text, TConsoleColor fg, TConsoleColor bg);

}  // namespace ryl
