// Benchmarks of the library's units that large texts go through: ReplaceAll, the string
// list's load, SetText, GetText and save, and the two hashes (XxHash32 beside the
// reference XXH32).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#define XXH_INLINE_ALL  // the reference implementation, compiled in
#include <xxhash.h>

#include "ryl/StrList.h"
#include "ryl/Strings.h"

namespace {

using namespace ryl;

// Deterministic DPK-like text: lines of 40-120 bytes, a placeholder in one line of
// `every`, LF and CR LF mixed.
std::string MakeText(std::size_t size, int every) {
  std::mt19937 rng(20190531);
  static const char* kWords[] = {"package", "requires", "contains", "unit", "in", "rtl", "vcl", "{$R *.res}"};
  static const char* kPlaceholders[] = {"<DESCRIPTION>", "<libprefix>", "<LibSuffix>", "<LIBVERSION>"};
  std::string text;
  text.reserve(size + 200);
  while (text.size() < size) {
    const std::size_t length = 40 + rng() % 81;
    std::string line;
    while (line.size() < length) line += std::string(kWords[rng() % 8]) + " ";
    line.resize(length);
    if (every > 0 && rng() % every == 0) line.insert(rng() % line.size(), kPlaceholders[rng() % 4]);
    text += line;
    text += rng() % 2 ? "\r\n" : "\n";
  }
  return text;
}

const std::string& Sparse() {
  static const std::string text = MakeText(8 << 20, 20);
  return text;
}

const std::string& Dense() {
  static const std::string text = MakeText(8 << 20, 1);
  return text;
}

void BM_ReplaceAll(benchmark::State& state, const std::string& (*text)(), const char* part, bool ignoreCase) {
  const std::string& source = text();  // made before the clock runs
  for (auto _ : state) {
    std::string copy = source;
    benchmark::DoNotOptimize(ReplaceAll(std::move(copy), part, "Value", ignoreCase));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK_CAPTURE(BM_ReplaceAll, sparse_case_sensitive, Sparse, "<LIBVERSION>", false);
BENCHMARK_CAPTURE(BM_ReplaceAll, sparse_ignore_case, Sparse, "<LIBVERSION>", true);
BENCHMARK_CAPTURE(BM_ReplaceAll, dense_case_sensitive, Dense, "<LIBVERSION>", false);
BENCHMARK_CAPTURE(BM_ReplaceAll, dense_ignore_case, Dense, "<LIBVERSION>", true);
BENCHMARK_CAPTURE(BM_ReplaceAll, letters_only_ignore_case, Sparse, "package", true);

void BM_LoadFromFile(benchmark::State& state) {
  const auto file = std::filesystem::temp_directory_path() / "vorlex-bench-load.dpk";
  {
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    std::fwrite(Sparse().data(), 1, Sparse().size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    TRyStrList list;
    list.LoadFromFile(file.string());
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Sparse().size()));
  std::filesystem::remove(file);
}
BENCHMARK(BM_LoadFromFile);

// SetText and the count; with the argument 1, every item made and hashed too.
void BM_SetText(benchmark::State& state) {
  const bool items = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    TRyStrList list;
    std::string text = Sparse();
    state.ResumeTiming();
    list.SetText(std::move(text));
    benchmark::DoNotOptimize(list.Count());
    if (items) benchmark::DoNotOptimize(list.First());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Sparse().size()));
}
BENCHMARK(BM_SetText)->Arg(0)->Arg(1);

void BM_GetText(benchmark::State& state) {
  TRyStrList list;
  list.SetText(Sparse());
  for (auto _ : state) benchmark::DoNotOptimize(list.GetText());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Sparse().size()));
}
BENCHMARK(BM_GetText);

void BM_SaveToFile(benchmark::State& state) {
  TRyStrList list;
  list.SetText(Sparse());
  const auto file = std::filesystem::temp_directory_path() / "vorlex-bench-save.dpk";
  for (auto _ : state) list.SaveToFile(file.string());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Sparse().size()));
  std::filesystem::remove(file);
}
BENCHMARK(BM_SaveToFile);

template <typename Hash>
void HashOf(benchmark::State& state, Hash hash) {
  const std::string data = Sparse().substr(0, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(hash(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
void BM_XxHash32(benchmark::State& state) {
  HashOf(state, [](const std::string& d) { return XxHash32(d.data(), d.size(), 0); });
}
void BM_XxHash32Reference(benchmark::State& state) {
  HashOf(state, [](const std::string& d) { return XXH32(d.data(), d.size(), 0); });
}
void BM_Hash31(benchmark::State& state) {
  HashOf(state, [](const std::string& d) { return Hash31(d.data(), d.size()); });
}
BENCHMARK(BM_XxHash32)->Arg(80)->Arg(1 << 20);
BENCHMARK(BM_XxHash32Reference)->Arg(80)->Arg(1 << 20);
BENCHMARK(BM_Hash31)->Arg(80)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
