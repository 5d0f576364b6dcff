// Text files as a whole: the encoding that a file's first bytes announce, and text made
// fit for a code page. (A template replaced into its output: TextTemplate.cpp.)
#include "ryl/TextFile.h"

#include <algorithm>
#include <charconv>

#include "TextFileParts.h"
#include "Utf8.h"
#include "platform/System.h"
#include "ryl/Strings.h"

namespace ryl {

TTextEncoding TextEncodingOf(std::string_view firstBytes) {
  if (firstBytes.starts_with("\xEF\xBB\xBF")) return teUtf8;
  if (firstBytes.starts_with("\xFF\xFE")) return teUtf16LE;
  if (firstBytes.starts_with("\xFE\xFF")) return teUtf16BE;
  return teAnsi;
}

std::uint32_t FileCodePage() { return platform::FileCodePage(); }

std::optional<TTextRefusal> TextInCodePage(std::string_view text, std::uint32_t codePage, std::string& out) {
  out.clear();
  if (codePage == 0) {
    out = text;
    return std::nullopt;
  }
  out.reserve(text.size());
  std::size_t position = 1;
  for (std::size_t at = 0; at < text.size(); ++position) {
    const Utf8Char c = DecodeUtf8(text.substr(at));
    // No byte of the program's text is outside a character on Windows; were one there,
    // it would be refused as the character it stands for nowhere.
    const std::string_view character = text.substr(at, std::max<std::size_t>(c.length, 1));
    if (c.length == 0 || IsSurrogate(c.code))
      return TTextRefusal{c.length == 0 ? U'\uFFFD' : c.code, position, std::string(character)};
    at += character.size();
    // Every code page that a text file is read in holds ASCII as it is.
    if (c.code < 0x80 || codePage == kCodePageUtf8) {
      out += character;
      continue;
    }
    const std::optional<std::string> held = platform::CharacterInCodePage(character, codePage);
    if (!held) return TTextRefusal{c.code, position, std::string(character)};
    out += *held;
  }
  return std::nullopt;
}

std::optional<TTextRefusal> HalfSurrogateIn(std::string_view text) {
  // Where the program's text is bytes, ED A0 80 is three bytes of a name, not U+D800.
  if (FileCodePage() == 0) return std::nullopt;
  std::size_t position = 1;
  for (std::size_t at = 0; at < text.size(); ++position) {
    const Utf8Char c = DecodeUtf8(text.substr(at));
    if (IsSurrogate(c.code) && c.length != 0)
      return TTextRefusal{c.code, position, std::string(text.substr(at, c.length))};
    at += std::max<std::size_t>(c.length, 1);
  }
  return std::nullopt;
}

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return UpperCaseAscii(a) == UpperCaseAscii(b); }

// The number that follows `prefix` in `name`, or 0.
std::uint32_t NumberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !EqualsIgnoringCase(name.substr(0, prefix.size()), prefix)) return 0;
  const std::string_view digits = name.substr(prefix.size());
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

}  // namespace

// The names of IANA's list that Windows has a code page for and a Delphi project or
// an MSBuild file is written in.
std::uint32_t CodePageNamed(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    std::uint32_t codePage;
  } kNamed[] = {
      {"utf-8", kCodePageUtf8},
      {"us-ascii", kCodePageAscii},
      {"ascii", kCodePageAscii},
      {"shift_jis", 932},
      {"gb2312", 936},
      {"gbk", 936},
      {"ks_c_5601-1987", 949},
      {"euc-kr", 51949},
      {"big5", 950},
      {"koi8-r", 20866},
      {"koi8-u", 21866},
      {"euc-jp", 20932},
      {"gb18030", 54936},
  };
  for (const auto& named : kNamed)
    if (EqualsIgnoringCase(name, named.name)) return named.codePage;
  if (const std::uint32_t n = NumberAfter(name, "windows-"); n >= 1250 && n <= 1258) return n;
  if (const std::uint32_t n = NumberAfter(name, "iso-8859-"); n >= 1 && n <= 15 && n != 12) return 28590 + n;
  if (const std::uint32_t n = NumberAfter(name, "ibm"); n != 0) return n;
  if (const std::uint32_t n = NumberAfter(name, "cp"); n != 0) return n;
  return 0;
}

XmlStart XmlStartOf(std::string_view firstBytes) {
  XmlStart start;
  std::string_view text = firstBytes;
  if (TextEncodingOf(text) == teUtf8) text.remove_prefix(3);
  start.isXml = text.starts_with("<?xml") || text.starts_with("<Project");
  if (!text.starts_with("<?xml")) return start;
  // The declaration's pseudo-attributes: version, then encoding, then standalone.
  const std::string_view declaration = text.substr(0, text.find("?>"));
  const std::size_t key = declaration.find("encoding");
  if (key == std::string_view::npos) return start;
  std::size_t at = declaration.find_first_not_of(" \t\r\n", key + 8);
  if (at == std::string_view::npos || declaration[at] != '=') return start;
  at = declaration.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\'')) return start;
  const std::size_t end = declaration.find(declaration[at], at + 1);
  if (end != std::string_view::npos) start.declaredEncoding = declaration.substr(at + 1, end - at - 1);
  return start;
}

}  // namespace ryl
