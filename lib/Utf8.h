// The program's text read a character at a time: UTF-8, with the form that Windows
// names may need for a half of a surrogate pair.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ryl/TextEncoding.h"

namespace ryl {

/// One character as it starts a text.
struct Utf8Char {
  char32_t code = 0;       ///< its number, or the byte where no character starts
  std::size_t length = 0;  ///< its bytes; 0 where no character starts here
};

/// A half of a surrogate pair: no character, though a Windows name or command line may
/// hold one.
constexpr bool IsSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

/// The character at the start of `text` (not empty). No overlong forms, nothing past
/// U+10FFFF; a half of a surrogate pair in UTF-8's form for its number (ED A0 80 for
/// U+D800) is read as that number, and IsSurrogate tells it apart.
constexpr Utf8Char DecodeUtf8(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 0;
  if (length == 0 || length > text.size()) return {lead, 0};
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {lead, 0};
    code = (code << 6) | (byte(k) & 0x3F);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < least || code > 0x10FFFF) return {lead, 0};
  return {code, length};
}

/// The first character of `text` that `refused(character, at)` holds for, counted from 1;
/// a byte where no character starts is one, U+FFFD.
template <typename Refused>
std::optional<TTextRefusal> FirstRefused(std::string_view text, Refused&& refused) {
  std::size_t position = 1;
  for (std::size_t at = 0; at < text.size(); ++position) {
    const Utf8Char c = DecodeUtf8(text.substr(at));
    const std::size_t length = std::max<std::size_t>(c.length, 1);
    if (refused(c, at))
      return TTextRefusal{c.length == 0 ? U'\uFFFD' : c.code, position, std::string(text.substr(at, length))};
    at += length;
  }
  return std::nullopt;
}

/// Appends the character `code` to `out` in UTF-8, a half of a surrogate pair in the
/// form for its number that DecodeUtf8 reads back.
inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace ryl
