// Work shared among threads: how many to use for an amount of bytes, and running the
// parts of a job side by side on a few long-lived workers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace ryl {

// Below this many bytes, handing work to other threads costs more than it saves.
inline constexpr std::size_t kParallelBytes = 4 << 20;

// How many threads share work on so many bytes: one below kParallelBytes, otherwise
// one per processor, up to eight.
inline std::size_t WorkerCount(std::size_t bytes) {
  if (bytes < kParallelBytes) return 1;
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware < 2 ? 1 : std::min<std::size_t>(hardware, 8);
}

/// Runs call(work, k) for every k below `count` and returns when all are done: on this
/// thread and on the library's workers, which are started once and kept. Where the
/// workers are busy with another caller's job, threads of their own are started for
/// this one; where no thread can be had, the parts run here, one after the other. The
/// call must not throw.
void RunOnWorkers(std::size_t count, void (*call)(const void* work, std::size_t k), const void* work);

/// Runs work(k) for every k below `count`, side by side where threads can be had.
/// `work` must not throw and must not count on its parts running at the same time.
template <typename Work>
void RunSideBySide(std::size_t count, const Work& work) {
  if (count == 1) {
    work(0);
    return;
  }
  RunOnWorkers(
      count, [](const void* w, std::size_t k) { (*static_cast<const Work*>(w))(k); }, &work);
}

}  // namespace ryl
