// Text from outside shown on a terminal: as it is, or in the shell's $'...' form where a
// terminal would take a byte of it as a command or show it as other than it is, as ls
// quotes names.
#include "TerminalQuote.h"

#include <cstddef>
#include <string>

#include "Utf8.h"
#include "platform/Console.h"

namespace ryl {

namespace {

bool& Quoting() {
  static bool quoting = platform::StdoutIsTerminal();
  return quoting;
}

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

bool QuotingForTerminal() { return Quoting(); }

void SetQuotingForTerminal(bool quoting) { Quoting() = quoting; }

std::string TerminalQuoted(std::string_view text) {
  bool controls = text.substr(0, 2) == "$'";
  if (QuotingForTerminal() && !controls)
    ForEachPiece(text, [&](std::string_view, bool control) { controls |= control; });
  if (!QuotingForTerminal() || !controls) return std::string(text);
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

}  // namespace ryl
