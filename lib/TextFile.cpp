// Text files as a whole: the encoding that a file's first bytes announce, and text made
// fit for it. (The template's one pass is OnePassReplace.cpp.)
#include "ryl/TextFile.h"

#include "platform/System.h"

namespace ryl {

TTextEncoding TextEncodingOf(std::string_view firstBytes) {
  if (firstBytes.starts_with("\xEF\xBB\xBF")) return teUtf8;
  if (firstBytes.starts_with("\xFF\xFE")) return teUtf16LE;
  if (firstBytes.starts_with("\xFE\xFF")) return teUtf16BE;
  return teAnsi;
}

std::uint32_t FileCodePage() { return platform::FileCodePage(); }

std::optional<std::string> TextInEncoding(std::string_view text, TTextEncoding encoding) {
  switch (encoding) {
    case teAnsi:
      return platform::TextInFileCodePage(text);
    case teUtf8:
      return platform::TextInUtf8(text);
    case teUtf16LE:
    case teUtf16BE:
      break;
  }
  return std::nullopt;
}

}  // namespace ryl
