// Tests of running a job's parts side by side.
#include "Parallel.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace ryl {
namespace {

// Runs a job of `count` parts and tells whether each part ran exactly once.
bool EachPartRunsOnce(std::size_t count) {
  const auto runs = std::make_unique<std::atomic<int>[]>(count + 1);
  RunSideBySide(count, [&runs](std::size_t k) { runs[k].fetch_add(1); });
  for (std::size_t k = 0; k < count; ++k)
    if (runs[k].load() != 1) return false;
  return runs[count].load() == 0;
}

TEST(RunSideBySideTest, RunsEveryPartOnce) {
  for (const std::size_t count : {0u, 1u, 2u, 7u, 8u, 9u, 64u, 1000u}) EXPECT_TRUE(EachPartRunsOnce(count)) << count;
  // Again and again: the workers are reused from one job to the next.
  for (int round = 0; round < 500; ++round) ASSERT_TRUE(EachPartRunsOnce(1 + round % 12)) << round;
}

TEST(RunSideBySideTest, PartsRunOnOtherThreadsToo) {
  // A part that waits until a second thread has joined the job: it ends only where
  // parts really run side by side (a machine with one processor may not give that).
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  std::atomic<int> inside{0};
  std::atomic<bool> met{false};
  RunSideBySide(2, [&](std::size_t) {
    inside.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (inside.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (inside.load() == 2) met = true;
  });
  EXPECT_TRUE(met.load());
}

TEST(RunSideBySideTest, CallersAtOnceAndJobsInsideJobs) {
  // Several threads hand in jobs at the same time, and parts hand in jobs of their
  // own: each job still runs each of its parts once, and none waits for ever.
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 6; ++c) {
    callers.emplace_back([&failures, c] {
      for (int round = 0; round < 100; ++round) {
        if (!EachPartRunsOnce(3 + (round + c) % 9)) ++failures;
        std::atomic<int> inner{0};
        RunSideBySide(4, [&inner](std::size_t) {
          RunSideBySide(5, [&inner](std::size_t) { inner.fetch_add(1); });
        });
        if (inner.load() != 20) ++failures;
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace ryl
