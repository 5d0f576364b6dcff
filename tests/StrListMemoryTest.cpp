// Tests of the memory the string list holds, seen through every allocation of this
// program: a binary of its own, since it replaces the global operator new and delete.
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "ryl/StrList.h"
#include "ryl/Strings.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Each block carries its size in front, for the delete that is not told it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = liveBytes.fetch_add(size) + size;
  for (std::size_t peak = peakBytes.load(); now > peak && !peakBytes.compare_exchange_weak(peak, now);) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Release(void* p) {
  if (!p) return;
  void* block = static_cast<char*>(p) - kHeader;
  liveBytes.fetch_sub(*static_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace ryl {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Some tools (valgrind) put their own operator new in place of the program's; then
// there is nothing to measure here.
bool AllocationsAreSeen() {
  const std::size_t before = liveBytes.load();
  auto* probe = new std::string(1 << 20, 'x');
  const bool seen = liveBytes.load() >= before + (1 << 20);
  delete probe;
  return seen;
}

std::string ManyLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST(StrListMemoryTest, AlternatingLongAndShortTextsHoldOnlyWhatTheListHolds) {
  if (!AllocationsAreSeen()) GTEST_SKIP() << "allocations are not seen in this build";
  const std::string longText = ManyLines(100000);
  const std::size_t base = liveBytes.load();
  TRyStrList list;
  std::size_t firstLong = 0;
  for (int round = 0; round < 40; ++round) {
    list.SetText(std::string(longText));
    ASSERT_EQ(list.First()->Str, "line 0");  // every item made, with its node
    const std::size_t heldLong = liveBytes.load() - base;
    if (round == 0) firstLong = heldLong;
    EXPECT_LE(heldLong, firstLong + firstLong / 10) << "round " << round;
    list.SetText("one line");
    ASSERT_EQ(list.Count(), 1);
    ASSERT_EQ(list.First()->Str, "one line");
    EXPECT_LT(liveBytes.load() - base, std::size_t{64} << 10) << "round " << round << ": a list of one item";
  }
}

// The generator's one pass from template to output holds a few blocks, whatever the
// template's size and however long a value: never the template, never the output.
TEST(StrListMemoryTest, TheOnePassHoldsBlocksNotTheTemplate) {
  if (!AllocationsAreSeen()) GTEST_SKIP() << "allocations are not seen in this build";
  TempDir dir;
  std::string bytes;
  for (int i = 0; bytes.size() < (8u << 20); ++i)
    bytes += "  Unit" + std::to_string(i) + " in '<LibPrefix>Unit.pas'" + (i % 10 == 0 ? ", {<DESCRIPTION>}" : "") +
             (i % 2 ? "\r\n" : "\n");
  WriteBytes(dir.File("in.dpk"), bytes);
  // A first save makes what every save uses again: the entry that notes a pending
  // temporary file for the signal handlers, kept for the whole run.
  TRyStrList().SaveToFile(dir.File("warm.dpk"));
  const std::string longValue(4500, 'v');  // 100 MB out in all
  for (const std::string_view description : {std::string_view("Widgets runtime"), std::string_view(longValue)}) {
    const std::size_t base = liveBytes.load();
    peakBytes.store(base);
    const std::array<TReplacement, 4> pairs = {
        {{"<DESCRIPTION>", description}, {"<LIBPREFIX>", "My"}, {"<LIBSUFFIX>", "D290"}, {"<LIBVERSION>", "29.0"}}};
    ReplaceInTextFile(dir.File("in.dpk"), dir.File("out.dpk"), pairs, true);
    const std::size_t peak = peakBytes.load() - base;
    EXPECT_LT(peak, std::size_t{2} << 20) << "peak " << peak << " for " << bytes.size();
    EXPECT_EQ(liveBytes.load(), base);
  }
  const std::string saved = ReadBytes(dir.File("out.dpk"));
  EXPECT_EQ(saved.find('<'), std::string::npos);
  EXPECT_EQ(saved.rfind("  Unit0 in 'MyUnit.pas', {" + longValue + "}\r\n  Unit1 in 'MyUnit.pas'\r\n", 0), 0u);
}

}  // namespace
}  // namespace ryl
