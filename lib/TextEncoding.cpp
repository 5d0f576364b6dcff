// Text encodings: what a file's first bytes announce, code pages, and text made fit for one.
#include "ryl/TextEncoding.h"

#include <algorithm>
#include <cctype>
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
  // No byte of the program's text is outside a character on Windows; were one there, it
  // would be refused as the character it stands for nowhere.
  return FirstRefused(text, [&](const Utf8Char& c, std::size_t at) {
    if (c.length == 0 || IsSurrogate(c.code)) return true;
    const std::string_view character = text.substr(at, c.length);
    // Every code page that a text file is read in holds ASCII as it is.
    if (c.code < 0x80 || codePage == kCodePageUtf8) {
      out += character;
      return false;
    }
    const std::optional<std::string> held = platform::CharacterInCodePage(character, codePage);
    if (held) out += *held;
    return !held;
  });
}

std::optional<TTextRefusal> HalfSurrogateIn(std::string_view text) {
  // Where the program's text is bytes, ED A0 80 is three bytes of a name, not U+D800.
  if (FileCodePage() == 0) return std::nullopt;
  return FirstRefused(text, [](const Utf8Char& c, std::size_t) { return c.length != 0 && IsSurrogate(c.code); });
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

// The part of ISO 8859 that `name` names ("ISO-8859-2", "iso_8859-2:1987"), or 0.
std::uint32_t Iso8859Part(std::string_view name) {
  for (const std::string_view prefix : {"iso-8859-", "iso_8859-", "iso8859-"}) {
    if (name.size() <= prefix.size() || !EqualsIgnoringCase(name.substr(0, prefix.size()), prefix)) continue;
    const std::string_view rest = name.substr(0, name.find(':'));
    return NumberAfter(rest, prefix);
  }
  return 0;
}

}  // namespace

// IANA's names and the aliases of Windows' own table (MLang's, which MSXML and .NET read
// declarations by), a row's names separated by spaces.
constexpr struct {
  std::string_view names;
  std::uint32_t codePage;
} kNamedCodePages[] = {
    {"utf-8 unicode-1-1-utf-8 unicode-2-0-utf-8 x-unicode20utf8", kCodePageUtf8},
    {"us-ascii ascii us ansi_x3.4-1968 ansi_x3.4-1986 iso646-us iso-ir-6 csascii cp367 ibm367", kCodePageAscii},
    {"latin1 l1 iso-ir-100 csisolatin1 cp819 ibm819", 28591},
    {"latin2 l2 iso-ir-101 csisolatin2", 28592},
    {"latin3 l3", 28593},
    {"latin4 l4", 28594},
    {"cyrillic csisolatincyrillic", 28595},
    {"greek", 28597},
    {"hebrew", 28598},
    {"latin5 l5", 28599},
    {"latin9 latin-9 l9", 28605},
    {"x-ansi", 1252},
    {"shift_jis shift-jis sjis x-sjis ms_kanji", 932},
    {"gb2312 gbk cn-gb", 936},
    {"ks_c_5601-1987 korean", 949},
    {"euc-kr", 51949},
    {"big5 cn-big5", 950},
    {"koi8-r koi8r koi8 cskoi8r", 20866},
    {"koi8-u", 21866},
    {"euc-jp", 20932},
    {"gb18030", 54936},
};

std::uint32_t CodePageNamed(std::string_view name) {
  for (const auto& row : kNamedCodePages)
    for (std::string_view rest = row.names; !rest.empty();) {
      const std::size_t space = std::min(rest.find(' '), rest.size());
      if (EqualsIgnoringCase(rest.substr(0, space), name)) return row.codePage;
      rest.remove_prefix(std::min(space + 1, rest.size()));
    }
  if (const std::uint32_t n = NumberAfter(name, "windows-"); n >= 1250 && n <= 1258) return n;
  if (const std::uint32_t n = NumberAfter(name, "x-cp"); n >= 1250 && n <= 1258) return n;
  if (const std::uint32_t n = Iso8859Part(name); n >= 1 && n <= 15 && n != 12) return 28590 + n;
  if (const std::uint32_t n = NumberAfter(name, "ibm"); n != 0) return n;
  if (const std::uint32_t n = NumberAfter(name, "cp"); n != 0) return n;
  return 0;
}

namespace {

// `text` after the white space and comments before an XML document's first markup;
// empty where a comment does not end within it.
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

// True where `text`, after an '&', is the rest of a reference: "#38;", "#x26;", "amp;".
// Every byte outside ASCII may be a name's.
bool IsReferenceRest(std::string_view text) {
  constexpr std::string_view kDigits = "0123456789";
  std::size_t start = 0, end = 0;
  if (text.starts_with("#x")) {
    start = 2;
    end = text.find_first_not_of("0123456789abcdefABCDEF", start);
  } else if (text.starts_with("#")) {
    start = 1;
    end = text.find_first_not_of(kDigits, start);
  } else {
    const auto nameChar = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80) ||
             std::string_view("_:-.").find(c) != std::string_view::npos;
    };
    end = static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), nameChar) - text.begin());
    if (end > 0 && (kDigits.find(text[0]) != std::string_view::npos || text[0] == '-' || text[0] == '.')) return false;
  }
  return end != std::string_view::npos && end > start && end < text.size() && text[end] == ';';
}

}  // namespace

std::optional<TTextRefusal> XmlMarkupIn(std::string_view value) {
  return FirstRefused(value, [&](const Utf8Char& c, std::size_t at) {
    return c.code == '<' || (c.code == '&' && !IsReferenceRest(value.substr(at + 1)));
  });
}

bool IsUtf8OutsideAscii(std::string_view text, bool cutShort) {
  bool outside = false;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = DecodeUtf8(text.substr(at));
    if (c.length == 0 || IsSurrogate(c.code)) {
      // A lead byte that the end cuts short, before which all was UTF-8: what follows
      // it is not known, and it is outside ASCII.
      const std::size_t need = c.code >= 0xF0 ? 4 : c.code >= 0xE0 ? 3 : 2;
      const std::string_view rest = text.substr(at);
      return cutShort && c.length == 0 && c.code >= 0xC2 && c.code <= 0xF4 && rest.size() < need &&
             std::all_of(rest.begin() + 1, rest.end(), [](char b) { return (b & 0xC0) == 0x80; });
    }
    outside = outside || c.code >= 0x80;
    at += c.length;
  }
  return outside;
}

}  // namespace ryl
