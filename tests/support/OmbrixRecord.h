#pragma once
// What a test double records from other threads, kept under one lock, and
// waits over it with a deadline.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <vector>

#include "tests/support/OmbrixTestLatch.h"

namespace ombrix::test {

// Items in the order they came.
template <typename Item>
class CRecord {
public:
    using Items = std::vector<Item>;

    void Add(Item item)
    {
        Update([&](Items& items) { items.push_back(std::move(item)); });
    }
    // Runs f over the items under the lock, then wakes the waiters: for a
    // double that reads its hook together with what it records.
    template <typename F>
    void Update(F f)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            f(m_items);
        }
        m_cv.notify_all();
    }

    Items All() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items;
    }
    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.clear();
    }
    // Takes the items up to and including the first that pred holds for, in
    // one step: what comes meanwhile stays, after them. None when no item does.
    template <typename Pred>
    Items TakeThrough(Pred pred)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto end = std::find_if(m_items.begin(), m_items.end(), pred);
        if (end == m_items.end()) {
            return {};
        }
        Items taken(std::make_move_iterator(m_items.begin()), std::make_move_iterator(end + 1));
        m_items.erase(m_items.begin(), end + 1);
        return taken;
    }

    // True once pred holds over the items so far; false at the deadline.
    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds deadline = kTestDeadline) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return pred(static_cast<const Items&>(m_items)); });
    }
    bool WaitCount(std::size_t n, std::chrono::milliseconds deadline = kTestDeadline) const
    {
        return WaitUntil([n](const Items& items) { return items.size() >= n; }, deadline);
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    Items m_items;
};

// For a double whose records are its own members: Record changes them under
// the lock and wakes the waiters; WaitUntil and Snapshot read them under it.
template <typename Derived>
class CLockedRecords {
public:
    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds deadline = kTestDeadline)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return pred(Self()); });
    }
    template <typename F>
    auto Snapshot(F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(Self());
    }

protected:
    template <typename F>
    void Record(F f)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            f();
        }
        m_cv.notify_all();
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    std::mutex m_mutex;
    std::condition_variable m_cv;
};

}  // namespace ombrix::test
