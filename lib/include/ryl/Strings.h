// String functions of the library: splitting, trimming, removing and replacing in 8-bit text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

/// ryl, the console-application library: an application base class, a command-line
/// parser with its usage text, console output with colours and colour tags, a string
/// list and string functions.
namespace ryl {

/// The line end of everything the library builds and writes: CR LF on every platform.
inline constexpr std::string_view ENDL = "\r\n";

/// A list of strings, as SplitStr fills it.
using TStringArray = std::vector<std::string>;

/// True for the characters that trimming removes: codes 0 to 32.
constexpr bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

/// The text without characters of codes up to 32 at both ends.
std::string Trim(std::string_view text);
/// The text without characters of codes up to 32 at its start.
std::string TrimLeft(std::string_view text);
/// The text without characters of codes up to 32 at its end.
std::string TrimRight(std::string_view text);

/// ASCII letters a to z made upper case; every other byte unchanged.
std::string UpperCaseAscii(std::string_view text);
/// Upper case by the rules of the system's 8-bit code page; same length as the text.
std::string UpperCase8(std::string_view text);
/// Upper-cases bytes in place by the system's 8-bit code page.
void UpperCase8InPlace(char* data, std::size_t size);

/// Fills `parts` with the pieces of `text` between occurrences of `delimiter`;
/// a delimiter at the very end gives no empty last piece.
void SplitStr(std::string_view text, TStringArray& parts, std::string_view delimiter);

/// ASCII upper case, then trimmed at both ends.
std::string TrimUp(std::string_view text);

/// The text without any of the single characters in `chars`.
std::string RemoveChars(std::string_view text, std::string_view chars, bool ignoreCase);

/// The text without any occurrence of `part`.
std::string RemoveAll(std::string_view text, std::string_view part, bool ignoreCase);

/// Every occurrence of `oldPart` replaced by `newPart`, left to right, without overlaps;
/// inserted text is never searched again. An empty `oldPart` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view oldPart, std::string_view newPart, bool ignoreCase);
/// The same, taking the text's storage: it comes back as it was where nothing matches.
std::string ReplaceAll(std::string&& text, std::string_view oldPart, std::string_view newPart, bool ignoreCase);
/// The same for a C string.
inline std::string ReplaceAll(const char* text, std::string_view oldPart, std::string_view newPart, bool ignoreCase) {
  return ReplaceAll(std::string_view(text), oldPart, newPart, ignoreCase);
}

/// One replacement of ReplaceEach: every occurrence of `oldPart` by `newPart`.
struct TReplacement {
  std::string_view oldPart;  ///< what is replaced; empty changes nothing
  std::string_view newPart;  ///< what takes its place
};

/// The text after ReplaceAll of each pair in turn, in the order given: a later pair also
/// finds what an earlier one put in or brought together.
std::string ReplaceEach(std::string&& text, std::span<const TReplacement> pairs, bool ignoreCase);

}  // namespace ryl
