// Fuzz target: the colour-tag writer and the parser of colour names.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "FuzzCheck.h"
#include "ryl/Console.h"

namespace {

using namespace ryl;

std::string Captured;
bool CaptureBytes(std::string_view bytes) {
  Captured.append(bytes);
  return true;
}

std::string Write(std::string_view text, bool colors) {
  Captured.clear();
  ConSetOutputSink(CaptureBytes, {false, colors, 0x07});
  ConWriteTaggedText(text);
  ConFlush();
  return Captured;
}

// Removes the escape sequences that a colour terminal receives.
std::string WithoutSgr(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b') {
      i = s.find('m', i);
      if (i == std::string::npos) break;
      continue;
    }
    out += s[i];
  }
  return out;
}

bool IsColor(TConsoleColor c) { return c < 16 || c == ColorUnchanged; }

void CheckSpec(const std::string& a, const std::string& b) {
  TConsoleColor fg = 0, bg = 0, aFg = 0, aBg = 0, bFg = 0, bBg = 0;
  ConParseColorSpec(a + "," + b, fg, bg);
  FUZZ_CHECK(IsColor(fg) && IsColor(bg));
  if (a.find(',') != std::string::npos) return;
  ConParseColorSpec(a, aFg, aBg);
  FUZZ_CHECK(aBg == ColorUnchanged && fg == aFg);  // the parts are read apart
  if (b.find(',') != std::string::npos) return;
  ConParseColorSpec(b, bFg, bBg);
  FUZZ_CHECK(bg == bFg);  // a background is named as a foreground is
}

// Builds a text of plain pieces and well-formed tags and what it must show.
void CheckWellFormed(FuzzedDataProvider& in) {
  static const char* kSpecs[] = {"red", "white,dark blue", ",cyan", "nonsense", "", "Light_Red FG,dark-blue BG"};
  std::string text, shown;
  while (in.remaining_bytes() > 0) {
    std::string piece = in.ConsumeRandomLengthString(40);
    std::string clean;
    for (char c : piece)
      if (c != '<' && c != '>' && c != '\x1b') clean += c;
    if (in.ConsumeBool()) {
      text += "<color=" + std::string(kSpecs[in.ConsumeIntegralInRange<std::size_t>(0, 5)]) + ">" + clean + "</color>";
    } else {
      text += clean;
    }
    shown += clean;
  }
  FUZZ_CHECK(Write(text, false) == shown);
  FUZZ_CHECK(WithoutSgr(Write(text, true)) == shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string plain = Write(text, false);
  const std::string colored = Write(text, true);
  FUZZ_CHECK(plain.size() <= text.size());
  if (text.find("<color=") == std::string::npos) FUZZ_CHECK(plain == text);
  if (text.find('\x1b') == std::string::npos) FUZZ_CHECK(WithoutSgr(colored) == plain);
  // No colour outlives the text.
  FUZZ_CHECK(ConCurrentAttributes() == ConDefaultAttributes());

  FuzzedDataProvider in(data, size);
  const std::string a = in.ConsumeRandomLengthString(30);
  CheckSpec(a, in.ConsumeRandomLengthString(30));
  CheckWellFormed(in);
  return 0;
}
