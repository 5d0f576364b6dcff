// Text encodings: what a file's first bytes announce, code pages, and text made fit for one.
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

/// The encoding that a byte order mark at the start announces; teAnsi for none.
TTextEncoding TextEncodingOf(std::string_view firstBytes);

/// The code page that Delphi's compiler reads a text file without a byte order mark in:
/// the system's ANSI code page on Windows (not a program's own UTF-8); 0 where text is
/// bytes as they are.
std::uint32_t FileCodePage();

/// The code page number of UTF-8, as Windows names it.
inline constexpr std::uint32_t kCodePageUtf8 = 65001;
/// The code page number of US-ASCII: what a file in an encoding not known here surely takes.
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

/// The program's text as a file in `codePage` holds it, into `out`: the bytes as they are
/// for 0; on Windows the same characters (a letter and a combining mark where the code
/// page holds only that form, as 1258 does). The first character it cannot hold, and a
/// half of a surrogate pair but for 0, is refused: no look-alike nor '?' stands in.
std::optional<TTextRefusal> TextInCodePage(std::string_view text, std::uint32_t codePage, std::string& out);

/// The first half of a surrogate pair in the program's text, which a Windows command line
/// may hold and no name nor value can carry; none where text is bytes (FileCodePage 0).
std::optional<TTextRefusal> HalfSurrogateIn(std::string_view text);

/// Whether a text is XML, and the encoding that its declaration names.
struct XmlStart {
  bool isXml = false;            ///< after a byte order mark, white space and comments, "<?xml" or "<Project"
  std::string declaredEncoding;  ///< the declaration's encoding="..." as it stands; empty where none
};

/// What the first bytes of a file tell of it as XML.
XmlStart XmlStartOf(std::string_view firstBytes);

/// The code page for an encoding's name in an XML declaration, in any letter case, with
/// the aliases of Windows' own table ("latin1", "iso_8859-2", "cp1252"); 0 for none known.
std::uint32_t CodePageNamed(std::string_view name);

/// The first character of a value that would change the XML it goes into: a '<', or an
/// '&' that begins no reference ("&amp;", "&#38;", "&#x26;").
std::optional<TTextRefusal> XmlMarkupIn(std::string_view value);

/// True when `text` is UTF-8 with a character outside ASCII; where `cutShort` says the
/// text goes on, a character cut short at its end counts.
bool IsUtf8OutsideAscii(std::string_view text, bool cutShort);

}  // namespace ryl
