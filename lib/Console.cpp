// Console output: writes to standard output with CR LF line ends, text colours,
// and the writer of inline colour tags.
#include "ryl/Console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Utf8.h"
#include "platform/Console.h"
#include "platform/System.h"
#include "ryl/Errors.h"
#include "ryl/Strings.h"

namespace ryl {

namespace {

constexpr std::size_t kFlushThreshold = std::size_t{64} * 1024;
// What a terminal without a console API starts with: gray on black.
constexpr std::uint16_t kAnsiDefaultAttributes = 0x07;

struct OutputState {
  std::string buffer;
  bool failed = false;
  bool terminal = platform::StdoutIsTerminal();
  TConOutputSink sink;
};

OutputState& Output() {
  static OutputState state;
  return state;
}

struct ColorState {
  bool available = false;
  // Colours travel in the output stream as escape sequences, rather than being
  // set on the console beside it.
  bool inBand = false;
  std::uint16_t defaultAttributes = 0;
  std::uint16_t currentAttributes = 0;
  std::uint32_t savedOutputCodePage = 0;
};

ColorState colors;

// Buffers the text and its line end together, so a terminal gets them in one write.
void Append(std::string_view text, std::string_view lineEnd) {
  OutputState& out = Output();
  if (out.failed) return;
  out.buffer.append(text);
  out.buffer.append(lineEnd);
  if (out.terminal || out.buffer.size() >= kFlushThreshold) ConFlush();
}

enum class Change { Text, Background, Default };

// ANSI orders its eight colours red, green, blue from bit 0; the palette has blue at
// bit 0 and red at bit 2. Its intensity bit picks the bright range.
int AnsiColorCode(unsigned paletteIndex, int normalBase, int brightBase) {
  unsigned rgb = ((paletteIndex & 4) >> 2) | (paletteIndex & 2) | ((paletteIndex & 1) << 2);
  return static_cast<int>(rgb) + ((paletteIndex & 8) ? brightBase : normalBase);
}

// Each change sets only what it changes; returning to the default is a reset.
std::string AnsiSequence(Change change, std::uint16_t attributes) {
  switch (change) {
    case Change::Text:
      return "\x1b[" + std::to_string(AnsiColorCode(attributes & 0x0F, 30, 90)) + "m";
    case Change::Background:
      return "\x1b[" + std::to_string(AnsiColorCode((attributes >> 4) & 0x0F, 40, 100)) + "m";
    case Change::Default:
      break;
  }
  return "\x1b[0m";
}

void ApplyAttributes(Change change) {
  if (colors.inBand) {
    Append(AnsiSequence(change, colors.currentAttributes), {});
    return;
  }
  // The console colours what it receives from now on, so everything written
  // before the change must have reached it.
  ConFlush();
  platform::SetConsoleTextAttributes(colors.currentAttributes);
}

void InitColors(TConColorChoice choice, std::uint16_t consoleAttributes, bool consoleInBand) {
  colors = ColorState{};
  if (choice == TConColorChoice::Console) {
    colors.available = true;
    colors.inBand = consoleInBand;
    colors.defaultAttributes = consoleAttributes;
  } else if (choice == TConColorChoice::Forced) {
    colors.available = true;
    colors.inBand = true;
    colors.defaultAttributes = kAnsiDefaultAttributes;
  }
  colors.currentAttributes = colors.defaultAttributes;
  colors.savedOutputCodePage = platform::ConsoleOutputCodePage();
}

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

// --- Writing -------------------------------------------------------------------------

bool ConOutputFailed() { return Output().failed; }

void ConSetOutputSink(TConOutputSink sink, TConSinkOptions options) {
  OutputState& out = Output();
  out.buffer.clear();
  out.failed = false;
  if (!sink) {
    out.sink = nullptr;
    out.terminal = platform::StdoutIsTerminal();
    ConInit();
    return;
  }
  out.sink = std::move(sink);
  out.terminal = options.FlushEveryWrite;
  InitColors(options.Colors ? TConColorChoice::Console : TConColorChoice::Plain, options.DefaultAttributes, true);
}

void ConFlush() {
  OutputState& out = Output();
  if (out.failed || out.buffer.empty()) {
    out.buffer.clear();
    return;
  }
  errno = 0;
  // What printf or std::cout left in stdio's buffer was written before this; a failure
  // there is stdio's own, and shows again in the write below.
  if (!out.sink) (void)std::fflush(stdout);
  bool ok = out.sink ? out.sink(out.buffer) : platform::WriteStdout(out.buffer.data(), out.buffer.size());
  int error = errno;
  out.buffer.clear();
  if (!ok) {
    // Report once; from now on output is dropped so that the error path that
    // reports this failure cannot fail again and again.
    out.failed = true;
    throw EInOutError(std::string("Cannot write to standard output: ") +
                      (error != 0 ? platform::ErrorText(error) : std::string("the write failed")));
  }
}

namespace {

// The length of the UTF-8 character at the start of `text`, or 0 where none starts
// there (a half of a surrogate pair is none).
std::size_t Utf8CharLength(std::string_view text) {
  const Utf8Char c = DecodeUtf8(text);
  return IsSurrogate(c.code) ? 0 : c.length;
}

// The marks that reorder text around them on a terminal that does bidirectional text,
// so that a name shows other than it is (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), and the separators that break a line where none shows (U+2028,
// U+2029).
bool IsLayoutMark(std::string_view character) {
  if (character == "\xD8\x9C") return true;  // U+061C, the Arabic letter mark
  if (character.size() != 3 || character[0] != '\xE2') return false;
  const auto second = static_cast<unsigned char>(character[1]), third = static_cast<unsigned char>(character[2]);
  return (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE))) ||
         (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

// The controls in `text`: each is a run of bytes that a terminal may take as a command
// or show as other than it is. C0 and DEL; C1 as a UTF-8 character (U+0080-U+009F);
// every byte that is no part of a UTF-8 character (0x9B is an 8-bit terminal's CSI; the
// others show as whatever the terminal makes of them), as ls quotes them; the layout marks.
template <typename Visit>
void ForEachPiece(std::string_view text, Visit&& visit) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    bool control = c < 0x20 || c == 0x7F;
    if (c >= 0x80) {
      length = Utf8CharLength(text.substr(at));
      if (length == 0) {
        length = 1;
        control = true;
      } else {
        control =
            (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) || IsLayoutMark(text.substr(at, length));
      }
    }
    visit(text.substr(at, length), control);
    at += length;
  }
}

}  // namespace

std::string ConShownText(std::string_view text) {
  bool controls = text.substr(0, 2) == "$'";
  if (Output().terminal && !controls) ForEachPiece(text, [&](std::string_view, bool control) { controls |= control; });
  if (!Output().terminal || !controls) return std::string(text);
  std::string shown = "$'";
  ForEachPiece(text, [&](std::string_view piece, bool control) {
    const char c = piece.front();
    if (!control) {
      if (c == '\\' || c == '\'') shown += '\\';
      shown += piece;
      return;
    }
    switch (c) {
      case '\a':
        shown += "\\a";
        return;
      case '\b':
        shown += "\\b";
        return;
      case '\t':
        shown += "\\t";
        return;
      case '\n':
        shown += "\\n";
        return;
      case '\v':
        shown += "\\v";
        return;
      case '\f':
        shown += "\\f";
        return;
      case '\r':
        shown += "\\r";
        return;
      default:
        for (const char b : piece) {
          const auto byte = static_cast<unsigned char>(b);
          const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                                static_cast<char>('0' + (byte & 7))};
          shown.append(octal, sizeof octal);
        }
    }
  });
  return shown + "'";
}

std::string ConShownFileName(std::string_view name) { return ConShownText(name); }

void ConWriteStr(std::string_view text) {
  Append(text, {});
  ConFlush();
}

void ConWriteStrLn(std::string_view text) {
  Append(text, ENDL);
  ConFlush();
}

// --- Colours -------------------------------------------------------------------------

TConColorChoice ConChooseColors(const char* noColor, const char* cliColorForce, const char* term, bool isConsole) {
  if (IsSet(noColor)) return TConColorChoice::Plain;
  if (IsSet(cliColorForce) && std::strcmp(cliColorForce, "0") != 0)
    return isConsole ? TConColorChoice::Console : TConColorChoice::Forced;
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return TConColorChoice::Plain;
  return isConsole ? TConColorChoice::Console : TConColorChoice::Plain;
}

void ConInit() {
  std::optional<std::uint16_t> console = platform::ConsoleTextAttributes();
  // Read once as the program starts, before it can start a thread that changes them.
  TConColorChoice choice = ConChooseColors(std::getenv("NO_COLOR"),                    // NOLINT(concurrency-mt-unsafe)
                                           std::getenv("CLICOLOR_FORCE"),              // NOLINT(concurrency-mt-unsafe)
                                           std::getenv("TERM"), console.has_value());  // NOLINT(concurrency-mt-unsafe)
  InitColors(choice, console.value_or(kAnsiDefaultAttributes), platform::ConsoleColorsInBand());
}

bool ConAvailable() { return colors.available; }
std::uint16_t ConDefaultAttributes() { return colors.defaultAttributes; }
std::uint16_t ConCurrentAttributes() { return colors.currentAttributes; }
std::uint32_t ConSavedOutputCodePage() { return colors.savedOutputCodePage; }

namespace {

void SetTextColor(TConsoleColor color) {
  if (!colors.available) return;
  colors.currentAttributes = static_cast<std::uint16_t>((color & 0x0F) | (colors.currentAttributes & 0xF0));
  ApplyAttributes(Change::Text);
}

void SetBackgroundColor(TConsoleColor color) {
  if (!colors.available) return;
  colors.currentAttributes = static_cast<std::uint16_t>(((color & 0x0F) << 4) | (colors.currentAttributes & 0x0F));
  ApplyAttributes(Change::Background);
}

void RestoreDefaultColors() {
  if (!colors.available) return;
  colors.currentAttributes = colors.defaultAttributes;
  ApplyAttributes(Change::Default);
}

void WriteColored(std::string_view text, TConsoleColor fg, TConsoleColor bg) {
  if (fg != ColorUnchanged) SetTextColor(fg);
  if (bg != ColorUnchanged) SetBackgroundColor(bg);
  Append(text, {});
  RestoreDefaultColors();
}

}  // namespace

void ConSetTextColor(TConsoleColor color) {
  SetTextColor(color);
  ConFlush();
}

void ConSetBackgroundColor(TConsoleColor color) {
  SetBackgroundColor(color);
  ConFlush();
}

void ConRestoreDefaultColors() {
  RestoreDefaultColors();
  ConFlush();
}

void ConWrite(std::string_view text, TConsoleColor fg, TConsoleColor bg) {
  WriteColored(text, fg, bg);
  ConFlush();
}

void ConWriteLn(std::string_view text, TConsoleColor fg, TConsoleColor bg) {
  WriteColored(text, fg, bg);
  Append(ENDL, {});
  ConFlush();
}

bool ConRestoreOutputCodePage() {
  if (platform::ConsoleOutputCodePage() == colors.savedOutputCodePage) return true;
  if (!platform::SetConsoleOutputCodePage(colors.savedOutputCodePage)) return false;
  return platform::ConsoleOutputCodePage() == colors.savedOutputCodePage;
}

// --- Colour tags ---------------------------------------------------------------------

namespace {

constexpr std::string_view kOpenMarker = "<color=";
constexpr std::string_view kCloseMarker = "</color>";

struct ColorName {
  std::string_view name;
  TConsoleColor value;
};

// Plain names give the bright form, except black and gray.
constexpr ColorName kColorNames[] = {
    {"RED", ColorRed},
    {"LIGHTRED", ColorRed},
    {"DARKRED", ColorDarkRed},
    {"GREEN", ColorGreen},
    {"LIGHTGREEN", ColorGreen},
    {"DARKGREEN", ColorDarkGreen},
    {"BLUE", ColorBlue},
    {"LIGHTBLUE", ColorBlue},
    {"DARKBLUE", ColorDarkBlue},
    {"BLACK", ColorBlack},
    {"DARKBLACK", ColorBlack},
    {"WHITE", ColorWhite},
    {"LIGHTWHITE", ColorWhite},
    {"GRAY", ColorGray},
    {"LIGHTGRAY", ColorGray},
    {"DARKWHITE", ColorGray},
    {"DARKGRAY", ColorDarkGray},
    {"LIGHTBLACK", ColorDarkGray},
    {"CYAN", ColorCyan},
    {"LIGHTCYAN", ColorCyan},
    {"DARKCYAN", ColorDarkCyan},
    {"MAGENTA", ColorMagenta},
    {"LIGHTMAGENTA", ColorMagenta},
    {"DARKMAGENTA", ColorDarkMagenta},
    {"YELLOW", ColorYellow},
    {"LIGHTYELLOW", ColorYellow},
    {"DARKYELLOW", ColorDarkYellow},
};

TConsoleColor LookUpColor(std::string_view part) {
  std::string name = RemoveAll(part, " BG", false);
  name = RemoveAll(name, " FG", false);
  name = TrimUp(RemoveChars(name, "_ -", false));
  if (name.empty()) return ColorUnchanged;
  for (const ColorName& entry : kColorNames)
    if (entry.name == name) return entry.value;
  return ColorUnchanged;
}

}  // namespace

void ConParseColorSpec(std::string_view names, TConsoleColor& foreground, TConsoleColor& background) {
  std::size_t comma = names.find(',');
  std::string_view fgPart = names.substr(0, comma);
  std::string_view bgPart = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  foreground = LookUpColor(fgPart);
  background = LookUpColor(bgPart);
}

namespace {

void WriteTagged(std::string_view text) {
  if (text.find(kOpenMarker) == std::string_view::npos) {
    Append(text, {});
    return;
  }
  std::string_view rest = text;
  for (;;) {
    std::size_t open = rest.find(kOpenMarker);
    if (open == std::string_view::npos) {
      if (!rest.empty()) Append(rest, {});
      break;
    }
    if (open > 0) Append(rest.substr(0, open), {});
    rest.remove_prefix(open + kOpenMarker.size());

    std::size_t specEnd = rest.find('>');
    if (specEnd == std::string_view::npos) {
      // An opening marker without its ">": the marker goes, the rest is plain text.
      Append(rest, {});
      break;
    }
    TConsoleColor fg = ColorUnchanged, bg = ColorUnchanged;
    ConParseColorSpec(rest.substr(0, specEnd), fg, bg);
    rest.remove_prefix(specEnd + 1);

    std::size_t close = rest.find(kCloseMarker);
    // A tag that is never closed is dropped; what follows is ordinary text.
    if (close == std::string_view::npos) continue;
    if (fg != ColorUnchanged) SetTextColor(fg);
    if (bg != ColorUnchanged) SetBackgroundColor(bg);
    Append(rest.substr(0, close), {});
    RestoreDefaultColors();
    rest.remove_prefix(close + kCloseMarker.size());
  }
  RestoreDefaultColors();
}

}  // namespace

void ConWriteTaggedText(std::string_view text) {
  WriteTagged(text);
  ConFlush();
}

void ConWriteTaggedTextLn(std::string_view text) {
  WriteTagged(text);
  Append(ENDL, {});
  ConFlush();
}

}  // namespace ryl
