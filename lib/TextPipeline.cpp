// A template's bytes to its output as a stream of stages (TextPipeline.h).
#include "TextPipeline.h"

#include <algorithm>
#include <cstring>

namespace ryl {

// Lines whose line end is a CR LF already are what the join makes of them: a run of
// them goes on as the bytes stand, in one piece, and only a line end of another kind
// (LF, a lone CR) or a block's edge breaks the run. (Against a piece for each line and
// each line end: 98 M instructions for 20 MB of ordinary lines where that took 105 M,
// callgrind; about 2% of the time.)
void JoinLinesStage::Put(std::string_view bytes, TextNext next) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  const char* runBegin = p;  // [runBegin, runEnd) goes on as it stands
  const char* runEnd = p;
  const char* crLf = nullptr;  // the pending line end, where it is a CR LF in these bytes
  const auto passRun = [&] {
    if (runEnd != runBegin) out_.Emit(std::string_view(runBegin, static_cast<std::size_t>(runEnd - runBegin)), next);
  };
  // A line's text, or a line end at `at`, comes: after a line end, which joins the two
  // as CR LF (as the run's own bytes where they are one).
  const auto comes = [&](const char* at) {
    if (endPending_ && crLf != nullptr && crLf == runEnd && at == crLf + 2) {
      runEnd = at;
      return;
    }
    if (endPending_ || at != runEnd) {
      passRun();
      if (endPending_) out_.Emit(ENDL, next);
      runBegin = runEnd = at;
    }
  };
  while (!ended_) {
    const LineRule::Line line = rule_.NextLine(p, end);
    if (!line.text.empty()) {
      comes(line.text.data());
      endPending_ = false;
      runEnd = line.endAt;
    }
    if (line.end == LineRule::kMore) break;
    if (line.end == LineRule::kStop) {
      ended_ = true;
      break;
    }
    comes(line.endAt);
    endPending_ = true;
    crLf = line.crLf ? line.endAt : nullptr;
  }
  passRun();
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
  // `from` lies within the bytes: a match begun in the held ones takes fewer than n of them.
  const std::size_t told = Scan(bytes, from, std::max(decide, from), next);
  if (told < bytes.size()) held_.assign(bytes.substr(told));
  out_.Flush(next);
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
    started_ = true;
    open_ = bytes[upto - 1] != '\n';
  }
  return bytes.substr(upto);
}

void SplitLinesStage::Put(std::string_view bytes, TextNext next) {
  if (crLfOnly_ && !ended_) bytes = PassCrLfLines(bytes, next);
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (!ended_) {
    const LineRule::Line line = rule_.NextLine(p, end);
    if (!line.text.empty()) {
      started_ = open_ = true;
      out_.Emit(line.text, next);
    }
    if (line.end == LineRule::kMore) break;
    if (line.end == LineRule::kStop) {
      // The text ends: a line it ends, or a text that is NUL from its start, is one item.
      if (open_ || !started_) out_.Emit(ENDL, next);
      open_ = false;
      ended_ = true;
      break;
    }
    started_ = true;
    open_ = false;
    out_.Emit(ENDL, next);
  }
  out_.Flush(next);
}

TextPipeline::TextPipeline(std::span<const TReplacement> pairs, bool ignoreCase, TextNext sink) : sink_(sink) {
  for (const TReplacement& pair : pairs)
    if (!pair.oldPart.empty()) replaces_.emplace_back(pair.oldPart, pair.newPart, ignoreCase);
  for (std::size_t k = 0; k <= replaces_.size(); ++k) toStage_.push_back({this, k + 1});
  constexpr std::string_view kLineBytes("\r\n\0", 3);
  split_.SetCrLfOnly(std::none_of(pairs.begin(), pairs.end(), [&](const TReplacement& pair) {
    return pair.oldPart.find_first_of(kLineBytes) != std::string_view::npos ||
           pair.newPart.find_first_of(kLineBytes) != std::string_view::npos;
  }));
}

void TextPipeline::Pass(std::size_t stage, std::string_view bytes) {
  if (stage <= replaces_.size()) return replaces_[stage - 1].Put(bytes, TextNext(toStage_[stage]));
  split_.Put(bytes, sink_);
}

void TextPipeline::Put(std::string_view bytes) { join_.Put(bytes, TextNext(toStage_[0])); }

void TextPipeline::End() {
  join_.End(TextNext(toStage_[0]));
  for (std::size_t k = 0; k < replaces_.size(); ++k) replaces_[k].End(TextNext(toStage_[k + 1]));
  split_.End(sink_);
}

}  // namespace ryl
