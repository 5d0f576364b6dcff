// Tests of the string list: line rules, text conversion, files, hashes and the position index.
#include "ryl/StrList.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <span>
#define XXH_INLINE_ALL  // the reference implementation, compiled in
#include <xxhash.h>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "ryl/Errors.h"
#include "ryl/Strings.h"

namespace ryl {
namespace {

using Items = std::vector<std::string>;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

Items ItemsOf(const TRyStrList& list) {
  Items items;
  for (PSLItem item = list.First(); item; item = item->Next) items.emplace_back(item->Str);
  return items;
}

// Checks the chain, the positions and the index against each other.
void ExpectConsistent(const TRyStrList& list) {
  std::int32_t k = 0;
  PSLItem prev = nullptr;
  std::int32_t firstBroken = -1;  // one report, not one per item of a long list
  for (PSLItem item = list.First(); item; item = item->Next, ++k) {
    if (firstBroken < 0 && (item->ItemIndex != k || item->Prev != prev)) firstBroken = k;
    prev = item;
  }
  EXPECT_EQ(firstBroken, -1) << "position or back link wrong from this item on";
  EXPECT_EQ(k, list.Count());
  EXPECT_EQ(list.Last(), prev);
  const std::int32_t n = list.Count();
  const std::size_t expectedIndex = n == 0 ? 0 : static_cast<std::size_t>((n - 1) / list.IndexStep());
  ASSERT_EQ(list.PosIndex().size(), expectedIndex);
  for (std::size_t i = 0; i < list.PosIndex().size(); ++i)
    EXPECT_EQ(list.PosIndex()[i]->ItemIndex, list.IndexStep() * static_cast<std::int32_t>(i + 1));
}

struct LinesCase {
  std::string bytes;
  Items expected;
};

TEST(StrListLoadTest, LineRules) {
  const LinesCase cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR ends two lines
      {"a\rb", {"a", "b"}},
      {"a\032b", {"a"}},  // byte 26 ends the file
      {"\x1A", {}},
      {"a\r\n\032b", {"a"}},
      {"a\r\x1A\n", {"a"}},
      {"", {}},
      {"\r\n", {""}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"a", {"a"}},
      {"\r\r\n\n", {"", "", ""}},
      {std::string("a\0b\r\nc", 6), {std::string("a\0b", 3), "c"}},  // NUL is an ordinary byte here
      {"\xEF\xBB\xBFunit X;\n", {"\xEF\xBB\xBFunit X;"}},            // a BOM is part of the first line
      {"\x80\xFF\n", {"\x80\xFF"}},
  };
  TempDir dir;
  for (const LinesCase& c : cases) {
    WriteBytes(dir.File("in.txt"), c.bytes);
    TRyStrList list;
    list.LoadFromFile(dir.File("in.txt"));
    EXPECT_EQ(ItemsOf(list), c.expected) << "bytes: " << c.bytes;
    ExpectConsistent(list);
  }
}

TEST(StrListLoadTest, LineEndsAcrossBlockBoundaries) {
  // A CR as the last byte of one sixteen-byte block of the line scan and its LF as the
  // first of the next, and the pair one byte either side, must still end a single line.
  constexpr std::size_t kBlock = 1 << 20;
  TempDir dir;
  for (std::size_t crAt : {kBlock - 1, kBlock - 2, kBlock}) {
    std::string bytes(crAt, 'x');
    bytes += "\r\nnext\r\x1A";
    WriteBytes(dir.File("in.txt"), bytes);
    TRyStrList list;
    list.LoadFromFile(dir.File("in.txt"));
    ASSERT_EQ(list.Count(), 2) << crAt;
    EXPECT_EQ(list.First()->Str.size(), crAt);
    EXPECT_EQ(list.Last()->Str, "next");
  }
}

// The line rules, one byte at a time: what a load (`stop` byte 26) or SetText (`stop`
// NUL) must give however it goes about it.
Items LinesModel(const std::string& b, char stop) {
  Items out;
  std::size_t i = 0;
  while (i < b.size() && b[i] != stop) {
    std::size_t j = i;
    while (j < b.size() && b[j] != '\r' && b[j] != '\n' && b[j] != stop) ++j;
    out.push_back(b.substr(i, j - i));
    if (j == b.size() || b[j] == stop) break;
    i = j + 1;
    if (b[j] == '\r' && i < b.size() && b[i] == '\n') ++i;
  }
  if (stop == '\0' && out.empty() && !b.empty()) out.emplace_back();  // a text always has a line
  return out;
}

Items FileLinesModel(const std::string& b) { return LinesModel(b, '\x1A'); }

// Whether the list's items are the model's lines, compared one by one as they come.
// The items joined, the separator between each two of them.
std::string Joined(const Items& items, const std::string& separator) {
  std::string text;
  for (std::size_t k = 0; k < items.size(); ++k) text += (k > 0 ? separator : "") + items[k];
  return text;
}

::testing::AssertionResult HoldsLinesOf(const TRyStrList& list, const std::string& bytes, char stop) {
  const Items expected = LinesModel(bytes, stop);
  std::size_t k = 0;
  for (PSLItem item = list.First(); item; item = item->Next, ++k)
    if (k >= expected.size() || item->Str != expected[k])
      return ::testing::AssertionFailure() << "item " << k << " differs";
  if (k != expected.size()) return ::testing::AssertionFailure() << k << " items, not " << expected.size();
  return ::testing::AssertionSuccess();
}

// Bytes that put every kind of line end, a stop byte and long and short lines where
// the scans change from sixteen bytes at a time to one.
std::vector<std::string> ModelInputs() {
  constexpr std::size_t kSize = 70000;
  auto repeated = [](const std::string& unit) {
    std::string bytes;
    while (bytes.size() < kSize) bytes += unit;
    return bytes;
  };
  std::mt19937 rng(7);
  std::string mixed;
  const std::string pieces[] = {
      "\r\n", "\n", "\r", "\n\r", "\r\r\n", "word", "a longer run of words", std::string("\0", 1), "\xE9\xFF"};
  while (mixed.size() < kSize) mixed += pieces[rng() % std::size(pieces)];
  std::string stopped = mixed;
  stopped[kSize / 3] = '\x1A';  // ends a file a third of the way in
  std::string stoppedAtLineStart = repeated("ab\n");
  stoppedAtLineStart[kSize / 2 / 3 * 3] = '\x1A';
  std::string nulInside = mixed;  // ends a text, not a file
  nulInside[kSize / 2] = '\0';
  return {
      repeated("\r\n"),
      repeated("\n\r"),
      repeated("x\r\n"),
      repeated("\r\r\n"),
      repeated("line\n"),
      repeated(std::string(70, 'w') + "\n"),  // LF line ends the room of a load can take in place
      mixed,
      stopped,
      stoppedAtLineStart,
      std::string(kSize, 'q'),         // one line, no line end
      std::string(kSize, 'q') + "\r",  // one line ended by a lone CR
      repeated("ab\r\n") + "tail",     // a last line without a line end
      nulInside,
      std::string("\0", 1) + mixed,    // a text that begins with NUL
      std::string("\x1A", 1) + mixed,  // a file that begins with byte 26
      "",
      "\r\n",
      "a",
      std::string("\0", 1),
  };
}

// However the list comes to its items and whichever way they leave it, they are the
// model's lines: counted, joined or saved before any item has been asked for or after,
// joined into a copy or where they stand, loaded or set.
TEST(StrListModelTest, EveryRouteGivesTheModelsLines) {
  TempDir dir;
  const std::string in = dir.File("in.txt"), out = dir.File("out.txt");
  const std::vector<std::string> inputs = ModelInputs();
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const std::string& bytes = inputs[k];
    WriteBytes(in, bytes);
    for (const char stop : {'\x1A', '\0'}) {
      const Items lines = LinesModel(bytes, stop);
      auto fill = [&](TRyStrList& list) {
        if (stop == '\0')
          list.SetText(std::string(bytes));
        else
          list.LoadFromFile(in);
      };
      const std::string route = "input " + std::to_string(k) + (stop == '\0' ? ", SetText" : ", LoadFromFile");
      for (const bool itemsFirst : {false, true}) {
        SCOPED_TRACE(route + (itemsFirst ? ", items made first" : ", no item asked for"));
        TRyStrList list;
        fill(list);
        if (itemsFirst) {
          ASSERT_TRUE(HoldsLinesOf(list, bytes, stop));
        }
        EXPECT_EQ(list.Count(), static_cast<std::int32_t>(lines.size()));
        for (const char* lineBreak : {"\r\n", "\n", "", "<br>"}) {
          list.SetLineBreak(lineBreak);
          ASSERT_TRUE(list.GetText() == Joined(lines, lineBreak)) << "line break of " << std::strlen(lineBreak);
        }
        list.SetLineBreak("\r\n");
        list.SaveToFile(out);
        ASSERT_TRUE(ReadBytes(out) == (lines.empty() ? "" : Joined(lines, "\r\n") + "\r\n"));
        ASSERT_TRUE(HoldsLinesOf(list, bytes, stop));
        ExpectConsistent(list);
        list.Add("after");  // the list goes on as any other
        EXPECT_EQ(list.Last()->Str, "after");
        EXPECT_EQ(list.Last()->ItemIndex, list.Count() - 1);
      }
      // A list about to be filled anew gives its text away, and is empty afterwards: its
      // line ends made CR LF in its own storage where there is room, or in a copy.
      for (const char* lineBreak : {"\r\n", "\n", "", "<br>", "roomy"}) {
        const bool roomy = std::string_view(lineBreak) == "roomy";
        if (roomy) lineBreak = "\r\n";
        SCOPED_TRACE(route + ", text given away, line break of " + std::to_string(std::strlen(lineBreak)) +
                     (roomy ? ", room to grow" : ""));
        TRyStrList list;
        if (roomy && stop == '\0') {
          std::string text = bytes;
          text.reserve(2 * text.size() + 16);
          list.SetText(std::move(text));
        } else {
          fill(list);
        }
        list.SetLineBreak(lineBreak);
        ASSERT_TRUE(std::move(list).GetText() == Joined(lines, lineBreak));
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.First(), nullptr);
        EXPECT_TRUE(list.GetText().empty());
        list.SetText("again");
        EXPECT_EQ(ItemsOf(list), Items{"again"});
      }
    }
  }
}

TEST(StrListLoadTest, ReplacesEarlierItemsAndResetsSettings) {
  TempDir dir;
  WriteBytes(dir.File("in.txt"), "x\ny\n");
  TRyStrList list;
  list.Add("old");
  list.SetLineBreak("|");
  list.LoadFromFile(dir.File("in.txt"));
  EXPECT_EQ(ItemsOf(list), (Items{"x", "y"}));
  EXPECT_EQ(list.LineBreak(), "\r\n");
}

TEST(StrListLoadTest, MissingOrUnreadableFileRaisesInOutError) {
  TempDir dir;
  TRyStrList list;
  EXPECT_THROW(list.LoadFromFile(dir.File("missing.txt")), EInOutError);
  EXPECT_THROW(list.LoadFromFile(dir.Path().string()), EInOutError);  // a directory
  try {
    list.LoadFromFile(dir.File("missing.txt"));
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos) << e.what();
  }
}

struct TextCase {
  std::string text;
  Items expected;
};

TEST(StrListSetTextTest, ItemsOverAnOldListCarryTheirOwnHashes) {
  TempDir dir;
  WriteBytes(dir.File("in.txt"), "same\nold\nsame again\nlast\n");
  TRyStrList list;
  list.LoadFromFile(dir.File("in.txt"));
  for (const std::string& text : {std::string("same\r\nnew\r\nsame again\r\nlast\r\nmore"), std::string("x\r\nsame"),
                                  std::string("same\r\nold")}) {
    list.SetText(std::string(text));
    TRyStrList fresh;
    TStringArray lines;
    SplitStr(text, lines, "\r\n");
    for (const std::string& line : lines) fresh.Add(line);
    ASSERT_EQ(ItemsOf(list), ItemsOf(fresh)) << text;
    ExpectConsistent(list);
    for (PSLItem a = list.First(), b = fresh.First(); a && b; a = a->Next, b = b->Next) {
      EXPECT_EQ(a->Hashes.SimpleHash, b->Hashes.SimpleHash) << a->Str;
      EXPECT_EQ(a->Hashes.SimpleHashCI, b->Hashes.SimpleHashCI) << a->Str;
      EXPECT_EQ(a->Hashes.XxHash, b->Hashes.XxHash) << a->Str;
      EXPECT_EQ(a->Hashes.XxHashCI, b->Hashes.XxHashCI) << a->Str;
    }
  }
}

// Checks every item's four hashes against the plain functions; false at the first wrong one.
::testing::AssertionResult HashesAreRight(const TRyStrList& list) {
  std::size_t k = 0;
  for (PSLItem item = list.First(); item; item = item->Next, ++k) {
    const std::string upper = UpperCase8(item->Str);
    const TSLHashes& h = item->Hashes;
    if (h.SimpleHash != Hash31(item->Str.data(), item->Str.size()) ||
        h.SimpleHashCI != Hash31(upper.data(), upper.size()) ||
        h.XxHash != XXH32(item->Str.data(), item->Str.size(), 0) || h.XxHashCI != XXH32(upper.data(), upper.size(), 0))
      return ::testing::AssertionFailure() << "item " << k << " has wrong hashes";
  }
  return ::testing::AssertionSuccess();
}

// Several megabytes of short lines.
std::string ManyLines() {
  std::string text;
  for (int i = 0; text.size() < (6u << 20); ++i)
    text += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x') + (i % 3 ? "\r\n" : "\n");
  return text;
}

TEST(StrListLargeTest, LargeTextsAreHashedLikeSmallOnes) {
  // The items of several megabytes are all made, and hashed, when the first is asked for.
  const std::string text = ManyLines();
  TempDir dir;
  WriteBytes(dir.File("big.txt"), text);
  TRyStrList loaded, set;
  loaded.LoadFromFile(dir.File("big.txt"));
  set.SetText(std::string(text));
  for (const TRyStrList* list : {&loaded, &set}) {
    ExpectConsistent(*list);
    EXPECT_GT(list->Count(), 100000);
    EXPECT_TRUE(HashesAreRight(*list));
  }
}

TEST(StrListLargeTest, HashesAreRightWhateverFollowsALargeLoad) {
  // Whatever follows a load, before its items are made, the items handed out carry
  // the hashes of their own texts.
  const std::string text = ManyLines();
  std::string changed = ReplaceAll(text, "line 1", "LINE-ONE", false);
  std::string longLine(5u << 20, 'a');
  std::string joined;
  for (const std::string& line : FileLinesModel(text)) joined += (joined.empty() ? "" : "\r\n") + line;
  TempDir dir;
  WriteBytes(dir.File("big.txt"), text);
  WriteBytes(dir.File("long.txt"), longLine + "\n");
  WriteBytes(dir.File("longer.txt"), std::string(24u << 20, 'z'));
  struct Step {
    const char* what;
    std::function<void(TRyStrList&)> run;
  };
  const Step steps[] = {
      {"SetText", [&](TRyStrList& l) { l.SetText(std::string(changed)); }},
      {"SetText twice",
       [&](TRyStrList& l) {
         l.SetText(std::string(changed));
         l.SetText(std::string(text) + "tail");
       }},
      {"SetText of fewer lines", [&](TRyStrList& l) { l.SetText(changed.substr(0, changed.size() / 3)); }},
      {"Add", [&](TRyStrList& l) { l.Add("added"); }},
      {"GetText", [&](TRyStrList& l) { EXPECT_EQ(l.GetText(), joined); }},
      {"LoadFromFile", [&](TRyStrList& l) { l.LoadFromFile(dir.File("long.txt")); }},
      {"SetText of the long line changed",
       [&](TRyStrList& l) {
         l.LoadFromFile(dir.File("long.txt"));
         l.SetText("b" + longLine);
       }},
      {"SetText after a longer line",
       [&](TRyStrList& l) {
         l.LoadFromFile(dir.File("longer.txt"));
         l.SetText(std::string(longLine));
       }},
      {"Clear", [&](TRyStrList& l) { l.Clear(); }},
  };
  for (const Step& step : steps) {
    TRyStrList list;
    list.LoadFromFile(dir.File("big.txt"));
    step.run(list);
    ExpectConsistent(list);
    EXPECT_TRUE(HashesAreRight(list)) << step.what;
  }
}

// A loaded list keeps what it read, whatever later happens to the file: items that
// pointed into the file's bytes would change with it or, once it is cut short, crash.
TEST(StrListLoadTest, ItemsDependOnNothingOutsideTheList) {
  TempDir dir;
  const std::string name = dir.File("in.txt");
  for (const std::string& original : {std::string("one\ntwo\nthree\n"), ManyLines()}) {
    SCOPED_TRACE(original.size());
    WriteBytes(name, original);
    TRyStrList list;
    list.LoadFromFile(name);
    const std::string before = list.GetText();
    {
      // Rewritten in place, then cut short, as another process could do.
      std::FILE* file = std::fopen(name.c_str(), "r+b");
      ASSERT_NE(file, nullptr);
      const std::string other(original.size(), 'z');
      std::fwrite(other.data(), 1, other.size(), file);
      std::fclose(file);
      std::filesystem::resize_file(name, 1);
    }
    EXPECT_EQ(list.GetText(), before);
    EXPECT_TRUE(HashesAreRight(list));
  }
}

TEST(StrListSetTextTest, LineRules) {
  const TextCase cases[] = {
      {"a\r\n\r\n", {"a", ""}},
      {"\r\n", {""}},
      {std::string("a\0b", 3), {"a"}},  // NUL ends the text
      {std::string("\0b", 2), {""}},
      {"", {}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n", {"a"}},
      {"a\r\n\n", {"a", ""}},
      {"\x1A", {"\x1A"}},  // byte 26 is ordinary text here
  };
  for (const TextCase& c : cases) {
    TRyStrList list;
    list.Add("stale");
    list.SetText(c.text);
    EXPECT_EQ(ItemsOf(list), c.expected) << "text: " << c.text;
    ExpectConsistent(list);
  }
}

TEST(StrListTextTest, GetTextJoinsWithLineBreak) {
  TRyStrList list;
  EXPECT_EQ(list.GetText(), "");
  list.Add("a");
  EXPECT_EQ(list.GetText(), "a");
  list.Add("");
  list.Add("b");
  EXPECT_EQ(list.GetText(), "a\r\n\r\nb");
  list.SetLineBreak("\n");
  EXPECT_EQ(list.GetText(), "a\n\nb");
  list.SetText("x\ry");
  EXPECT_EQ(list.LineBreak(), "\n");  // SetText keeps the separator
}

TEST(StrListFileTest, SaveWritesEveryItemWithCrLf) {
  TempDir dir;
  WriteBytes(dir.File("in.txt"), "a\r\nb");
  TRyStrList list;
  list.LoadFromFile(dir.File("in.txt"));
  EXPECT_EQ(list.GetText(), "a\r\nb");
  list.SetLineBreak("|");  // plays no part in saving
  list.SaveToFile(dir.File("out.txt"));
  EXPECT_EQ(ReadBytes(dir.File("out.txt")), "a\r\nb\r\n");

  TRyStrList empty;
  WriteBytes(dir.File("out.txt"), "previous");
  empty.SaveToFile(dir.File("out.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("out.txt")));
  EXPECT_EQ(ReadBytes(dir.File("out.txt")), "");
}

TEST(StrListFileTest, SaveWritesEachItemOnceWhateverItsTextsLieIn) {
  // Texts that follow each other with a CR LF between them go out straight from
  // storage; every other way a list can hold its texts must give the same file.
  const std::string big(100000, 'b');  // longer than what is gathered into a block
  const std::string mixed = "\r\nfirst\r\n" + big + "\r\nlf\nlone\rcr-lf\r\n" + big + "\r\n\r\nlast";
  TempDir dir;
  WriteBytes(dir.File("in.txt"), mixed);
  struct Case {
    const char* what;
    std::function<void(TRyStrList&)> fill;
  };
  const Case cases[] = {
      {"SetText", [&](TRyStrList& l) { l.SetText(std::string(mixed)); }},
      {"LoadFromFile", [&](TRyStrList& l) { l.LoadFromFile(dir.File("in.txt")); }},
      {"SetText then Add",
       [&](TRyStrList& l) {
         l.SetText(std::string(mixed));
         l.Add(big);
         l.Add("");
       }},
      {"Add",
       [&](TRyStrList& l) {
         for (const char* t : {"", "x", "", "yy"}) l.Add(t);
         l.Add(big);
       }},
      {"SetText of one empty line", [&](TRyStrList& l) { l.SetText(std::string("\r\n")); }},
      {"SetText of a text ending in CR", [&](TRyStrList& l) { l.SetText(std::string("a\r\nb\r")); }},
  };
  for (const Case& c : cases) {
    TRyStrList list;
    c.fill(list);
    std::string expected;
    for (PSLItem item = list.First(); item; item = item->Next) expected.append(item->Str).append("\r\n");
    list.SaveToFile(dir.File("out.txt"));
    EXPECT_TRUE(ReadBytes(dir.File("out.txt")) == expected) << c.what;
  }
}

TEST(StrListFileTest, RoundTripOfLongAndBinaryLines) {
  TempDir dir;
  std::string longLine(3 << 20, 'q');  // longer than a write block
  std::string binary;
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && b != '\n') binary += static_cast<char>(b);
  TRyStrList list;
  list.Add("first");
  list.Add(longLine);
  list.Add(binary);
  list.Add("");
  list.SaveToFile(dir.File("out.txt"));
  EXPECT_EQ(ReadBytes(dir.File("out.txt")), "first\r\n" + longLine + "\r\n" + binary + "\r\n\r\n");
}

TEST(StrListFileTest, SaveFailureRaisesInOutError) {
  TempDir dir;
  TRyStrList list;
  list.Add("x");
  EXPECT_THROW(list.SaveToFile(dir.Path().string()), EInOutError);
  EXPECT_THROW(list.SaveToFile(dir.File("no/such/dir/out.txt")), EInOutError);
}

TEST(StrListFileTest, SaveToFullDeviceRaisesInOutError) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TRyStrList list;
  list.Add(std::string(100000, 'x'));
  EXPECT_THROW(list.SaveToFile("/dev/full"), EInOutError);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));  // written to, never replaced
}

TEST(StrListIndexTest, EveryStepthNodeIsIndexed) {
  TRyStrList list;
  for (int i = 0; i < 250; ++i) list.Add("x");
  EXPECT_TRUE(list.PosIndex().empty());
  list.Add("x");
  ASSERT_EQ(list.PosIndex().size(), 1u);
  EXPECT_EQ(list.PosIndex()[0]->ItemIndex, 250);
  for (int i = 0; i < 1000; ++i) list.Add(std::to_string(i));
  ExpectConsistent(list);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  EXPECT_TRUE(list.PosIndex().empty());
  EXPECT_EQ(list.IndexStep(), 250);
}

TEST(StrListAddTest, ReturnsTheNewLastNode) {
  TRyStrList list;
  PSLItem a = list.Add("a");
  PSLItem b = list.Add("b");
  EXPECT_EQ(list.First(), a);
  EXPECT_EQ(list.Last(), b);
  EXPECT_EQ(a->Next, b);
  EXPECT_EQ(b->Prev, a);
  EXPECT_EQ(b->Next, nullptr);
  EXPECT_EQ(b->ItemIndex, 1);
}

TEST(HashTest, Hash31) {
  EXPECT_EQ(Hash31("", 0), 0u);
  EXPECT_EQ(Hash31("abc", 3), 94112u);
  EXPECT_EQ(Hash31("a", 1), 97u);
  // Wraps modulo 2^32: a long run must equal the same chain computed in 64 bits.
  std::string s(1000, '\xFF');
  std::uint64_t v = 0;
  for (unsigned char c : s) v = ((v * 31) ^ c) & 0xFFFFFFFFu;
  EXPECT_EQ(Hash31(s.data(), s.size()), static_cast<std::uint32_t>(v));
}

TEST(HashTest, XxHash32MatchesTheReferenceLibrary) {
  std::mt19937 rng(12345);
  std::string data(300, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  for (std::size_t len = 0; len <= data.size(); ++len)
    for (std::uint32_t seed : {0u, 1u, 0x9E3779B1u, 0xFFFFFFFFu})
      ASSERT_EQ(XxHash32(data.data(), len, seed), XXH32(data.data(), len, seed)) << "len " << len << " seed " << seed;
  // Published check values of XXH32 with seed 0.
  EXPECT_EQ(XxHash32("", 0, 0), 0x02CC5D05u);
  EXPECT_EQ(XxHash32("abc", 3, 0), 0x32D153FFu);
}

TEST(HashTest, ItemsCarryAllFourHashes) {
  TRyStrList list;
  PSLItem lower = list.Add("abc");
  PSLItem upper = list.Add("ABC");
  PSLItem empty = list.Add("");
  EXPECT_EQ(lower->Hashes.SimpleHash, 94112u);
  EXPECT_EQ(lower->Hashes.XxHash, XXH32("abc", 3, 0));
  EXPECT_EQ(lower->Hashes.SimpleHashCI, upper->Hashes.SimpleHashCI);
  EXPECT_EQ(lower->Hashes.XxHashCI, upper->Hashes.XxHashCI);
  EXPECT_EQ(lower->Hashes.XxHashCI, XXH32("ABC", 3, 0));
  EXPECT_NE(lower->Hashes.SimpleHash, upper->Hashes.SimpleHash);
  EXPECT_NE(lower->Hashes.XxHash, upper->Hashes.XxHash);
  EXPECT_EQ(empty->Hashes.SimpleHash, 0u);
  EXPECT_EQ(empty->Hashes.SimpleHashCI, 0u);
  EXPECT_EQ(empty->Hashes.XxHash, XXH32("", 0, 0));
  EXPECT_EQ(empty->Hashes.XxHashCI, XXH32("", 0, 0));
}

// --- A template to its output in one pass --------------------------------------------

// The definition: the list's round trip, with ReplaceEach between.
std::string ThroughTheList(const std::string& templateFile, const std::string& outputFile,
                           std::span<const TReplacement> pairs) {
  TRyStrList list;
  list.LoadFromFile(templateFile);
  list.SetText(ReplaceEach(std::move(list).GetText(), pairs, true));
  list.SaveToFile(outputFile);
  return ReadBytes(outputFile);
}

// Texts of every line end, byte 26 and NUL, placeholders whole and in pieces, and runs
// long enough to reach across the one pass's blocks: with values that hold line ends,
// NUL and pieces of placeholders too, the bytes are the list's.
TEST(ReplaceInTextFileTest, GivesWhatTheListsRoundTripGives) {
  TempDir dir;
  const std::string in = dir.File("template.dpk"), expectedFile = dir.File("expected.dpk"), out = dir.File("out.dpk");
  const std::string pieces[] = {"\r\n",        "\n",          "\r",    "\n\r",     "\x1a",  std::string("\0", 1),
                                "<LIBPREFIX>", "<libsuffix>", "<LIB",  "VERSION>", "<DESC", "RIPTION>",
                                "a",           " ",           "word ", "\xE9"};
  const std::string_view values[] = {"", "My", "a b", "\r\nx", "\n", "PRE", "<LIB", ">", "SUFFIX", "D290"};
  std::mt19937 random(20261225);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 400; ++round) {
    // Mostly small; now and then larger than a block, with long runs no cut can split.
    const bool large = round % 25 == 0;
    std::string text;
    const std::size_t parts = large ? 60000 : pick(40);
    for (std::size_t k = 0; k < parts; ++k) {
      const std::string& piece = pieces[pick(std::size(pieces))];
      // A byte 26 or NUL ends the text: a large text has one at most, near its end.
      if (large && (piece == "\x1a" || piece[0] == '\0')) continue;
      text += piece;
      if (large && pick(3000) == 0) text += std::string(150000 + pick(100000), 'L');
    }
    if (large && round % 100 == 0) text.insert(text.size() - 10, 1, round % 200 == 0 ? '\x1a' : '\0');
    std::array<TReplacement, 4> pairs = {{{"<DESCRIPTION>", values[pick(std::size(values))]},
                                          {"<LIBPREFIX>", values[pick(std::size(values))]},
                                          {"<LIBSUFFIX>", values[pick(std::size(values))]},
                                          {"<LIBVERSION>", values[pick(std::size(values))]}}};
    WriteBytes(in, text);
    const std::string expected = ThroughTheList(in, expectedFile, pairs);
    ReplaceInTextFile(in, out, pairs, true);
    ASSERT_TRUE(ReadBytes(out) == expected) << "round " << round << ", " << text.size() << " bytes";
  }
}

// The template's failure comes first, as a load before a save has it; the output's is
// a save's, ESaveError with the save's words.
TEST(ReplaceInTextFileTest, ErrorsAreTheListsInTheListsOrder) {
  TempDir dir;
  const std::array<TReplacement, 1> pairs = {{{"<LIBSUFFIX>", "290"}}};
  const std::string missingFolder = dir.File("no/such/out.dpk");
  try {
    ReplaceInTextFile(dir.File("missing.dpk"), missingFolder, pairs, true);
    FAIL() << "no error";
  } catch (const ESaveError&) {
    FAIL() << "the output's error before the template's";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file", 0), 0u) << e.what();
  }
  if (std::filesystem::exists("/proc/self/mem")) {
    // Read from the first page on, which /proc refuses: the template fails while read.
    try {
      ReplaceInTextFile("/proc/self/mem", missingFolder, pairs, true);
      FAIL() << "no error";
    } catch (const ESaveError&) {
      FAIL() << "the output's error before the template's";
    } catch (const EInOutError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Cannot read file", 0), 0u) << e.what();
    }
  }
  const std::string in = dir.File("template.dpk");
  WriteBytes(in, "package <LIBSUFFIX>;\n");
  try {
    ReplaceInTextFile(in, missingFolder, pairs, true);
    FAIL() << "no error";
  } catch (const ESaveError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + missingFolder + "\": " + test::MissingFolderReason());
  }
  EXPECT_EQ(test::Listing(dir.Path()), std::vector<std::string>{"template.dpk"});
}

}  // namespace
}  // namespace ryl
