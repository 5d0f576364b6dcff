// A template file replaced into its output as a stream: its first bytes tell the code
// page of its values, which are taken (or refused) before anything is made.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ryl/Strings.h"
#include "ryl/TextEncoding.h"

namespace ryl {

/// What keeps a template from taking a value.
enum TValueRefusalKind {
  vrCodePage,        ///< a character that the code page of the template's values lacks
  vrUtf16,           ///< the template is UTF-16 text, which no 8-bit value goes into
  vrUtf8WithoutBom,  ///< UTF-8 without a byte order mark, which its reader takes for the
                     ///< system's code page: a value outside ASCII would not match it
  vrXmlMarkup,       ///< an XML template, and a '<' or an '&' that begins no reference
};

/// Why a template cannot take the values it is given.
struct TValueRefusal {
  TValueRefusalKind Kind = vrCodePage;  ///< what keeps the value out
  std::size_t Pair = 0;                 ///< the refused value's place among the pairs (not for vrUtf16)
  TTextRefusal Text;                    ///< its first character that cannot be written, and where
};

/// A template file, opened once for ReplaceInto: every step reads what was opened.
class TRyTextTemplate {
 public:
  /// Opens the file and reads its first bytes; EInOutError as LoadFromFile throws it.
  explicit TRyTextTemplate(const std::string& fileName);
  ~TRyTextTemplate();
  TRyTextTemplate(const TRyTextTemplate&) = delete;             ///< it owns an open file
  TRyTextTemplate& operator=(const TRyTextTemplate&) = delete;  ///< it owns an open file

  /// The encoding that the first bytes announce.
  TTextEncoding Encoding() const { return encoding_; }
  /// True where the text begins, after any byte order mark, white space and comments,
  /// with "<?xml" or "<Project" (a Delphi project, an MSBuild file).
  bool IsXml() const { return xml_; }
  /// The encoding that an XML declaration names, as it stands; empty for none.
  const std::string& DeclaredEncoding() const { return declared_; }
  /// The code page that values are written in, as the file's reader reads them: UTF-8
  /// after a byte order mark; for XML, what its declaration names (kCodePageAscii for a
  /// name not known here), else UTF-8; for other text FileCodePage. 0 where text is
  /// bytes as they are, and for UTF-16.
  std::uint32_t ValueCodePage() const;

  /// Takes the pairs that ReplaceInto replaces, each new part made fit for ValueCodePage
  /// (TextInCodePage); else the refusal of the first that cannot be, and none is taken.
  /// UTF-8 beyond ASCII without a byte order mark, read in another code page (Windows,
  /// not XML), refuses any value outside ASCII first (vrUtf8WithoutBom); XML refuses a
  /// value that would change its markup (vrXmlMarkup).
  std::optional<TValueRefusal> TakeValues(std::span<const TReplacement> pairs);

  /// What LoadFromFile, GetText, ReplaceEach with the pairs taken, SetText and
  /// SaveToFile to `outputFile` give, byte for byte and with the same errors (the
  /// template's first), in one read of the template instead of holding it. A file is
  /// replaced whole or not at all; a device or a pipe gets the bytes as they are made
  /// (and EInOutError where the template changed while it was read into one).
  /// The template is closed before the output takes its place, and is replaced into one
  /// output only.
  void ReplaceInto(const std::string& outputFile, bool ignoreCase);
  /// The same with these pairs, their new parts as bytes as they are.
  void ReplaceInto(const std::string& outputFile, std::span<const TReplacement> pairs, bool ignoreCase);

 private:
  struct TOpenFile;
  std::string fileName_;
  std::unique_ptr<TOpenFile> file_;
  TTextEncoding encoding_ = teAnsi;
  bool xml_ = false;
  bool utf8WithoutBom_ = false;  // UTF-8 beyond ASCII, no byte order mark, read in another code page
  std::string declared_;
  std::vector<std::string> oldParts_, newParts_;  // what TakeValues took
};

/// TRyTextTemplate(templateFile).ReplaceInto(outputFile, pairs, ignoreCase).
void ReplaceInTextFile(const std::string& templateFile, const std::string& outputFile,
                       std::span<const TReplacement> pairs, bool ignoreCase);

}  // namespace ryl
