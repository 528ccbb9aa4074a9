#include "platform/threads/OmbrixTaskPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

#include "platform/logging/OmbrixLog.h"

using ombrix::platform::logging::LogCaughtException;

namespace ombrix::platform::threads {

COmbrixLatch::COmbrixLatch(std::size_t count) : m_count(count) {}

void COmbrixLatch::CountDown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count != 0 && --m_count == 0) {
        m_cv.notify_all();
    }
}

void COmbrixLatch::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_count == 0; });
}

bool COmbrixLatch::WaitFor(std::chrono::milliseconds deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, deadline, [this] { return m_count == 0; });
}

COmbrixTaskPool::COmbrixTaskPool(std::size_t workers)
{
    m_workers.reserve(workers);
    try {
        for (std::size_t k = 0; k < workers; ++k) {
            m_workers.emplace_back([this] { WorkerLoop(); });
        }
    } catch (...) {
        // Fewer workers than asked still work: the callers make up for them.
        LogCaughtException(__FILE__, __LINE__);
    }
}

COmbrixTaskPool::~COmbrixTaskPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnding = true;
    }
    m_cv.notify_all();
    for (auto& worker : m_workers) {
        worker.join();
    }
}

bool COmbrixTaskPool::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bEnding || m_workers.empty()) {
            return false;
        }
        m_queue.push_back(std::move(task));
    }
    m_cv.notify_one();
    return true;
}

void COmbrixTaskPool::WorkerLoop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_bEnding || !m_queue.empty(); });
            if (m_queue.empty()) {
                return;
            }
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            task();
        }
        OMBRIX_CATCH_ALL()
    }
}

namespace {

// One RunTasks call. The helpers posted for it may run after the call has
// returned (every slice was taken by then), so they hold it shared and touch
// the caller's work only for a slice they took.
struct CBatch {
    CBatch(std::size_t count, std::size_t slices, const std::function<void(std::size_t)>& work)
        : m_count(count), m_slices(slices), m_work(work), m_done(slices)
    {
    }

    // Runs slices until none is left untaken.
    void Drain()
    {
        for (std::size_t t = m_next.fetch_add(1); t < m_slices; t = m_next.fetch_add(1)) {
            try {
                for (std::size_t k = t; k < m_count; k += m_slices) {
                    m_work(k);
                }
            } catch (...) {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_failure) {
                    m_failure = std::current_exception();
                }
            }
            m_done.CountDown();
        }
    }

    const std::size_t m_count;
    const std::size_t m_slices;
    const std::function<void(std::size_t)>& m_work;
    std::atomic<std::size_t> m_next{0};
    COmbrixLatch m_done;
    std::mutex m_mutex;
    std::exception_ptr m_failure;
};

}  // namespace

void COmbrixTaskPool::RunTasks(std::size_t count, std::size_t maxTasks, const std::function<void(std::size_t)>& work)
{
    if (count == 0) {
        return;
    }
    const std::size_t slices = std::clamp<std::size_t>(std::min(count, maxTasks), 1, count);
    const std::size_t helpers = std::min(slices - 1, Workers());
    if (slices == 1) {
        // The caller's alone: nothing to share, no worker woken.
        for (std::size_t k = 0; k < count; ++k) {
            work(k);
        }
        return;
    }
    if (helpers == 0) {
        CBatch batch(count, slices, work);
        batch.Drain();
        if (batch.m_failure) {
            std::rethrow_exception(batch.m_failure);
        }
        return;
    }
    auto batch = std::make_shared<CBatch>(count, slices, work);
    std::size_t posted = 0;
    {
        // One lock for all the helpers; the caller makes up for any not posted.
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            for (; !m_bEnding && posted < helpers; ++posted) {
                m_queue.emplace_back([batch] { batch->Drain(); });
            }
        }
        OMBRIX_CATCH_ALL()
    }
    if (posted == Workers()) {
        m_cv.notify_all();
    } else {
        for (std::size_t h = 0; h < posted; ++h) {
            m_cv.notify_one();
        }
    }
    batch->Drain();
    batch->m_done.Wait();
    if (batch->m_failure) {
        std::rethrow_exception(batch->m_failure);
    }
}

std::size_t COmbrixTaskPool::TasksFor(std::size_t units, std::size_t unitsPerTask, std::size_t maxTasks)
{
    const std::size_t per = std::max<std::size_t>(unitsPerTask, 1);
    return std::clamp<std::size_t>(units / per + (units % per != 0 ? 1 : 0), 1, std::max<std::size_t>(maxTasks, 1));
}

std::size_t COmbrixTaskPool::HardwareTasks()
{
    // Asked once: the C library reads it from a file at each call.
    static const std::size_t tasks = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 255);
    return tasks;
}

COmbrixTaskPool& COmbrixTaskPool::Shared()
{
    static COmbrixTaskPool pool(HardwareTasks() - 1);
    return pool;
}

}  // namespace ombrix::platform::threads
