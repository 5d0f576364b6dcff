// A template's bytes to its output as a stream: the load's line rule, ReplaceAll of each
// pair in turn and the save's line rule, each a stage that holds back only what a match
// could still need (a CR for a line rule, the old part less one byte for a replacement)
// and hands the rest on as it is made. Composed, they give what the string list's load,
// GetText, ReplaceAll of each pair, SetText and save give, in time linear in the bytes
// and in memory that no template or value makes grow. Where no text can tell them
// apart, one stage replaces every pair in one scan (ReplaceEachStage.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Lines.h"
#include "PartFinder.h"
#include "TextGather.h"
#include "ryl/Strings.h"

namespace ryl {

/// Where a stage hands its bytes on: a callable that the caller keeps alive.
class TextNext {
 public:
  template <typename F>
  requires(!std::is_same_v<std::remove_cv_t<F>, TextNext>)  // a TextNext is copied, never wrapped in another
      explicit TextNext(F& f)
      : object_(&f), call_([](void* object, std::string_view bytes) { (*static_cast<F*>(object))(bytes); }) {}
  void operator()(std::string_view bytes) const { call_(object_, bytes); }

 private:
  void* object_;
  void (*call_)(void*, std::string_view);
};

/// What a stage gathers its small pieces into: a piece of 4 KiB or more goes on as it
/// stands, where a copy would cost more than the next stage's call.
using StageGather = TextGather<4096>;

/// The load's line rule: a line ends at CR LF, LF or a lone CR; byte 26 ends the bytes;
/// the lines are joined with CR LF, none after the last.
class JoinLinesStage {
 public:
  /// Hands on what `bytes` make; a CR at their end waits for what comes after it.
  void Put(std::string_view bytes, TextNext next);
  /// Hands on what is held: the last line end is not one.
  void End(TextNext next) { out_.Flush(next); }

 private:
  StageGather out_;
  LineRule rule_{kEndOfFile};
  bool endPending_ = false;  // a line ended: its CR LF goes out once another line is seen
  bool ended_ = false;
};

/// What every replacing stage does with the bytes it is given, around the Stage's own
/// `Scan(text, from, decide, next)`, which tells every start below `decide`, hands on
/// through `out_` what it told and gives where the untold rest begins (at `decide` or
/// later). It holds back the bytes where a part of up to `Longest()` bytes may begin
/// but cannot be told yet: fewer than that many.
template <typename Stage>
class ReplacingStage {
 public:
  void Put(std::string_view bytes, TextNext next) {
    const std::size_t longest = self().Longest();
    std::size_t from = 0;  // where `bytes` is still to be scanned
    if (!held_.empty()) {
      // The held bytes, with as many of the new ones as a part that starts in them
      // needs: a few bytes, however long the stream.
      const std::size_t held = held_.size();
      held_.append(bytes.substr(0, longest - 1));
      const std::size_t decide = held_.size() >= longest ? std::min(held, held_.size() - longest + 1) : 0;
      const std::size_t told = self().Scan(held_, 0, decide, next);
      if (told < held) {  // too few new bytes to tell the rest: all of them are held now
        held_.erase(0, told);
        out_.Flush(next);
        return;
      }
      from = told - held;
      held_.clear();
    }
    const std::size_t decide = bytes.size() >= longest ? bytes.size() - longest + 1 : 0;
    // `from` lies within the bytes: a part begun in the held ones takes fewer than
    // `longest` of them.
    const std::size_t told = self().Scan(bytes, from, std::max(decide, from), next);
    if (told < bytes.size()) held_.assign(bytes.substr(told));
    out_.Flush(next);
  }
  /// The stream ends: what is held is scanned to its end, since every start in it can
  /// be told now (a shorter part may stand there).
  void End(TextNext next) {
    self().Scan(held_, 0, held_.size(), next);
    held_.clear();
    out_.Flush(next);
  }

 protected:
  StageGather out_;

 private:
  Stage& self() { return static_cast<Stage&>(*this); }

  std::string held_;
};

/// ReplaceAll of one pair on a stream: left to right, without overlaps, what it puts in
/// never searched again.
class ReplaceStage : public ReplacingStage<ReplaceStage> {
 public:
  ReplaceStage(std::string_view oldPart, std::string_view newPart, bool ignoreCase)
      : old_(oldPart), new_(newPart), finder_(std::make_unique<PartFinder>(oldPart, ignoreCase)) {}

 private:
  friend ReplacingStage;
  std::size_t Longest() const { return old_.size(); }
  std::size_t Scan(std::string_view text, std::size_t from, std::size_t decide, TextNext next);

  std::string_view old_, new_;
  std::unique_ptr<PartFinder> finder_;  // made once: what the old part was made into
};

/// SetText's and the save's line rule: a line ends at CR LF, LF or a lone CR; NUL ends
/// the text (a line begins at its start whatever stands there, and after a line end
/// where anything but NUL follows); every line is written with CR LF after it.
class SplitLinesStage {
 public:
  /// Told that every line end of what comes is a CR LF (the load joined the lines so,
  /// and no replacement adds or takes a CR, an LF or a NUL): the bytes then go on as
  /// they stand up to a NUL.
  void SetCrLfOnly(bool crLfOnly) { crLfOnly_ = crLfOnly; }
  void Put(std::string_view bytes, TextNext next);
  void End(TextNext next) {
    if (open_) out_.Emit(ENDL, next);
    out_.Flush(next);
  }

 private:
  std::string_view PassCrLfLines(std::string_view bytes, TextNext next);

  StageGather out_;
  LineRule rule_{'\0'};
  bool started_ = false;  // a byte of the text came
  bool open_ = false;     // a line is begun and not ended
  bool ended_ = false;
  bool crLfOnly_ = false;
};

class ReplaceEachStage;

/// The stages in their order, fed a template's bytes; what they make goes to the sink.
/// Each run of pairs that ReplaceEachStage fits is one replace stage, where `oneScan`
/// allows it (the tests compare the two forms).
class TextPipeline {
 public:
  TextPipeline(std::span<const TReplacement> pairs, bool ignoreCase, TextNext sink, bool oneScan = true);
  TextPipeline(const TextPipeline&) = delete;  ///< its stages hand on to one another
  TextPipeline& operator=(const TextPipeline&) = delete;
  ~TextPipeline();

  void Put(std::string_view bytes);
  void End();

 private:
  // What stage k hands on goes to stage k + 1: the replacements, then the split.
  struct ToStage {
    TextPipeline* pipeline;
    std::size_t next;
    void operator()(std::string_view bytes) const { pipeline->Pass(next, bytes); }
  };
  void Pass(std::size_t stage, std::string_view bytes);

  // A replace stage: one pair's, or the one scan of a run of pairs that it fits.
  struct Replacer {
    std::unique_ptr<ReplaceStage> one;
    std::unique_ptr<ReplaceEachStage> each;
  };

  TextNext sink_;
  JoinLinesStage join_;
  std::vector<Replacer> replaces_;
  std::vector<ToStage> toStage_;  // toStage_[k] hands on to stage k + 1
  SplitLinesStage split_;
};

}  // namespace ryl
