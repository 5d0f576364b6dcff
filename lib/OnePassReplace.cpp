// A template to its output in one pass: what the string list's load, text, ReplaceEach,
// SetText and save give, made block by block as the bytes come by the stages of
// TextPipeline.h, with the list's errors in the list's order.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "FileRead.h"
#include "TextPipeline.h"
#include "platform/InputFile.h"
#include "ryl/Errors.h"
#include "ryl/FileUtils.h"
#include "ryl/Strings.h"
#include "ryl/TextFile.h"

namespace ryl {

namespace {

constexpr std::size_t kBlock = std::size_t{128} * 1024;  // what one read asks for

}  // namespace

struct TRyTextTemplate::TOpenFile {
  FilePtr file;
  platform::FileStamp stamp;       // as it was opened
  std::size_t blockSize = kBlock;  // no larger than the template
  std::unique_ptr<char[]> block;   // the first bytes, then each block read
  std::size_t firstRead = 0;       // how many of the first bytes `block` holds
};

TRyTextTemplate::TRyTextTemplate(const std::string& fileName)
    : fileName_(fileName), file_(std::make_unique<TOpenFile>()) {
  TOpenFile& f = *file_;
  f.file = OpenToRead(fileName);
  // Blocks no larger than the template, which is mostly a few kilobytes: one read, and
  // no more memory touched than it needs.
  f.stamp = platform::StampOf(f.file.get());
  if (f.stamp.size >= 0) f.blockSize = std::min<std::size_t>(kBlock, static_cast<std::size_t>(f.stamp.size) + 1);
  f.block = std::make_unique_for_overwrite<char[]>(f.blockSize);
  f.firstRead = std::fread(f.block.get(), 1, f.blockSize, f.file.get());
  if (std::ferror(f.file.get()))
    throw EInOutError(FileErrorMessage("Cannot read file", fileName, errno != 0 ? errno : EIO));
  encoding_ = TextEncodingOf(std::string_view(f.block.get(), f.firstRead));
}

TRyTextTemplate::~TRyTextTemplate() = default;

void TRyTextTemplate::ReplaceInto(const std::string& outputFile, std::span<const TReplacement> pairs, bool ignoreCase) {
  if (!file_->file) throw std::logic_error("a template is replaced into one output only");
  TOpenFile& f = *file_;

  // The output is made now; should it fail, the template is read on all the same, since
  // a failed read is what the list's way would say first.
  std::optional<TAtomicFileWriter> out;
  std::optional<std::string> saveError;  // what went wrong with the output, in its words
  const auto open = [&] {
    out.reset();
    try {
      out.emplace(outputFile);
    } catch (const EInOutError& e) {
      saveError.emplace(e.what());
    }
  };
  open();
  // An output that is written into takes the bytes once the template is read whole, as
  // the list's save would: a failed or changing read then writes nothing there.
  const bool gather = out && !out->Replaces();
  std::string gathered;

  // As the list reads: a template whose stamp changed while it was read is read again,
  // into a new output, up to a bound.
  for (int attempt = 0;; ++attempt) {
    const platform::FileStamp before = attempt == 0 ? f.stamp : platform::StampOf(f.file.get());
    gathered.clear();
    // The pieces are written in blocks: one write for many small ones.
    std::string pending;
    const auto writeOut = [&](std::string_view bytes) {
      if (saveError || bytes.empty()) return;
      try {
        out->Write(bytes.data(), bytes.size());
      } catch (const EInOutError& e) {
        saveError.emplace(e.what());
      }
    };
    auto write = [&](std::string_view bytes) {
      if (gather) {
        gathered += bytes;
        return;
      }
      if (pending.size() + bytes.size() > kBlock) {
        writeOut(pending);
        pending.clear();
      }
      if (bytes.size() >= kBlock) return writeOut(bytes);
      pending += bytes;
    };
    TextPipeline pipeline(pairs, ignoreCase, TextNext(write));
    std::clearerr(f.file.get());
    std::size_t got = attempt == 0 ? f.firstRead : std::fread(f.block.get(), 1, f.blockSize, f.file.get());
    // The values were made for the encoding that the first bytes announced.
    if (attempt > 0 && TextEncodingOf(std::string_view(f.block.get(), got)) != encoding_) throw KeptChanging(fileName_);
    for (; got > 0; got = std::fread(f.block.get(), 1, f.blockSize, f.file.get()))
      pipeline.Put(std::string_view(f.block.get(), got));
    if (std::ferror(f.file.get()))
      throw EInOutError(FileErrorMessage("Cannot read file", fileName_, errno != 0 ? errno : EIO));
    pipeline.End();
    writeOut(pending);
    if (before.size < 0 || platform::StampOf(f.file.get()) == before) break;
    if (attempt + 1 == kReadAttempts || std::fseek(f.file.get(), 0, SEEK_SET) != 0) throw KeptChanging(fileName_);
    if (!saveError && !gather) open();
  }
  if (saveError) throw ESaveError(*saveError);
  // Read to its end: closed before the output takes its place, which may be its own
  // (on Windows a file open for reading may not be replaced).
  f.file.reset();
  try {
    if (gather) out->Write(gathered.data(), gathered.size());
    out->Commit();
  } catch (const EInOutError& e) {
    throw ESaveError(e.what());
  }
}

void ReplaceInTextFile(const std::string& templateFile, const std::string& outputFile,
                       std::span<const TReplacement> pairs, bool ignoreCase) {
  TRyTextTemplate(templateFile).ReplaceInto(outputFile, pairs, ignoreCase);
}

}  // namespace ryl
