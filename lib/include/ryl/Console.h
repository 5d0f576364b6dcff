// Console output: writes to standard output with CR LF line ends, text colours,
// and the writer of inline colour tags.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Strings.h"

namespace ryl {

/// A colour value: a palette index 0-15 (bit 0 blue, bit 1 green, bit 2 red, bit 3
/// intensity), or ColorUnchanged.
using TConsoleColor = std::uint8_t;
/// In a colour pair: leave this colour as it is.
constexpr TConsoleColor ColorUnchanged = 200;

// The sixteen palette colours, by the numbers that the colour functions take.
inline constexpr TConsoleColor ColorBlack = 0;        ///< black
inline constexpr TConsoleColor ColorDarkBlue = 1;     ///< dark blue
inline constexpr TConsoleColor ColorDarkGreen = 2;    ///< dark green
inline constexpr TConsoleColor ColorDarkCyan = 3;     ///< dark cyan
inline constexpr TConsoleColor ColorDarkRed = 4;      ///< dark red
inline constexpr TConsoleColor ColorDarkMagenta = 5;  ///< dark magenta
inline constexpr TConsoleColor ColorDarkYellow = 6;   ///< dark yellow
inline constexpr TConsoleColor ColorGray = 7;         ///< gray, the console's usual text colour
inline constexpr TConsoleColor ColorDarkGray = 8;     ///< dark gray
inline constexpr TConsoleColor ColorBlue = 9;         ///< blue (light blue)
inline constexpr TConsoleColor ColorGreen = 10;       ///< green (light green)
inline constexpr TConsoleColor ColorCyan = 11;        ///< cyan (light cyan)
inline constexpr TConsoleColor ColorRed = 12;         ///< red (light red)
inline constexpr TConsoleColor ColorMagenta = 13;     ///< magenta (light magenta)
inline constexpr TConsoleColor ColorYellow = 14;      ///< yellow (light yellow)
inline constexpr TConsoleColor ColorWhite = 15;       ///< white

/// A text colour and a background colour.
struct TConsoleColors {
  TConsoleColor Fg = ColorUnchanged;  ///< the text colour
  TConsoleColor Bg = ColorUnchanged;  ///< the background colour
};

// --- Writing -------------------------------------------------------------------------

// Every function that writes hands its output to the system before it returns (a
// terminal gets each piece at once), after flushing what stdio holds: so Con* output,
// printf and std::cout (synced with stdio, as it is by default) come out in the order
// they were written, and nothing is left in a buffer when the program returns from
// main or calls exit. A write that fails throws EInOutError (see ConOutputFailed).

/// Writes text to standard output. Throws EInOutError when the write fails.
void ConWriteStr(std::string_view text);
/// Writes text and a line end.
void ConWriteStrLn(std::string_view text);
/// Hands whatever is still buffered to the system; throws EInOutError when that fails.
/// The writing functions call it themselves; a program need not.
void ConFlush();
/// True once a write to standard output has failed; later writes are dropped.
bool ConOutputFailed();

/// Text from outside (an argument, a path, a value) as messages show it. On a terminal,
/// text that holds a control (C0 0x00-0x1F, DEL, C1 as U+0080-U+009F or as a raw byte
/// 0x80-0x9F that is no part of a UTF-8 character, or a mark of text direction: U+200E,
/// U+200F, U+202A-U+202E, U+2066-U+2069), or that begins with "$'", is shown in the
/// shell's $'...' form, so that no escape sequence in it reaches the terminal and no CR
/// or reordering hides what it says; redirected output gets the text byte for byte.
std::string ConShownText(std::string_view text);
/// A file name as messages show it: as ConShownText shows any text from outside.
std::string ConShownFileName(std::string_view name);

/// Where written bytes go; returns false when they could not be written.
using TConOutputSink = std::function<bool(std::string_view bytes)>;

/// How a sink that replaces standard output behaves.
struct TConSinkOptions {
  /// Flush at the end of every write, as on a terminal.
  bool FlushEveryWrite = false;
  /// Count as a console: colours reach the sink as ANSI escape sequences.
  bool Colors = false;
  /// The attribute word the sink's console starts with.
  std::uint16_t DefaultAttributes = 0x07;
};

/// Sends standard output to `sink` instead; an empty sink brings back standard output
/// and the colour state that ConInit finds for it. For tests and embedding.
void ConSetOutputSink(TConOutputSink sink, TConSinkOptions options = {});

// --- Colours -------------------------------------------------------------------------

/// Whether and how the output gets colours.
enum class TConColorChoice {
  Plain,    ///< no colours: nothing but the text is written
  Console,  ///< standard output is a console, coloured the platform's way
  Forced,   ///< colours forced onto redirected output, as ANSI escape sequences
};

/// The one place where the colour decision is made: NO_COLOR (non-empty) turns colours
/// off, then CLICOLOR_FORCE (non-empty, not "0") turns them on, then TERM=dumb turns
/// them off, and otherwise a console gets them. Null stands for an unset variable.
TConColorChoice ConChooseColors(const char* noColor, const char* cliColorForce, const char* term, bool isConsole);

/// Finds out whether standard output is a console and remembers its attributes as the
/// default and its output code page. The program calls it once, before any output.
void ConInit();

/// True when colour operations take effect.
bool ConAvailable();
/// The attribute word found at start (bits 0-3 text, 4-7 background, 8-15 flags).
std::uint16_t ConDefaultAttributes();
/// The attribute word last set.
std::uint16_t ConCurrentAttributes();
/// The console output code page found at start; 0 where the platform has none.
std::uint32_t ConSavedOutputCodePage();

/// Sets the text colour of what is written next (low four bits of `color`).
void ConSetTextColor(TConsoleColor color);
/// Sets the background colour of what is written next (low four bits of `color`).
void ConSetBackgroundColor(TConsoleColor color);
/// Returns to the attributes found at start.
void ConRestoreDefaultColors();

/// Writes text in a colour pair (ColorUnchanged leaves a colour as it is), then
/// restores the default colours.
void ConWrite(std::string_view text, TConsoleColor fg, TConsoleColor bg);
/// ConWrite, then a line end in the default colours.
void ConWriteLn(std::string_view text, TConsoleColor fg, TConsoleColor bg);

/// Sets the console output code page back to the one found at start; true when it is
/// that one afterwards.
bool ConRestoreOutputCodePage();

// --- Colour tags ---------------------------------------------------------------------

/// Turns "fg" or "fg,bg" colour names into palette values (the first comma separates);
/// ColorUnchanged where a part is empty or names no colour. Names are matched without
/// regard to letter case, spaces, underscores and hyphens, and an upper-case " FG" or
/// " BG" after a name is dropped ("light red", "Light_Red", "LIGHT-RED", "red BG" all
/// name ColorRed). The names: black, white, gray, and red, green, blue, cyan, magenta,
/// yellow, each also as "light ..." (the same, bright colour) and "dark ..."; "dark
/// gray" and "light black" are ColorDarkGray, "light gray" and "dark white" ColorGray,
/// "dark black" ColorBlack, "light white" ColorWhite.
void ConParseColorSpec(std::string_view names, TConsoleColor& foreground, TConsoleColor& background);

/// Writes text with its `<color=FG,BG>run</color>` tags interpreted; no line end. The
/// names are ConParseColorSpec's; a name that names no colour leaves that colour as it
/// is for the run. Tags do not nest. A tag without its `</color>` is dropped and the
/// rest is ordinary text; a `<color=` without its `>` is dropped and the rest written.
void ConWriteTaggedText(std::string_view text);
/// ConWriteTaggedText, then a line end.
void ConWriteTaggedTextLn(std::string_view text);

}  // namespace ryl
