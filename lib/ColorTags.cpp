// The colour tags of text shown on the console: "<color=" names ">" run "</color>",
// each run written in its colours and followed by the default ones.
#include <string>
#include <string_view>

#include "ConsoleDetail.h"
#include "ryl/Console.h"
#include "ryl/Strings.h"

namespace ryl {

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
    console_detail::Append(text, {});
    return;
  }
  std::string_view rest = text;
  for (;;) {
    std::size_t open = rest.find(kOpenMarker);
    if (open == std::string_view::npos) {
      if (!rest.empty()) console_detail::Append(rest, {});
      break;
    }
    if (open > 0) console_detail::Append(rest.substr(0, open), {});
    rest.remove_prefix(open + kOpenMarker.size());

    std::size_t specEnd = rest.find('>');
    if (specEnd == std::string_view::npos) {
      // An opening marker without its ">": the marker goes, the rest is plain text.
      console_detail::Append(rest, {});
      break;
    }
    TConsoleColor fg = ColorUnchanged, bg = ColorUnchanged;
    ConParseColorSpec(rest.substr(0, specEnd), fg, bg);
    rest.remove_prefix(specEnd + 1);

    std::size_t close = rest.find(kCloseMarker);
    // A tag that is never closed is dropped; what follows is ordinary text.
    if (close == std::string_view::npos) continue;
    if (fg != ColorUnchanged) console_detail::SetTextColor(fg);
    if (bg != ColorUnchanged) console_detail::SetBackgroundColor(bg);
    console_detail::Append(rest.substr(0, close), {});
    console_detail::RestoreDefaultColors();
    rest.remove_prefix(close + kCloseMarker.size());
  }
  console_detail::RestoreDefaultColors();
}

}  // namespace

void ConWriteTaggedText(std::string_view text) {
  WriteTagged(text);
  ConFlush();
}

void ConWriteTaggedTextLn(std::string_view text) {
  WriteTagged(text);
  console_detail::Append(ENDL, {});
  ConFlush();
}

}  // namespace ryl
