// What a template becomes, worked out plainly and on its own: lines split by a short loop,
// each pair replaced with std::string::find, every line written with CR LF. It shares no
// code with the line rule (Lines.h) or the finder (PartFinder.h) that it checks; only the
// system's letter case (its upper-case table) is the library's, as it is the system's.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/System.h"
#include "ryl/Strings.h"

namespace ryl::test {

/// The lines of `bytes`: each ends at CR LF, LF or a lone CR, and `stop` ends the bytes;
/// bytes that end with a line end have no empty last line.
inline std::vector<std::string> PlainLines(std::string_view bytes, char stop) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t k = 0; k < bytes.size() && bytes[k] != stop; ++k) {
    if (bytes[k] != '\r' && bytes[k] != '\n') {
      line += bytes[k];
      open = true;
      continue;
    }
    lines.push_back(line);
    line.clear();
    open = false;
    if (bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') ++k;
  }
  if (open) lines.push_back(line);
  return lines;
}

/// Every `oldPart` in `text` replaced, left to right, none overlapping, what is put in not
/// searched again; letter case aside where `ignoreCase`.
inline std::string PlainReplaceAll(const std::string& text, std::string_view oldPart, std::string_view newPart,
                                   bool ignoreCase) {
  if (oldPart.empty()) return text;
  const unsigned char* upper = platform::UpperCaseTable();
  const auto cased = [&](std::string_view s) {
    std::string out(s);
    if (ignoreCase)
      for (char& c : out) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
    return out;
  };
  const std::string haystack = cased(text), needle = cased(oldPart);
  std::string out;
  std::size_t done = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, done)) {
    out.append(text, done, at - done).append(newPart);
    done = at + needle.size();
  }
  return out.append(text, done);
}

/// A template's output: its lines (byte 26 ends them) joined with CR LF, each pair
/// replaced in turn, and the text's lines (NUL ends them; a text that NUL begins is one
/// empty line) each written with CR LF.
inline std::string PlainOutput(std::string_view bytes, std::span<const TReplacement> pairs, bool ignoreCase) {
  std::string text;
  for (const std::string& line : PlainLines(bytes, 26)) (text += line) += "\r\n";
  if (!text.empty()) text.resize(text.size() - 2);
  for (const TReplacement& pair : pairs) text = PlainReplaceAll(text, pair.oldPart, pair.newPart, ignoreCase);
  std::vector<std::string> lines = PlainLines(text, '\0');
  if (!text.empty() && text[0] == '\0') lines.assign(1, "");
  std::string saved;
  for (const std::string& line : lines) (saved += line) += "\r\n";
  return saved;
}

}  // namespace ryl::test
