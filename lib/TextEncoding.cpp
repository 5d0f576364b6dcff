// Text encodings: what a file's first bytes announce, the code pages named, and text
// made fit for a code page.
#include "ryl/TextEncoding.h"

#include <algorithm>
#include <charconv>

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

// The number of ISO 8859's part `name` names ("ISO-8859-2", "iso_8859-2:1987",
// "iso8859-2"), or 0.
std::uint32_t Iso8859Part(std::string_view name) {
  for (const std::string_view prefix : {"iso-8859-", "iso_8859-", "iso8859-"}) {
    if (name.size() <= prefix.size() || !EqualsIgnoringCase(name.substr(0, prefix.size()), prefix)) continue;
    const std::string_view rest = name.substr(0, name.find(':'));
    return NumberAfter(rest, prefix);
  }
  return 0;
}

}  // namespace

// The names that Windows has a code page for and a Delphi project or an MSBuild file is
// written in: IANA's, and the aliases of Windows' own table (MLang's, which MSXML and
// .NET read declarations by).
std::uint32_t CodePageNamed(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    std::uint32_t codePage;
  } kNamed[] = {
      {"utf-8", kCodePageUtf8},
      {"unicode-1-1-utf-8", kCodePageUtf8},
      {"unicode-2-0-utf-8", kCodePageUtf8},
      {"x-unicode20utf8", kCodePageUtf8},
      {"us-ascii", kCodePageAscii},
      {"ascii", kCodePageAscii},
      {"us", kCodePageAscii},
      {"ansi_x3.4-1968", kCodePageAscii},
      {"ansi_x3.4-1986", kCodePageAscii},
      {"iso646-us", kCodePageAscii},
      {"iso-ir-6", kCodePageAscii},
      {"csascii", kCodePageAscii},
      {"cp367", kCodePageAscii},
      {"ibm367", kCodePageAscii},
      {"latin1", 28591},
      {"l1", 28591},
      {"iso-ir-100", 28591},
      {"csisolatin1", 28591},
      {"cp819", 28591},
      {"ibm819", 28591},
      {"latin2", 28592},
      {"l2", 28592},
      {"iso-ir-101", 28592},
      {"csisolatin2", 28592},
      {"latin3", 28593},
      {"l3", 28593},
      {"latin4", 28594},
      {"l4", 28594},
      {"cyrillic", 28595},
      {"csisolatincyrillic", 28595},
      {"greek", 28597},
      {"hebrew", 28598},
      {"latin5", 28599},
      {"l5", 28599},
      {"latin9", 28605},
      {"latin-9", 28605},
      {"l9", 28605},
      {"x-ansi", 1252},
      {"shift_jis", 932},
      {"shift-jis", 932},
      {"sjis", 932},
      {"x-sjis", 932},
      {"ms_kanji", 932},
      {"gb2312", 936},
      {"gbk", 936},
      {"cn-gb", 936},
      {"ks_c_5601-1987", 949},
      {"korean", 949},
      {"euc-kr", 51949},
      {"big5", 950},
      {"cn-big5", 950},
      {"koi8-r", 20866},
      {"koi8r", 20866},
      {"koi8", 20866},
      {"cskoi8r", 20866},
      {"koi8-u", 21866},
      {"euc-jp", 20932},
      {"gb18030", 54936},
  };
  for (const auto& named : kNamed)
    if (EqualsIgnoringCase(name, named.name)) return named.codePage;
  if (const std::uint32_t n = NumberAfter(name, "windows-"); n >= 1250 && n <= 1258) return n;
  if (const std::uint32_t n = NumberAfter(name, "x-cp"); n >= 1250 && n <= 1258) return n;
  if (const std::uint32_t n = Iso8859Part(name); n >= 1 && n <= 15 && n != 12) return 28590 + n;
  if (const std::uint32_t n = NumberAfter(name, "ibm"); n != 0) return n;
  if (const std::uint32_t n = NumberAfter(name, "cp"); n != 0) return n;
  return 0;
}

namespace {

// `text` after the white space and comments that may stand before an XML document's
// first markup; empty where a comment does not end within it.
std::string_view AfterSpaceAndComments(std::string_view text) {
  for (;;) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    if (!text.starts_with("<!--")) return text;
    const std::size_t end = text.find("-->", 4);
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 3);
  }
}

}  // namespace

XmlStart XmlStartOf(std::string_view firstBytes) {
  XmlStart start;
  std::string_view text = firstBytes;
  if (TextEncodingOf(text) == teUtf8) text.remove_prefix(3);
  text = AfterSpaceAndComments(text);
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

namespace {

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Of a name's characters only ASCII is told apart: every byte outside it may be one.
constexpr bool IsNameStart(char c) { return IsAsciiLetter(c) || c == '_' || c == ':' || (c & 0x80) != 0; }
constexpr bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.'; }

// True where `text` (just after an '&') is the rest of a reference: "#38;", "#x26;" or
// a name and ';' ("amp;", "lt;").
bool IsReferenceRest(std::string_view text) {
  std::size_t at = 0;
  bool (*digit)(char) = nullptr;
  if (text.starts_with("#x")) {
    at = 2;
    digit = [](char c) { return IsHexDigit(c); };
  } else if (text.starts_with("#")) {
    at = 1;
    digit = [](char c) { return IsDigit(c); };
  }
  const std::size_t first = at;
  if (digit) {
    while (at < text.size() && digit(text[at])) ++at;
  } else if (!text.empty() && IsNameStart(text[0])) {
    while (at < text.size() && IsNameChar(text[at])) ++at;
  }
  return at > first && at < text.size() && text[at] == ';';
}

}  // namespace

std::optional<TTextRefusal> XmlMarkupIn(std::string_view value) {
  std::size_t position = 1;
  for (std::size_t at = 0; at < value.size(); ++position) {
    const char c = value[at];
    if (c == '<' || (c == '&' && !IsReferenceRest(value.substr(at + 1))))
      return TTextRefusal{static_cast<char32_t>(c), position, std::string(1, c)};
    at += std::max<std::size_t>(DecodeUtf8(value.substr(at)).length, 1);
  }
  return std::nullopt;
}

namespace {

// True where `rest` is the start of a character that its end cuts short: a lead byte
// and fewer continuation bytes than it calls for.
bool IsCutShort(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 0;
  if (length == 0 || rest.size() >= length) return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return (c & 0xC0) == 0x80; });
}

}  // namespace

bool IsUtf8OutsideAscii(std::string_view text, bool cutShort) {
  bool outside = false;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = DecodeUtf8(text.substr(at));
    if (c.length == 0 || IsSurrogate(c.code)) return cutShort && c.length == 0 && IsCutShort(text.substr(at));
    outside = outside || c.code >= 0x80;
    at += c.length;
  }
  return outside;
}

}  // namespace ryl
