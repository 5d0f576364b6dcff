// Work shared among threads: a few long-lived workers, so that a job cut into parts
// costs a wake-up per part rather than a new thread.
#include "Parallel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Platform.h"

namespace ryl {

namespace {

// A job's parts, taken one at a time by whichever threads serve it. A worker that
// wakes after the parts are all taken finds nothing to do; a pool job lives as long
// as anyone holds it, so such a late worker never touches the next job's parts, nor
// the caller's work once it is done.
struct Job {
  Job(PartCall c, const void* w, std::size_t n) : call(c), work(w), count(n) {}
  const PartCall call;
  const void* const work;
  const std::size_t count;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  std::mutex mutex;
  std::condition_variable allDone;

  void TakeParts() {
    for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
      call(work, k);
      if (finished.fetch_add(1) + 1 == count) {
        std::lock_guard<std::mutex> lock(mutex);
        allDone.notify_all();
      }
    }
  }

  void WaitUntilDone() {
    std::unique_lock<std::mutex> lock(mutex);
    allDone.wait(lock, [this] { return finished.load() == count; });
  }
};

// One job at a time, shared between its caller and the workers; the caller waits for
// the job's parts, not for every worker to wake. The workers wait for the next job for
// as long as the process lives; the pool is never destroyed, so that nothing that runs
// at exit can find it gone.
class WorkerPool {
 public:
  static WorkerPool& Instance() {
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
  }

  // False, without running anything, while another caller's job is running (or when
  // the job cannot be set up).
  bool TryRun(std::size_t count, PartCall call, const void* work) {
    std::unique_lock<std::mutex> caller(callers_, std::try_to_lock);
    if (!caller.owns_lock()) return false;
    StartWorkers();
    std::shared_ptr<Job> job;
    try {
      job = std::make_shared<Job>(call, work, count);
    } catch (...) {
      return false;  // the caller starts threads of its own, or runs the parts itself
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      current_ = job;
      ++generation_;
    }
    wake_.notify_all();
    job->TakeParts();
    job->WaitUntilDone();
    std::lock_guard<std::mutex> lock(mutex_);
    current_.reset();
    return true;
  }

 private:
  static constexpr std::size_t kWorkers = 7;  // beside the caller, for up to eight parts at once

  void StartWorkers() {
    if (started_) return;
    started_ = true;
    const std::size_t wanted = std::min<std::size_t>(kWorkers, std::max(2u, std::thread::hardware_concurrency()) - 1);
    // Termination signals go to the program's own threads, which clean up after them.
    platform::TerminationSignalsHeld held;
    for (std::size_t k = 0; k < wanted; ++k) {
      try {
        std::thread([this] { Serve(); }).detach();
      } catch (...) {
        break;  // those there are will do
      }
    }
  }

  void Serve() {
    std::uint64_t seen = 0;
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        job = current_;
      }
      if (job) job->TakeParts();
    }
  }

  std::mutex callers_;    // held by the caller whose job runs
  bool started_ = false;  // the workers were started, as many as could be
  std::mutex mutex_;      // guards the two below
  std::condition_variable wake_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<Job> current_;
};

}  // namespace

void RunOnNewThreads(std::size_t count, PartCall call, const void* work) {
  if (count == 0) return;
  Job job(call, work, count);
  std::vector<std::thread> threads;
  try {
    platform::TerminationSignalsHeld held;  // see StartWorkers
    threads.reserve(count - 1);
    for (std::size_t k = 1; k < count; ++k) threads.emplace_back([&job] { job.TakeParts(); });
  } catch (...) {
    // no more threads to be had: the parts are shared among those there are
  }
  job.TakeParts();
  for (std::thread& thread : threads) thread.join();
}

void RunOnWorkers(std::size_t count, PartCall call, const void* work) {
  if (count == 0) return;
  if (count == 1) {
    call(work, 0);
    return;
  }
  if (!WorkerPool::Instance().TryRun(count, call, work)) RunOnNewThreads(count, call, work);
}

}  // namespace ryl
