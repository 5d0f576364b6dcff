// A template file replaced into its output as a stream: opened once, its encoding and
// the code page of its values known from its first bytes, the values taken in that code
// page (or refused) before anything is made, then read through once into the output.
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
  vrUtf8WithoutBom,  ///< the template's text is UTF-8 without a byte order mark, which its
                     ///< reader takes for the system's code page: a value outside ASCII
                     ///< would go in beside it in another encoding than its own
  vrXmlMarkup,       ///< an XML template, and a '<' or an '&' that begins no reference
};

/// Why a template cannot take the values it is given.
struct TValueRefusal {
  TValueRefusalKind Kind = vrCodePage;  ///< what keeps it from taking the value
  std::size_t Pair = 0;                 ///< but for vrUtf16: the place, among the pairs, of the value refused
  TTextRefusal Text;                    ///< and its first character that cannot be written, and where
};

/// A template file opened for ReplaceInto: it is opened once, its first bytes are read
/// (which tell its encoding, and so the code page of its values, before any value is
/// made for it), and every later step reads what was opened.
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
  /// True for an XML file (a Delphi project, an MSBuild file): its text begins, after
  /// any byte order mark, white space and comments, with "<?xml" or "<Project".
  bool IsXml() const { return xml_; }
  /// The encoding that an XML template's declaration names ("windows-1250"), as it
  /// stands there; empty where it names none.
  const std::string& DeclaredEncoding() const { return declared_; }
  /// The code page that values are written in, as the file's reader will read them:
  /// UTF-8 after a byte order mark; for XML without one, what its declaration names,
  /// else UTF-8 (XML's own rule; kCodePageAscii for a name not known here); for other
  /// text FileCodePage, in which Delphi's compiler reads it. 0 where text is bytes as
  /// they are, and for UTF-16, whose values TakeValues refuses.
  std::uint32_t ValueCodePage() const;

  /// Takes the pairs whose old parts ReplaceInto replaces: each new part the program's
  /// text, which goes in as ValueCodePage holds it (TextInCodePage). Nothing when all
  /// are taken; else why not, for the first that cannot be, and then none is. Where the
  /// first bytes are UTF-8 beyond ASCII without a byte order mark and the file is read
  /// in a code page that is not UTF-8 (Windows; not XML, which is UTF-8 by its own
  /// rule), a value outside ASCII is refused before any other refusal
  /// (vrUtf8WithoutBom); for XML, one that would change its markup (vrXmlMarkup).
  std::optional<TValueRefusal> TakeValues(std::span<const TReplacement> pairs);

  /// What LoadFromFile of the template, std::move(list).GetText(), ReplaceEach with the
  /// pairs that TakeValues took, SetText and SaveToFile to `outputFile` give, byte for
  /// byte and with the same errors, in one read of the template's bytes instead of
  /// holding them: EInOutError for the template as LoadFromFile raises it (which comes
  /// first where the output fails too, and when the template's first bytes come to
  /// announce another encoding while it is read), ESaveError for the output with the
  /// words SaveToFile has. A file is replaced whole or not at all; an output that is
  /// written into (a device, a pipe) gets the bytes as they are made, and when the
  /// template changes while it is read into one, EInOutError says so. The template is
  /// closed before the output takes its place; a template is replaced into one output
  /// only.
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
