// A template's bytes to its output as a stream of stages (TextPipeline.h).
#include "TextPipeline.h"

#include <algorithm>
#include <cstring>

#include "FileRead.h"
#include "Lines.h"

namespace ryl {

namespace {

// Hands on `count` CR LFs: the bytes [from, to) themselves where they are just that.
void EmitCrLfs(TextGather& out, std::size_t count, const char* from, const char* to, TextNext next) {
  bool pairs = static_cast<std::size_t>(to - from) == 2 * count;
  for (const char* p = from; p < to && pairs; p += 2) pairs = p[0] == '\r' && p[1] == '\n';
  if (pairs) {
    out.Emit(std::string_view(from, 2 * count), next);
    return;
  }
  static constexpr std::string_view kMany =
      "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
      "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  while (count > 0) {
    const std::size_t now = std::min(count, kMany.size() / 2);
    out.Emit(kMany.substr(0, 2 * now), next);
    count -= now;
  }
}

}  // namespace

void JoinLinesStage::EmitLineEnds(std::size_t count, const char* from, const char* to, TextNext next) {
  EmitCrLfs(out_, count, from, to, next);
}

void JoinLinesStage::Put(std::string_view bytes, TextNext next) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end && !ended_) {
    if (afterCr_) {
      afterCr_ = false;
      if (*p == '\n') {
        ++p;
        continue;
      }
    }
    if (*p == kEndOfFile) {
      ended_ = true;
      break;
    }
    if (*p == '\r' || *p == '\n') {
      // A run of line ends: every one but the first after a line ends a line of its own,
      // empty. A CR that the bytes end on waits for what comes after it.
      const char* const from = p;
      std::size_t ends = 0;
      while (p < end && (*p == '\n' || (*p == '\r' && end - p >= 2))) {
        p += *p == '\r' && p[1] == '\n' ? 2 : 1;
        ++ends;
      }
      if (ends > 0) {
        if (line_ != Line::kBetween) --ends;
        EmitLineEnds(ends, from, p, next);
        line_ = Line::kBetween;
        continue;
      }
    }
    if (line_ == Line::kBetween) out_.Emit(ENDL, next);  // a line begins: the one before it ends
    const char* const e = FindLineEnd(p, end, kEndOfFile);
    if (e != p) {
      out_.Emit(std::string_view(p, static_cast<std::size_t>(e - p)), next);
      line_ = Line::kOpen;
      p = e;
      continue;
    }
    line_ = Line::kBetween;
    afterCr_ = *p == '\r';
    ++p;
  }
  out_.Flush(next);
}

// The positions below `decide` can be told: a match starting there lies in `text`.
std::size_t ReplaceStage::Scan(std::string_view text, std::size_t from, std::size_t decide, TextNext next) {
  finder_->Retarget(text);
  std::size_t done = from;
  for (std::size_t hit = finder_->Next(from, decide); hit != std::string_view::npos;
       hit = finder_->Next(done, decide)) {
    out_.Emit(text.substr(done, hit - done), next);
    out_.Emit(new_, next);
    done = hit + old_.size();
  }
  const std::size_t told = std::max(done, decide);
  out_.Emit(text.substr(done, told - done), next);
  return told;
}

void ReplaceStage::Put(std::string_view bytes, TextNext next) {
  const std::size_t n = old_.size();
  std::size_t from = 0;  // where `bytes` is still to be scanned
  if (!held_.empty()) {
    // The held bytes, with as many of the new ones as a match that starts in them needs:
    // a few bytes, however long the stream.
    const std::size_t held = held_.size();
    held_.append(bytes.substr(0, n - 1));
    const std::size_t decide = held_.size() >= n ? std::min(held, held_.size() - n + 1) : 0;
    const std::size_t told = Scan(held_, 0, decide, next);
    if (told < held) {  // too few new bytes to tell the rest: all of them are held now
      held_.erase(0, told);
      out_.Flush(next);
      return;
    }
    from = told - held;
    held_.clear();
  }
  const std::size_t decide = bytes.size() >= n ? bytes.size() - n + 1 : 0;
  const std::size_t told = Scan(bytes, std::min(from, bytes.size()), std::max(decide, from), next);
  if (told < bytes.size()) held_.assign(bytes.substr(told));
  out_.Flush(next);
}

void SplitLinesStage::EmitLineEnds(std::size_t count, const char* from, const char* to, TextNext next) {
  EmitCrLfs(out_, count, from, to, next);
}

// Where every line end is a CR LF, the lines up to a NUL are what the save writes: they
// go on as they stand. Gives what is left, from the NUL on. (Without it 100 MB of
// ordinary lines take 1.26 times as long, 50 MB of dense placeholders 1.11 times:
// bench/ablate.py, no-split-fast, one processor.)
std::string_view SplitLinesStage::PassCrLfLines(std::string_view bytes, TextNext next) {
  const void* const nul = std::memchr(bytes.data(), '\0', bytes.size());
  const std::size_t upto = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) : bytes.size();
  if (upto > 0) {
    out_.Emit(bytes.substr(0, upto), next);
    line_ = bytes[upto - 1] == '\n' ? Line::kBetween : Line::kOpen;
  }
  return bytes.substr(upto);
}

// A run of line ends: each ends a line, one begun or an empty one after it, and each is
// written as CR LF. A CR that the bytes end on takes an LF after it. Gives where the run
// ends.
const char* SplitLinesStage::PassLineEnds(const char* p, const char* end, TextNext next) {
  const char* const from = p;
  std::size_t ends = 0;
  while (p < end && (*p == '\r' || *p == '\n')) {
    afterCr_ = *p == '\r' && end - p == 1;
    p += *p == '\r' && end - p >= 2 && p[1] == '\n' ? 2 : 1;
    ++ends;
  }
  EmitLineEnds(ends, from, p, next);
  line_ = Line::kBetween;
  return p;
}

void SplitLinesStage::Put(std::string_view bytes, TextNext next) {
  if (crLfOnly_ && !ended_) bytes = PassCrLfLines(bytes, next);
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end && !ended_) {
    if (afterCr_) {
      afterCr_ = false;
      if (*p == '\n') {
        ++p;
        continue;
      }
    }
    if (*p == '\r' || *p == '\n') {
      p = PassLineEnds(p, end, next);
      continue;
    }
    if (line_ != Line::kOpen) {
      if (*p == '\0') {
        if (line_ == Line::kNone) out_.Emit(ENDL, next);  // the text's first line, empty
        ended_ = true;
        break;
      }
      line_ = Line::kOpen;
    }
    const char* const e = FindLineEnd(p, end, '\0');
    out_.Emit(std::string_view(p, static_cast<std::size_t>(e - p)), next);
    p = e;
    if (p == end) break;
    out_.Emit(ENDL, next);
    line_ = Line::kBetween;
    if (*p == '\0') {
      ended_ = true;
      break;
    }
    afterCr_ = *p == '\r';
    ++p;
  }
  out_.Flush(next);
}

TextPipeline::TextPipeline(std::span<const TReplacement> pairs, bool ignoreCase, TextNext sink) : sink_(sink) {
  for (const TReplacement& pair : pairs)
    if (!pair.oldPart.empty()) replaces_.emplace_back(pair.oldPart, pair.newPart, ignoreCase);
  for (std::size_t k = 0; k <= replaces_.size(); ++k) hops_.push_back({this, k + 1});
  constexpr std::string_view kLineBytes("\r\n\0", 3);
  split_.SetCrLfOnly(std::none_of(pairs.begin(), pairs.end(), [&](const TReplacement& pair) {
    return pair.oldPart.find_first_of(kLineBytes) != std::string_view::npos ||
           pair.newPart.find_first_of(kLineBytes) != std::string_view::npos;
  }));
}

void TextPipeline::Pass(std::size_t stage, std::string_view bytes) {
  if (stage <= replaces_.size()) return replaces_[stage - 1].Put(bytes, TextNext(hops_[stage]));
  split_.Put(bytes, sink_);
}

void TextPipeline::Put(std::string_view bytes) { join_.Put(bytes, TextNext(hops_[0])); }

void TextPipeline::End() {
  join_.End(TextNext(hops_[0]));
  for (std::size_t k = 0; k < replaces_.size(); ++k) replaces_[k].End(TextNext(hops_[k + 1]));
  split_.End(sink_);
}

}  // namespace ryl
