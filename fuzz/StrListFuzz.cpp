// Fuzz target: the string list's text and file round trips, and its two ways of
// holding items: as the lines of the bytes they came from, and as nodes once an item
// has been asked for. Both must give the same text and the same file; and the one pass
// from a template to its output gives what the list's round trip gives.
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "ryl/StrList.h"

namespace {

using namespace ryl;

struct Item {
  std::string str;
  TSLHashes hashes;
};

std::vector<Item> Items(const TRyStrList& list) {
  std::vector<Item> items;
  for (PSLItem p = list.First(); p; p = p->Next) items.push_back({std::string(p->Str), p->Hashes});
  return items;
}

bool Same(const std::vector<Item>& a, const std::vector<Item>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const TSLHashes &x = a[i].hashes, &y = b[i].hashes;
    if (a[i].str != b[i].str || x.SimpleHash != y.SimpleHash || x.SimpleHashCI != y.SimpleHashCI ||
        x.XxHash != y.XxHash || x.XxHashCI != y.XxHashCI)
      return false;
  }
  return true;
}

std::string ScratchFile() {
  static const std::string name = [] {
    std::string pattern = "/tmp/vorlex-fuzz-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    return pattern;
  }();
  return name;
}

void WriteRaw(const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  std::fclose(f);
}

}  // namespace

std::string ReadRaw(const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  FUZZ_CHECK(f != nullptr);
  std::string bytes;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
  std::fclose(f);
  return bytes;
}

std::string Saved(const TRyStrList& list, const std::string& file) {
  list.SaveToFile(file);
  return ReadRaw(file);
}

// Joined with several line breaks and saved, before any item is asked for and after;
// and joined where the lines stand, by a list that gives its text away.
template <typename Fill>
void CheckRoutes(Fill fill, const std::string& file) {
  for (const char* lineBreak : {"\r\n", "\n", "", "<br>"}) {
    TRyStrList pending, made, given;
    fill(pending);
    fill(made);
    fill(given);
    for (TRyStrList* list : {&pending, &made, &given}) list->SetLineBreak(lineBreak);
    made.First();
    FUZZ_CHECK(pending.Count() == made.Count());
    const std::string text = made.GetText();
    FUZZ_CHECK(pending.GetText() == text);
    FUZZ_CHECK(std::move(given).GetText() == text);
    FUZZ_CHECK(given.Count() == 0 && given.First() == nullptr);
    // Saving ignores the line break: one save of each kind is enough.
    if (*lineBreak == '\r') FUZZ_CHECK(Saved(pending, file) == Saved(made, file));
    FUZZ_CHECK(Same(Items(pending), Items(made)));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string scratch = ScratchFile();
  CheckRoutes([&](TRyStrList& list) { list.SetText(bytes); }, scratch);

  // Text: the lines of a text read back as the same text.
  TRyStrList list;
  list.SetText(bytes);
  for (PSLItem p = list.First(); p; p = p->Next)
    FUZZ_CHECK(p->Str.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
  const std::vector<Item> items = Items(list);
  if (!items.empty()) {
    // The joined text has no line end after its last item, which is where an
    // empty last item would need one to come back.
    TRyStrList again;
    again.SetText(list.GetText() + list.LineBreak());
    FUZZ_CHECK(Same(Items(again), items));
    FUZZ_CHECK(again.Count() == list.Count());
  }

  // File: a save followed by a load gives back the same items, unless an item
  // holds the byte that ends a file.
  const std::string file = ScratchFile();
  bool hasEof = false;
  for (const Item& item : items) hasEof = hasEof || item.str.find('\x1a') != std::string::npos;
  list.SaveToFile(file);
  TRyStrList loaded;
  loaded.LoadFromFile(file);
  if (!hasEof) FUZZ_CHECK(Same(Items(loaded), items));

  // Any file: loaded, saved and loaded again, the items stay.
  WriteRaw(file, bytes);
  const std::string copy = file + ".in";
  WriteRaw(copy, bytes);
  CheckRoutes([&](TRyStrList& list) { list.LoadFromFile(copy); }, file);
  TRyStrList raw;
  raw.LoadFromFile(file);
  const std::vector<Item> rawItems = Items(raw);
  raw.SaveToFile(file);
  TRyStrList reloaded;
  reloaded.LoadFromFile(file);
  FUZZ_CHECK(Same(Items(reloaded), rawItems));

  // The one pass from a template to its output: the bytes of the list's round trip with
  // the placeholders replaced, for values taken from the input's first bytes.
  const std::size_t cut = std::min<std::size_t>(bytes.size(), 24);
  const std::string head = bytes.substr(0, cut);
  const std::string values[] = {head.substr(0, cut / 4), head.substr(cut / 4, cut / 4), head.substr(cut / 2, cut / 4),
                                head.substr(3 * cut / 4)};
  const TReplacement pairs[] = {{"<DESCRIPTION>", values[0]},
                                {"<LIBPREFIX>", values[1]},
                                {"<LIBSUFFIX>", values[2]},
                                {"<LIBVERSION>", values[3]}};
  WriteRaw(copy, bytes);
  TRyStrList template_;
  template_.LoadFromFile(copy);
  template_.SetText(ReplaceEach(std::move(template_).GetText(), pairs, true));
  const std::string expected = Saved(template_, file);
  ReplaceInTextFile(copy, file, pairs, true);
  FUZZ_CHECK(ReadRaw(file) == expected);
  return 0;
}
