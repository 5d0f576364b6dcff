// A template to its output as a stream, block by block through TextPipeline.h, with the
// string list's errors in the list's order.
#include "ryl/TextTemplate.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "FileRead.h"
#include "FileWrite.h"
#include "TextGather.h"
#include "TextPipeline.h"
#include "Utf8.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"
#include "ryl/Errors.h"
#include "ryl/FileUtils.h"

namespace ryl {

namespace {

// The template's output, made at once. Its error waits, in its words, until the
// template is read: a failed read is what the list's load reports first. Pieces go out
// in whole blocks as they are made, so a stream holds no more than a block.
class TemplateOutput {
 public:
  /// A stream into the template itself (`-o /dev/stdout >> template.dpk`) would feed
  /// the read for ever: it is refused before a byte goes to it, as cat refuses it.
  TemplateOutput(const std::string& fileName, const platform::FileStamp& templateFile) : fileName_(fileName) {
    Open();
    streams_ = !error_ && !out_->Replaces();
    if (streams_ && out_->WritesInto(templateFile)) {
      out_->Discard();
      error_ = FileErrorMessage("Cannot write file", fileName_, 0) +
               ": it is the template file itself, which would grow for as long as it was read";
    }
  }

  void operator()(std::string_view bytes) {
    gather_.Emit(bytes, [this](std::string_view block) { WriteOut(block); });
  }
  void Flush() {
    gather_.Flush([this](std::string_view block) { WriteOut(block); });
  }
  /// True when what was written is out for good: a stream that has had bytes.
  bool Sent() const { return streams_ && sent_; }
  /// For a template read again: a new output, what was gathered dropped.
  void Restart() {
    gather_.Clear();
    if (!error_ && !streams_) Open();
  }
  /// Puts the output in its place, or says why it was not saved.
  void Commit() {
    if (!error_)
      if (const platform::SysError failed = out_->Commit())
        error_ = FileErrorMessage("Cannot write file", fileName_, failed.Number());
    if (error_) throw ESaveError(*error_);
  }

 private:
  void Open() {
    out_ = std::make_unique<platform::OutputFile>();
    if (const platform::SysError failed = out_->Open(fileName_)) error_ = CannotCreateMessage(fileName_, failed);
  }
  void WriteOut(std::string_view bytes) {
    if (error_ || bytes.empty()) return;
    sent_ = true;
    if (const platform::SysError failed = out_->Write(bytes.data(), bytes.size())) {
      out_->Discard();
      error_ = FileErrorMessage("Cannot write file", fileName_, failed.Number());
    }
  }

  std::string fileName_;
  std::unique_ptr<platform::OutputFile> out_;
  std::optional<std::string> error_;  // why the output cannot be saved, in its words
  bool streams_ = false;
  bool sent_ = false;
  WriteGather gather_;
};

}  // namespace

struct TRyTextTemplate::TOpenFile {
  FilePtr file;
  platform::FileStamp stamp;           // as it was opened
  std::size_t blockSize = kTextBlock;  // no larger than the template
  std::unique_ptr<char[]> block;       // the first bytes, then each block read
  std::size_t firstRead = 0;           // how many of the first bytes `block` holds
};

TRyTextTemplate::TRyTextTemplate(const std::string& fileName)
    : fileName_(fileName), file_(std::make_unique<TOpenFile>()) {
  TOpenFile& f = *file_;
  f.file = OpenToRead(fileName);
  // Blocks no larger than the template, mostly a few kilobytes: one read. A file that
  // tells no size, or 0 (/proc's), is read in whole blocks.
  f.stamp = platform::StampOf(f.file.get());
  if (f.stamp.size > 0) f.blockSize = std::min<std::size_t>(kTextBlock, static_cast<std::size_t>(f.stamp.size) + 1);
  f.block = std::make_unique_for_overwrite<char[]>(f.blockSize);
  f.firstRead = std::fread(f.block.get(), 1, f.blockSize, f.file.get());
  if (std::ferror(f.file.get())) throw ReadFailed(fileName);
  const std::string_view first(f.block.get(), f.firstRead);
  encoding_ = TextEncodingOf(first);
  XmlStart xml = XmlStartOf(first);
  xml_ = xml.isXml;
  declared_ = std::move(xml.declaredEncoding);
  // Only what is read before a value is written can tell; a full block may cut a character.
  const std::uint32_t system = FileCodePage();
  utf8WithoutBom_ = encoding_ == teAnsi && !xml_ && system != 0 && system != kCodePageUtf8 &&
                    IsUtf8OutsideAscii(first, f.firstRead == f.blockSize);
}

TRyTextTemplate::~TRyTextTemplate() = default;

std::uint32_t TRyTextTemplate::ValueCodePage() const {
  const std::uint32_t system = FileCodePage();
  if (system == 0 || encoding_ == teUtf16LE || encoding_ == teUtf16BE) return 0;
  if (encoding_ == teUtf8) return kCodePageUtf8;
  if (!xml_) return system;
  if (declared_.empty()) return kCodePageUtf8;
  const std::uint32_t named = CodePageNamed(declared_);
  return named != 0 ? named : kCodePageAscii;
}

std::optional<TValueRefusal> TRyTextTemplate::TakeValues(std::span<const TReplacement> pairs) {
  if (encoding_ == teUtf16LE || encoding_ == teUtf16BE) return TValueRefusal{vrUtf16, 0, {}};
  const auto outsideAscii = [](const Utf8Char& c, std::size_t) { return c.length != 1; };
  if (utf8WithoutBom_)
    for (std::size_t k = 0; k < pairs.size(); ++k)
      if (std::optional<TTextRefusal> outside = FirstRefused(pairs[k].newPart, outsideAscii))
        return TValueRefusal{vrUtf8WithoutBom, k, std::move(*outside)};
  const std::uint32_t codePage = ValueCodePage();
  std::vector<std::string> oldParts, newParts(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    oldParts.emplace_back(pairs[k].oldPart);
    if (xml_)
      if (std::optional<TTextRefusal> markup = XmlMarkupIn(pairs[k].newPart))
        return TValueRefusal{vrXmlMarkup, k, std::move(*markup)};
    if (std::optional<TTextRefusal> refusal = TextInCodePage(pairs[k].newPart, codePage, newParts[k]))
      return TValueRefusal{vrCodePage, k, std::move(*refusal)};
  }
  oldParts_ = std::move(oldParts);
  newParts_ = std::move(newParts);
  return std::nullopt;
}

void TRyTextTemplate::ReplaceInto(const std::string& outputFile, bool ignoreCase) {
  std::vector<TReplacement> pairs;
  for (std::size_t k = 0; k < oldParts_.size(); ++k) pairs.push_back({oldParts_[k], newParts_[k]});
  ReplaceInto(outputFile, pairs, ignoreCase);
}

void TRyTextTemplate::ReplaceInto(const std::string& outputFile, std::span<const TReplacement> pairs, bool ignoreCase) {
  if (!file_->file) throw std::logic_error("a template is replaced into one output only");
  TOpenFile& f = *file_;
  std::FILE* const file = f.file.get();
  TemplateOutput out(outputFile, f.stamp);
  bool first = true;
  // As the list reads: a template that changed while it was read is read again.
  const auto read = [&](const platform::FileStamp&) {
    TextPipeline pipeline(pairs, ignoreCase, ByteSink(out));
    std::clearerr(file);
    std::size_t got = first ? f.firstRead : std::fread(f.block.get(), 1, f.blockSize, file);
    // The values were made for the encoding that the first bytes announced.
    if (!first && TextEncodingOf(std::string_view(f.block.get(), got)) != encoding_) throw KeptChanging(fileName_);
    first = false;
    // Nothing after byte 26 or a NUL is read. A short read met the end (or an error).
    while (got > 0 && !pipeline.Ended()) {
      pipeline.Put(std::string_view(f.block.get(), got));
      if (got < f.blockSize) break;
      got = std::fread(f.block.get(), 1, f.blockSize, file);
    }
    if (std::ferror(file)) throw ReadFailed(fileName_);
    pipeline.End();
    out.Flush();
    return true;
  };
  // What a stream was given is out: a second read would add to it, not replace it.
  const auto again = [&] {
    if (out.Sent())
      throw EInOutError(FileErrorMessage("Cannot read file", fileName_, 0) +
                        ": it changed while it was read, and the output has been given all of it as it was read");
    out.Restart();
  };
  ReadUntilStill(file, fileName_, f.stamp, read, again);
  // Closed before the output takes its place, which may be its own (Windows does not
  // replace a file open for reading).
  f.file.reset();
  out.Commit();
}

void ReplaceInTextFile(const std::string& templateFile, const std::string& outputFile,
                       std::span<const TReplacement> pairs, bool ignoreCase) {
  TRyTextTemplate(templateFile).ReplaceInto(outputFile, pairs, ignoreCase);
}

}  // namespace ryl
