// Text files as a whole: the encoding that a file's first bytes announce, text made fit
// for it, and a template replaced into its output in one pass.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

/// The program's text (a value as the command line gave it) as a file in `encoding`
/// holds it: on Windows the same characters in UTF-8 or in FileCodePage; elsewhere the
/// bytes as they are. Nothing when the encoding cannot hold one of its characters (no
/// look-alike, no '?' is put in its place), and for UTF-16, which no 8-bit text is.
std::optional<std::string> TextInEncoding(std::string_view text, TTextEncoding encoding);

/// A template file opened for ReplaceInto: it is opened once, its first bytes are read
/// (which tell its encoding before any value is made for it), and every later step reads
/// what was opened.
class TRyTextTemplate {
 public:
  /// Opens the file and reads its first bytes; throws EInOutError ("Cannot open file
  /// ...", "Cannot read file ...", with the system's reason) as LoadFromFile does.
  explicit TRyTextTemplate(const std::string& fileName);
  /// Closes the file.
  ~TRyTextTemplate();
  TRyTextTemplate(const TRyTextTemplate&) = delete;             ///< it owns an open file
  TRyTextTemplate& operator=(const TRyTextTemplate&) = delete;  ///< it owns an open file

  /// The encoding that the template's first bytes announce.
  TTextEncoding Encoding() const { return encoding_; }

  /// What LoadFromFile of the template, std::move(list).GetText(), ReplaceEach with the
  /// pairs, SetText and SaveToFile to `outputFile` give, byte for byte and with the same
  /// errors, in one pass over the template's bytes instead of holding them: EInOutError
  /// for the template as LoadFromFile raises it (which comes first where the output fails
  /// too, and when the template's first bytes come to announce another encoding while
  /// it is read), ESaveError for the output with the words SaveToFile has. The output is
  /// replaced whole or not at all; one that is written into (a device, a pipe) gets the
  /// bytes once the template has been read whole. The template is closed before the
  /// output takes its place; a template is replaced into one output only.
  void ReplaceInto(const std::string& outputFile, std::span<const TReplacement> pairs, bool ignoreCase);

 private:
  struct TOpenFile;
  std::string fileName_;
  std::unique_ptr<TOpenFile> file_;
  TTextEncoding encoding_ = teAnsi;
};

/// TRyTextTemplate(templateFile).ReplaceInto(outputFile, pairs, ignoreCase).
void ReplaceInTextFile(const std::string& templateFile, const std::string& outputFile,
                       std::span<const TReplacement> pairs, bool ignoreCase);

}  // namespace ryl
