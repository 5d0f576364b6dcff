// A template's bytes to its output as a stream of stages: the load's line rule, ReplaceAll
// of each pair in turn, the save's line rule. Each holds back only what a match could
// still need and hands the rest on as it is made: what the string list's load, GetText,
// ReplaceEach, SetText and save give, in time linear in the bytes and bounded memory.
#pragma once

#include <cstddef>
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
class ByteSink {
 public:
  template <typename F>
  requires(!std::is_same_v<std::remove_cv_t<F>, ByteSink>)  // a ByteSink is copied, never wrapped in another
      explicit ByteSink(F& f)
      : object_(&f), call_([](void* object, std::string_view bytes) { (*static_cast<F*>(object))(bytes); }) {}
  void operator()(std::string_view bytes) const { call_(object_, bytes); }

 private:
  void* object_;
  void (*call_)(void*, std::string_view);
};

/// A stage's small pieces gathered: from 4 KiB a copy costs more than the next call.
using StageGather = TextGather<4096>;

/// The load's line rule: a line ends at CR LF, LF or a lone CR; byte 26 ends the bytes;
/// the lines are joined with CR LF, none after the last.
class JoinLinesStage {
 public:
  void Put(std::string_view bytes, ByteSink next);
  /// The last line end is not one: what else is held goes on.
  void End(ByteSink next) { out_.Flush(next); }
  /// True once byte 26 was seen: nothing after it counts.
  bool Ended() const { return ended_; }

 private:
  StageGather out_;
  LineRule rule_{kEndOfFile};
  bool endPending_ = false;  // a line ended: its CR LF goes out once another line is seen
  bool ended_ = false;
};

/// ReplaceAll of one pair on a stream: left to right, without overlaps, what it puts in
/// never searched again. It holds back fewer bytes than the old part, where it may begin.
class ReplaceAllStage {
 public:
  ReplaceAllStage(std::string_view oldPart, std::string_view newPart, bool ignoreCase)
      : old_(oldPart), new_(newPart), finder_(oldPart, ignoreCase) {}

  void Put(std::string_view bytes, ByteSink next);
  /// What is held goes on: no match can begin in it now.
  void End(ByteSink next);

 private:
  std::size_t Scan(std::string_view text, std::size_t from, std::size_t decide, ByteSink next);

  std::string_view old_, new_;
  PartFinder finder_;
  StageGather out_;
  std::string held_;
};

/// SetText's and the save's line rule: a line ends at CR LF, LF or a lone CR; NUL ends
/// the text (a line begins at its start whatever stands there, and after a line end
/// where anything but NUL follows); every line is written with CR LF after it.
class SplitLinesStage {
 public:
  /// `crLfOnly`: every line end that comes is a CR LF (no pair holds a CR, an LF or a
  /// NUL), so the bytes go on as they stand up to a NUL.
  explicit SplitLinesStage(bool crLfOnly) : crLfOnly_(crLfOnly) {}
  void Put(std::string_view bytes, ByteSink next);
  void End(ByteSink next) {
    if (open_) out_.Emit(ENDL, next);
    out_.Flush(next);
  }
  /// True once a NUL ended the text: nothing after it reaches the output.
  bool Ended() const { return ended_; }

 private:
  std::string_view PassCrLfLines(std::string_view bytes, ByteSink next);

  StageGather out_;
  LineRule rule_{'\0'};
  bool started_ = false;  // a byte of the text came
  bool open_ = false;     // a line is begun and not ended
  bool ended_ = false;
  bool crLfOnly_;
};

/// The stages in their order, fed a template's bytes; what they make goes to the sink.
class TextPipeline {
 public:
  TextPipeline(std::span<const TReplacement> pairs, bool ignoreCase, ByteSink sink);

  void Put(std::string_view bytes);
  void End();
  /// True once byte 26 or a NUL ended the output: what is put now is dropped.
  bool Ended() const { return join_.Ended() || split_.Ended(); }

 private:
  // Where stage k hands on, for the length of one call: stage k + 1, the replacements
  // and then the split.
  struct ToStage {
    TextPipeline* pipeline;
    std::size_t next;
    void operator()(std::string_view bytes) const { pipeline->Pass(next, bytes); }
  };
  void Pass(std::size_t stage, std::string_view bytes);

  ByteSink sink_;
  JoinLinesStage join_;
  std::vector<ReplaceAllStage> replaces_;
  SplitLinesStage split_;
};

}  // namespace ryl
