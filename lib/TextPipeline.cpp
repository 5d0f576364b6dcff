// A template's bytes to its output as a stream of stages (TextPipeline.h).
#include "TextPipeline.h"

#include <algorithm>
#include <cstring>

namespace ryl {

// Lines that end in CR LF are their own join: a run of them goes on as one piece, and
// the rule tells only the line ends that the join changes or that may be the last.
// (Two pieces a line took 55% of the run on 20 MB of ordinary lines.)
void JoinLinesStage::Put(std::string_view bytes, ByteSink next) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (!ended_) {
    rule_.Settle(p, end);
    // The run ends at a line end other than CR LF, or at one that nothing but byte 26
    // or the end of these bytes follows.
    const char* q = p;
    for (;;) {
      q = FindLineEnd(q, end, kEndOfFile);
      if (end - q < 3 || q[0] != '\r' || q[1] != '\n' || q[2] == kEndOfFile) break;
      q += 2;
    }
    if (q != p) {
      if (endPending_) out_.Emit(ENDL, next);
      endPending_ = false;
      out_.Emit(std::string_view(p, static_cast<std::size_t>(q - p)), next);
      p = q;
    }
    const LineRule::Kind kind = rule_.NextLine(p, end).end;  // a line of no text: p is at its end
    if (kind == LineRule::kMore) break;
    if (kind == LineRule::kStop) {
      ended_ = true;
      break;
    }
    // A line end goes out as CR LF once another line is seen: none after the last.
    if (endPending_) out_.Emit(ENDL, next);
    endPending_ = true;
  }
  out_.Flush(next);
}

void ReplaceAllStage::Put(std::string_view bytes, ByteSink next) {
  const std::size_t longest = old_.size();
  std::size_t from = 0;  // where `bytes` is still to be scanned
  if (!held_.empty()) {
    // The held bytes, with as many of the new ones as a match that starts in them
    // needs: a few bytes, however long the stream.
    const std::size_t held = held_.size();
    held_.append(bytes.substr(0, longest - 1));
    const std::size_t decide = held_.size() >= longest ? std::min(held, held_.size() - longest + 1) : 0;
    const std::size_t told = Scan(held_, 0, decide, next);
    if (told < held) {  // too few new bytes to tell the rest: all of them are held now
      held_.erase(0, told);
      out_.Flush(next);
      return;
    }
    from = told - held;
    held_.clear();
  }
  const std::size_t decide = bytes.size() >= longest ? bytes.size() - longest + 1 : 0;
  // `from` lies within the bytes: a match begun in the held ones takes fewer than
  // `longest` of them.
  const std::size_t told = Scan(bytes, from, std::max(decide, from), next);
  if (told < bytes.size()) held_.assign(bytes.substr(told));
  out_.Flush(next);
}

void ReplaceAllStage::End(ByteSink next) {
  out_.Emit(held_, next);
  held_.clear();
  out_.Flush(next);
}

// Hands on `text` from `from`, each match that starts before `decide` replaced; gives
// where the rest, which a match may still begin in, starts (`decide`, or after a match).
std::size_t ReplaceAllStage::Scan(std::string_view text, std::size_t from, std::size_t decide, ByteSink next) {
  std::size_t done = from;
  for (std::size_t hit = finder_.Next(text, from, decide); hit != std::string_view::npos;
       hit = finder_.Next(text, done, decide)) {
    out_.Emit(text.substr(done, hit - done), next);
    out_.Emit(new_, next);
    done = hit + old_.size();
  }
  const std::size_t told = std::max(done, decide);
  out_.Emit(text.substr(done, told - done), next);
  return told;
}

// Where every line end is a CR LF, the lines up to a NUL are what the save writes: they
// go on as they stand. Gives what is left, from the NUL on. (Without it 100 MB of
// ordinary lines take 1.18 to 1.25 times as long and 1.59 times the instructions, one
// 50 MB line 1.07 times: bench/ablate.py, no-split-fast, one processor.)
std::string_view SplitLinesStage::PassCrLfLines(std::string_view bytes, ByteSink next) {
  const void* const nul = std::memchr(bytes.data(), '\0', bytes.size());
  const std::size_t upto = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) : bytes.size();
  if (upto > 0) {
    out_.Emit(bytes.substr(0, upto), next);
    started_ = true;
    open_ = bytes[upto - 1] != '\n';
  }
  return bytes.substr(upto);
}

void SplitLinesStage::Put(std::string_view bytes, ByteSink next) {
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

namespace {

// Whether a pair holds a byte that the line rules look at.
bool HoldsLineBytes(const TReplacement& pair) {
  constexpr std::string_view kLineBytes("\r\n\0", 3);
  return pair.oldPart.find_first_of(kLineBytes) != std::string_view::npos ||
         pair.newPart.find_first_of(kLineBytes) != std::string_view::npos;
}

}  // namespace

TextPipeline::TextPipeline(std::span<const TReplacement> pairs, bool ignoreCase, ByteSink sink)
    : sink_(sink), split_(std::none_of(pairs.begin(), pairs.end(), HoldsLineBytes)) {
  for (const TReplacement& pair : pairs)
    if (!pair.oldPart.empty()) replaces_.emplace_back(pair.oldPart, pair.newPart, ignoreCase);
}

void TextPipeline::Pass(std::size_t stage, std::string_view bytes) {
  if (stage > replaces_.size()) return split_.Put(bytes, sink_);
  ToStage next{this, stage + 1};
  replaces_[stage - 1].Put(bytes, ByteSink(next));
}

void TextPipeline::Put(std::string_view bytes) {
  ToStage next{this, 1};
  join_.Put(bytes, ByteSink(next));
}

void TextPipeline::End() {
  ToStage toFirst{this, 1};
  join_.End(ByteSink(toFirst));
  for (std::size_t k = 0; k < replaces_.size(); ++k) {
    ToStage next{this, k + 2};
    replaces_[k].End(ByteSink(next));
  }
  split_.End(sink_);
}

}  // namespace ryl
