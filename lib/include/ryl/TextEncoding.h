// Text encodings: what a file's first bytes announce (a byte order mark, an XML
// declaration), the code pages named, and text made fit for a code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ryl/Strings.h"

namespace ryl {

/// How a text file's characters are written, as its first bytes tell.
enum TTextEncoding {
  teAnsi,     ///< no byte order mark: the system's 8-bit code page (FileCodePage)
  teUtf8,     ///< begins with the UTF-8 byte order mark EF BB BF
  teUtf16LE,  ///< begins with FF FE: UTF-16, little end first
  teUtf16BE,  ///< begins with FE FF: UTF-16, big end first
};

/// The encoding that a file beginning with these bytes announces: teAnsi unless they
/// begin with a byte order mark.
TTextEncoding TextEncodingOf(std::string_view firstBytes);

/// The code page in which a text file without a byte order mark is read here, as
/// Delphi's compiler reads it: the system's ANSI code page on Windows (the system's, not
/// a program's own UTF-8 code page); 0 where text is bytes as they are.
std::uint32_t FileCodePage();

/// The code page number of UTF-8, as Windows names it.
inline constexpr std::uint32_t kCodePageUtf8 = 65001;
/// The code page number of US-ASCII: what a file whose encoding is not known here can
/// surely take.
inline constexpr std::uint32_t kCodePageAscii = 20127;

/// The first character of a text that cannot be written where it was to go.
struct TTextRefusal {
  char32_t character = 0;    ///< its number; U+D800 to U+DFFF for a half of a surrogate pair
  std::size_t position = 0;  ///< where it stands in the text, in characters from 1
  std::string bytes;         ///< its bytes as the text holds them
  /// True for a half of a surrogate pair, which is no character and goes nowhere.
  bool IsHalfSurrogate() const { return character >= 0xD800 && character <= 0xDFFF; }
  bool operator==(const TTextRefusal&) const = default;  ///< the same character at the same place
};

/// The program's text (a value as the command line gave it) as a file in `codePage`
/// holds it, into `out`: the bytes as they are for 0; on Windows the same characters in
/// that code page (kCodePageUtf8 included), a character that it holds only as a letter
/// and a combining mark in that form (Vietnamese in 1258). A character that it cannot
/// hold is refused, the first one named, and no look-alike nor '?' is put in its place;
/// a half of a surrogate pair is refused for every code page but 0.
std::optional<TTextRefusal> TextInCodePage(std::string_view text, std::uint32_t codePage, std::string& out);

/// The first half of a surrogate pair in the program's text, which a Windows command
/// line may hold (from a program that starts this one with any UTF-16 it likes); no
/// name nor value can carry it. Nothing where text is bytes as they are (FileCodePage 0),
/// which a name may hold whatever they are.
std::optional<TTextRefusal> HalfSurrogateIn(std::string_view text);

/// Whether a text is XML, and the encoding that its declaration names.
struct XmlStart {
  bool isXml = false;            ///< after a byte order mark, white space and comments, "<?xml" or "<Project"
  std::string declaredEncoding;  ///< the declaration's encoding="..." as it stands; empty where none
};

/// What the first bytes of a file tell of it as XML.
XmlStart XmlStartOf(std::string_view firstBytes);

/// The code page for an encoding's name as an XML declaration gives it ("UTF-8",
/// "windows-1250", "ISO-8859-2"; letter case aside), aliases that Windows' own table
/// knows ("latin1", "iso_8859-2", "cp1252") included; 0 for a name not known here.
std::uint32_t CodePageNamed(std::string_view name);

/// The first character of a value that would change the markup of the XML it goes into:
/// a '<', or an '&' that begins no character or entity reference ("&amp;", "&#38;",
/// "&#x26;"); its position counted in characters as TextInCodePage counts them.
std::optional<TTextRefusal> XmlMarkupIn(std::string_view value);

/// True when `text` is UTF-8 and holds a character outside ASCII; a character that
/// `text` cuts short at its end counts as one, where `cutShort` says the text goes on.
bool IsUtf8OutsideAscii(std::string_view text, bool cutShort);

}  // namespace ryl
