#pragma once
// A fixed set of worker threads for the parallel parts of a frame (the rows of
// the tile coder, the sources cut out of one grab), started once so that a
// frame costs no thread creation. The workers are joined when the pool ends;
// a task never throws out of a worker.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ombrix::platform::threads {

// A count that one waiter waits down to zero.
class COmbrixLatch {
public:
    explicit COmbrixLatch(std::size_t count);
    void CountDown();
    void Wait();
    // False when the deadline passed first.
    bool WaitFor(std::chrono::milliseconds deadline);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::size_t m_count;
};

class COmbrixTaskPool {
public:
    // workers may be 0: every batch then runs on its caller.
    explicit COmbrixTaskPool(std::size_t workers);
    // Runs what is still queued, then joins every worker.
    ~COmbrixTaskPool();
    COmbrixTaskPool(const COmbrixTaskPool&) = delete;
    COmbrixTaskPool& operator=(const COmbrixTaskPool&) = delete;

    std::size_t Workers() const { return m_workers.size(); }

    // Queues a task for a worker; an exception it throws is logged and
    // dropped. False when the pool has no worker or is ending.
    bool Post(std::function<void()> task);

    // Runs work(k) for every k below count in at most maxTasks slices (at
    // least one): slice t takes t, t + n, t + 2n and so on, all on one thread,
    // so a slice may keep to tools of its own. The caller runs slices too, and
    // runs any that no worker has taken yet, so a busy pool (or a call from a
    // pool task) never waits on itself. One slice runs on the caller alone,
    // waking no worker; more wake one worker for each slice past the
    // caller's. Returns once every slice is done; the first exception of any
    // slice is thrown again here.
    void RunTasks(std::size_t count, std::size_t maxTasks, const std::function<void(std::size_t)>& work);

    // How many slices a batch of units of work is worth, at most maxTasks (at
    // least one): one for every unitsPerTask started. A worker woken for a
    // slice costs its caller a wake-up and the worker a context switch and
    // cold caches, which a small batch does not earn back: callers pick
    // unitsPerTask as the work that costs more than that.
    static std::size_t TasksFor(std::size_t units, std::size_t unitsPerTask, std::size_t maxTasks);

    // The process's pool, made on first use: one worker fewer than the
    // hardware's concurrency (kept to 1..255), the caller being the last.
    static COmbrixTaskPool& Shared();
    // The hardware concurrency, kept to 1..255.
    static std::size_t HardwareTasks();

private:
    void WorkerLoop();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
    bool m_bEnding = false;
    std::vector<std::thread> m_workers;
};

}  // namespace ombrix::platform::threads
