// Work shared among threads: a few long-lived workers, so that a job cut into parts
// costs a wake-up per part rather than a new thread.
#include "Parallel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ryl {

namespace {

using Call = void (*)(const void*, std::size_t);

// Takes the parts of a job one at a time, until none is left.
void TakeParts(Call call, const void* work, std::size_t count, std::atomic<std::size_t>& next) {
  for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) call(work, k);
}

// Threads started for one job only, for when the workers are busy.
void RunOnNewThreads(std::size_t count, Call call, const void* work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  try {
    threads.reserve(count - 1);
    for (std::size_t k = 1; k < count; ++k)
      threads.emplace_back([&] { TakeParts(call, work, count, next); });
  } catch (...) {
    // no more threads to be had: the parts are shared among those there are
  }
  TakeParts(call, work, count, next);
  for (std::thread& thread : threads) thread.join();
}

// One job at a time, shared between its caller and the workers. The workers wait for
// the next job for as long as the process lives; the pool is never destroyed, so that
// nothing that runs at exit can find it gone.
class WorkerPool {
 public:
  static WorkerPool& Instance() {
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
  }

  // False, without running anything, while another caller's job is running.
  bool TryRun(std::size_t count, Call call, const void* work) {
    std::unique_lock<std::mutex> caller(callers_, std::try_to_lock);
    if (!caller.owns_lock()) return false;
    StartWorkers();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      call_ = call;
      work_ = work;
      count_ = count;
      next_ = 0;
      busy_ = workers_.size();
      ++job_;
    }
    wake_.notify_all();
    TakeParts(call, work, count, next_);
    // A worker may still be in a part; `work` must outlive every one of them.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    return true;
  }

 private:
  static constexpr std::size_t kWorkers = 7;  // beside the caller, for up to eight parts at once

  void StartWorkers() {
    if (!workers_.empty() || tried_) return;
    tried_ = true;
    const std::size_t wanted = std::min<std::size_t>(kWorkers, std::max(2u, std::thread::hardware_concurrency()) - 1);
    for (std::size_t k = 0; k < wanted; ++k) {
      try {
        workers_.emplace_back([this] { Serve(); });
      } catch (...) {
        break;  // those there are will do
      }
    }
  }

  void Serve() {
    std::uint64_t seen = 0;
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return job_ != seen; });
      seen = job_;
      const Call call = call_;
      const void* const work = work_;
      const std::size_t count = count_;
      lock.unlock();
      TakeParts(call, work, count, next_);
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::mutex callers_;  // held by the caller whose job runs
  bool tried_ = false;  // workers were started, as many as could be
  std::vector<std::thread> workers_;
  std::mutex mutex_;    // guards the job's description below and busy_
  std::condition_variable wake_, done_;
  std::uint64_t job_ = 0;
  Call call_ = nullptr;
  const void* work_ = nullptr;
  std::size_t count_ = 0;
  std::size_t busy_ = 0;  // workers not yet finished with the job
  std::atomic<std::size_t> next_{0};
};

}  // namespace

void RunOnWorkers(std::size_t count, Call call, const void* work) {
  if (count == 0) return;
  if (count == 1) {
    call(work, 0);
    return;
  }
  if (!WorkerPool::Instance().TryRun(count, call, work)) RunOnNewThreads(count, call, work);
}

}  // namespace ryl
