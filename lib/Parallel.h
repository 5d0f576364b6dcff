// Work shared among threads: how many to use for an amount of bytes, and running the
// parts of a job side by side on a few long-lived workers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace ryl {

// Below this many bytes, handing work to other threads costs more than it saves.
inline constexpr std::size_t kParallelBytes = 4 << 20;

// How many threads share work on so many bytes: one below `threshold`, otherwise one
// per processor, up to eight.
inline std::size_t WorkerCount(std::size_t bytes, std::size_t threshold = kParallelBytes) {
  if (bytes < threshold) return 1;
  static const unsigned hardware = std::thread::hardware_concurrency();  // a file read, on Linux
  return hardware < 2 ? 1 : std::min<std::size_t>(hardware, 8);
}

/// One part of a job: call(work, k) runs its part k.
using PartCall = void (*)(const void* work, std::size_t k);

/// Runs call(work, k) for every k below `count` and returns when all are done: on this
/// thread and on the library's workers, which are started once and kept. Where the
/// workers are busy with another caller's job, threads of their own are started for
/// this one; where no thread can be had, the parts run here, one after the other. The
/// call must not throw.
void RunOnWorkers(std::size_t count, PartCall call, const void* work);

/// The same on threads started for this job alone: for long work in the background,
/// which would otherwise keep the workers from the jobs of the caller's main line.
void RunOnNewThreads(std::size_t count, PartCall call, const void* work);

// Runs a typed job through one of the two above.
template <typename Work>
void RunParts(std::size_t count, const Work& work, void (*run)(std::size_t, PartCall, const void*)) {
  if (count == 1) {
    work(0);
    return;
  }
  run(count, [](const void* w, std::size_t k) { (*static_cast<const Work*>(w))(k); }, &work);
}

/// Runs work(k) for every k below `count`, side by side where threads can be had.
/// `work` must not throw and must not count on its parts running at the same time.
template <typename Work>
void RunSideBySide(std::size_t count, const Work& work) {
  RunParts(count, work, RunOnWorkers);
}

/// RunSideBySide on threads of the job's own.
template <typename Work>
void RunOnOwnThreads(std::size_t count, const Work& work) {
  RunParts(count, work, RunOnNewThreads);
}

}  // namespace ryl
