// A template's bytes to its output as a stream of stages (TextPipeline.h).
#include "TextPipeline.h"

#include <algorithm>
#include <cstring>

#include "ReplaceEachStage.h"

namespace ryl {

void JoinLinesStage::Put(std::string_view bytes, TextNext next) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (!ended_) {
    const LineRule::Line line = rule_.NextLine(p, end);
    // A line end goes out as CR LF once another line is seen: none after the last.
    if (!line.text.empty()) {
      if (endPending_) out_.Emit(ENDL, next);
      endPending_ = false;
      out_.Emit(line.text, next);
    }
    if (line.end == LineRule::kMore) break;
    if (line.end == LineRule::kStop) {
      ended_ = true;
      break;
    }
    if (endPending_) out_.Emit(ENDL, next);
    endPending_ = true;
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

// Where every line end is a CR LF, the lines up to a NUL are what the save writes: they
// go on as they stand. Gives what is left, from the NUL on. (Without it 100 MB of
// ordinary lines take 1.30 times as long, 50 MB of dense placeholders 1.15 times:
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

TextPipeline::TextPipeline(std::span<const TReplacement> pairs, bool ignoreCase, TextNext sink, bool oneScan)
    : sink_(sink) {
  std::vector<TReplacement> replaced;  // the pairs with an old part, in their order
  for (const TReplacement& pair : pairs)
    if (!pair.oldPart.empty()) replaced.push_back(pair);
  for (std::size_t k = 0; k < replaced.size();) {
    const auto rest = std::span<const TReplacement>(replaced).subspan(k);
    const std::size_t run = oneScan ? ReplaceEachStage::FittingRun(rest, ignoreCase) : 0;
    Replacer& stage = replaces_.emplace_back();
    if (run > 0)
      stage.each = std::make_unique<ReplaceEachStage>(rest.first(run), ignoreCase);
    else
      stage.one = std::make_unique<ReplaceStage>(rest[0].oldPart, rest[0].newPart, ignoreCase);
    k += std::max<std::size_t>(run, 1);
  }
  for (std::size_t k = 0; k <= replaces_.size(); ++k) toStage_.push_back({this, k + 1});
  constexpr std::string_view kLineBytes("\r\n\0", 3);
  split_.SetCrLfOnly(std::none_of(pairs.begin(), pairs.end(), [&](const TReplacement& pair) {
    return pair.oldPart.find_first_of(kLineBytes) != std::string_view::npos ||
           pair.newPart.find_first_of(kLineBytes) != std::string_view::npos;
  }));
}

TextPipeline::~TextPipeline() = default;

void TextPipeline::Pass(std::size_t stage, std::string_view bytes) {
  if (stage > replaces_.size()) return split_.Put(bytes, sink_);
  const Replacer& replacer = replaces_[stage - 1];
  if (replacer.each) return replacer.each->Put(bytes, TextNext(toStage_[stage]));
  replacer.one->Put(bytes, TextNext(toStage_[stage]));
}

void TextPipeline::Put(std::string_view bytes) { join_.Put(bytes, TextNext(toStage_[0])); }

void TextPipeline::End() {
  join_.End(TextNext(toStage_[0]));
  for (std::size_t k = 0; k < replaces_.size(); ++k) {
    const TextNext next(toStage_[k + 1]);
    if (replaces_[k].each)
      replaces_[k].each->End(next);
    else
      replaces_[k].one->End(next);
  }
  split_.End(sink_);
}

}  // namespace ryl
