// Console output: writes to standard output with CR LF line ends, and its text colours.
// (Names quoted for a terminal: TerminalQuote.cpp; the colour tags: ColorTags.cpp.)
#include "ryl/Console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ConsoleDetail.h"
#include "TerminalQuote.h"
#include "platform/Console.h"
#include "platform/System.h"
#include "ryl/Errors.h"
#include "ryl/Strings.h"

namespace ryl {

using console_detail::Append;
using console_detail::RestoreDefaultColors;
using console_detail::SetBackgroundColor;
using console_detail::SetTextColor;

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

}  // namespace

// Buffers the text and its line end together, so a terminal gets them in one write.
void console_detail::Append(std::string_view text, std::string_view lineEnd) {
  OutputState& out = Output();
  if (out.failed) return;
  out.buffer.append(text);
  out.buffer.append(lineEnd);
  if (out.terminal || out.buffer.size() >= kFlushThreshold) ConFlush();
}

namespace {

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
    SetQuotingForTerminal(out.terminal);
    ConInit();
    return;
  }
  out.sink = std::move(sink);
  out.terminal = options.FlushEveryWrite;
  SetQuotingForTerminal(out.terminal);
  InitColors(options.Colors ? TConColorChoice::Console : TConColorChoice::Plain, options.DefaultAttributes, true);
}

void ConFlush() {
  OutputState& out = Output();
  if (out.failed || out.buffer.empty()) {
    out.buffer.clear();
    return;
  }
  // What printf or std::cout left in stdio's buffer was written before this; a failure
  // there is stdio's own, and shows again in the write below.
  if (!out.sink) (void)std::fflush(stdout);
  bool ok = true;
  int error = 0;
  if (out.sink) {
    errno = 0;
    ok = out.sink(out.buffer);
    if (!ok) error = errno;
  } else if (const platform::SysError failed = platform::WriteStdout(out.buffer.data(), out.buffer.size())) {
    ok = false;
    error = failed.Number();
  }
  out.buffer.clear();
  if (!ok) {
    // Report once; from now on output is dropped so that the error path that
    // reports this failure cannot fail again and again.
    out.failed = true;
    throw EInOutError(std::string("Cannot write to standard output: ") +
                      (error != 0 ? platform::ErrorText(error) : std::string("the write failed")));
  }
}

std::string ConShownText(std::string_view text) { return TerminalQuoted(text); }

std::string ConShownFileName(std::string_view name) { return TerminalQuoted(name); }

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

void console_detail::SetTextColor(TConsoleColor color) {
  if (!colors.available) return;
  colors.currentAttributes = static_cast<std::uint16_t>((color & 0x0F) | (colors.currentAttributes & 0xF0));
  ApplyAttributes(Change::Text);
}

void console_detail::SetBackgroundColor(TConsoleColor color) {
  if (!colors.available) return;
  colors.currentAttributes = static_cast<std::uint16_t>(((color & 0x0F) << 4) | (colors.currentAttributes & 0x0F));
  ApplyAttributes(Change::Background);
}

void console_detail::RestoreDefaultColors() {
  if (!colors.available) return;
  colors.currentAttributes = colors.defaultAttributes;
  ApplyAttributes(Change::Default);
}

namespace {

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

}  // namespace ryl
