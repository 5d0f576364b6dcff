// A template to its output in one pass: what the string list's load, text, ReplaceEach,
// SetText and save give, made block by block as the bytes come. Three steps pass each
// block on: the load's line rule joins the lines with CR LF, ReplaceEach edits the text
// up to a byte that no token can hold (so that each stretch is edited as in the whole),
// and SetText's and the save's line rule ends every line with CR LF.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "FileRead.h"
#include "Lines.h"
#include "platform/InputFile.h"
#include "platform/System.h"
#include "ryl/Errors.h"
#include "ryl/FileUtils.h"
#include "ryl/Strings.h"
#include "ryl/TextFile.h"

namespace ryl {

namespace {

constexpr std::size_t kBlock = std::size_t{128} * 1024;

// The three steps, fed the template's bytes; what they make goes to `emit`.
class Streamer {
 public:
  Streamer(std::span<const TReplacement> pairs, bool ignoreCase, std::function<void(std::string_view)> emit)
      : pairs_(pairs), ignoreCase_(ignoreCase), emit_(std::move(emit)) {
    // The bytes no old part holds (as matched): the text may be cut after one of them.
    std::array<unsigned char, 256> same{};
    for (int b = 0; b < 256; ++b) same[b] = static_cast<unsigned char>(b);
    const unsigned char* map = ignoreCase ? platform::UpperCaseTable() : same.data();
    std::array<bool, 256> held{};
    for (const TReplacement& pair : pairs)
      for (const char c : pair.oldPart) held[map[static_cast<unsigned char>(c)]] = true;
    for (int b = 0; b < 256; ++b) cutAfter_[b] = !held[map[b]];
    // Not between the CR and the LF of a line end, which the text always holds together.
    cutAfter_[static_cast<unsigned char>('\r')] = false;
    // Where no new part holds a line end or NUL, the edited text holds none but the CR LFs
    // of the lines, which are what the save writes: it goes out as it stands.
    plainValues_ = std::none_of(pairs.begin(), pairs.end(), [](const TReplacement& pair) {
      return pair.newPart.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    });
  }

  void Feed(const char* p, std::size_t size) {
    JoinLines(p, p + size);
    if (text_.size() >= kBlock) Edit(false);
  }

  void Finish() {
    Edit(true);
    if (saveLine_ == Line::kOpen) Put(ENDL);
    Flush();
  }

 private:
  enum class Line { kNone, kOpen, kBetween };  // no line yet; within one; after a line end

  // The load's rule: a line ends at CR LF, LF or a lone CR; byte 26 ends the bytes; the
  // lines are joined with CR LF, none after the last.
  void JoinLines(const char* p, const char* end) {
    while (p < end && !loadEnded_) {
      if (loadAfterCr_) {
        loadAfterCr_ = false;
        if (*p == '\n') {
          ++p;
          continue;
        }
      }
      if (*p == kEndOfFile) {
        loadEnded_ = true;
        break;
      }
      if (*p == '\r' || *p == '\n') {
        // A run of line ends: every one but the first after a line ends a line of its own,
        // empty. A CR that the block ends on waits for what comes after it.
        const char* const from = p;
        std::size_t ends = 0;
        while (p < end && (*p == '\n' || (*p == '\r' && end - p >= 2))) {
          p += *p == '\r' && p[1] == '\n' ? 2 : 1;
          ++ends;
        }
        if (ends > 0) {
          if (loadLine_ != Line::kBetween) --ends;
          AppendLineEnds(text_, ends, from, p);
          loadLine_ = Line::kBetween;
          continue;
        }
      }
      if (loadLine_ == Line::kBetween) text_ += ENDL;  // a line begins: the one before it ends
      const char* const e = FindLineEnd(p, end, kEndOfFile);
      if (e != p) {
        text_.append(p, static_cast<std::size_t>(e - p));
        loadLine_ = Line::kOpen;
        p = e;
        continue;
      }
      loadLine_ = Line::kBetween;
      loadAfterCr_ = *p == '\r';
      ++p;
    }
  }

  // ReplaceEach up to the last byte that no old part holds, or all at the end: no
  // occurrence, nor one that the edits bring about, can reach across such a byte, so
  // the pieces are edited as the whole would be. Both buffers are kept from block to
  // block, so that the memory they take is touched once.
  void Edit(bool all) {
    std::size_t cut = text_.size();
    if (!all) {
      while (cut > 0 && !cutAfter_[static_cast<unsigned char>(text_[cut - 1])]) --cut;
      if (cut == 0) return;  // no place to cut yet: the text waits for more
    }
    // The piece is edited where it stands; the bytes after the cut wait aside.
    rest_.assign(text_, cut);
    text_.resize(cut);
    text_.reserve(cut + cut / 16 + 64);  // room for edits that grow it, in place
    text_ = ReplaceEach(std::move(text_), pairs_, ignoreCase_);
    if (plainValues_ && !saveAfterCr_ && !saveEnded_ && !text_.empty() &&
        std::memchr(text_.data(), '\0', text_.size()) == nullptr) {
      // Lines that all end in CR LF, as the save writes them.
      Flush();
      emit_(text_);
      saveLine_ = text_.size() >= 2 && text_.compare(text_.size() - 2, 2, ENDL) == 0 ? Line::kBetween : Line::kOpen;
    } else {
      SplitLines(text_.data(), text_.data() + text_.size());
    }
    text_.assign(rest_);
  }

  // SetText's and the save's rule: a line ends at CR LF, LF or a lone CR; NUL ends the
  // text (a line begins at the text's start whatever stands there, and after a line end
  // where anything but NUL follows); every line is written with CR LF after it.
  void SplitLines(const char* p, const char* end) {
    while (p < end && !saveEnded_) {
      if (saveAfterCr_) {
        saveAfterCr_ = false;
        if (*p == '\n') {
          ++p;
          continue;
        }
      }
      if (*p == '\r' || *p == '\n') {
        // A run of line ends: each ends a line, one begun or an empty one after it, and
        // each is written as CR LF. A CR that the piece ends on takes an LF after it.
        const char* const from = p;
        std::size_t ends = 0;
        while (p < end && (*p == '\r' || *p == '\n')) {
          saveAfterCr_ = *p == '\r' && end - p == 1;
          p += *p == '\r' && end - p >= 2 && p[1] == '\n' ? 2 : 1;
          ++ends;
        }
        AppendLineEnds(out_, ends, from, p);
        saveLine_ = Line::kBetween;
        if (out_.size() >= kBlock) Flush();
        continue;
      }
      if (saveLine_ != Line::kOpen) {
        if (*p == '\0') {
          if (saveLine_ == Line::kNone) Put(ENDL);  // the text's first line, empty
          saveEnded_ = true;
          break;
        }
        saveLine_ = Line::kOpen;
      }
      const char* const e = FindLineEnd(p, end, '\0');
      Put(std::string_view(p, static_cast<std::size_t>(e - p)));
      p = e;
      if (p == end) break;
      Put(ENDL);
      if (*p == '\0') {
        saveLine_ = Line::kBetween;
        saveEnded_ = true;
        break;
      }
      saveLine_ = Line::kBetween;
      saveAfterCr_ = *p == '\r';
      ++p;
    }
  }

  // Appends `count` CR LFs: the bytes [from, to) themselves where they are just that.
  static void AppendLineEnds(std::string& to, std::size_t count, const char* from, const char* end) {
    if (static_cast<std::size_t>(end - from) == 2 * count && (count == 0 || (from[0] == '\r' && from[1] == '\n'))) {
      bool pairs = true;
      for (const char* p = from; p < end && pairs; p += 2) pairs = p[0] == '\r' && p[1] == '\n';
      if (pairs) {
        to.append(from, 2 * count);
        return;
      }
    }
    static constexpr std::string_view kMany =
        "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
        "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    for (; count > 0;) {
      const std::size_t now = std::min(count, kMany.size() / 2);
      to.append(kMany.substr(0, 2 * now));
      count -= now;
    }
  }

  void Put(std::string_view bytes) {
    out_ += bytes;
    if (out_.size() >= kBlock) Flush();
  }
  void Flush() {
    if (!out_.empty()) emit_(out_);
    out_.clear();
  }

  std::span<const TReplacement> pairs_;
  bool ignoreCase_;
  std::function<void(std::string_view)> emit_;
  std::array<bool, 256> cutAfter_{};
  bool plainValues_ = false;  // no new part holds CR, LF or NUL
  std::string text_;          // joined, not yet edited
  std::string rest_;          // what comes after the piece being edited
  std::string out_;           // made, not yet handed on
  Line loadLine_ = Line::kNone, saveLine_ = Line::kNone;
  bool loadAfterCr_ = false, loadEnded_ = false;
  bool saveAfterCr_ = false, saveEnded_ = false;
};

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
    Streamer streamer(pairs, ignoreCase, [&](std::string_view bytes) {
      if (saveError) return;
      if (gather) {
        gathered += bytes;
        return;
      }
      try {
        out->Write(bytes.data(), bytes.size());
      } catch (const EInOutError& e) {
        saveError.emplace(e.what());
      }
    });
    std::clearerr(f.file.get());
    std::size_t got = attempt == 0 ? f.firstRead : std::fread(f.block.get(), 1, f.blockSize, f.file.get());
    // The values were made for the encoding that the first bytes announced.
    if (attempt > 0 && TextEncodingOf(std::string_view(f.block.get(), got)) != encoding_) throw KeptChanging(fileName_);
    for (; got > 0; got = std::fread(f.block.get(), 1, f.blockSize, f.file.get())) streamer.Feed(f.block.get(), got);
    if (std::ferror(f.file.get()))
      throw EInOutError(FileErrorMessage("Cannot read file", fileName_, errno != 0 ? errno : EIO));
    streamer.Finish();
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
