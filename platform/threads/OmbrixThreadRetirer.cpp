#include "platform/threads/OmbrixThreadRetirer.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix::platform::threads {

namespace {

thread_local bool t_bNoWait = false;

// A retirer made on first use could be made while the program exits, on an
// I/O thread ending its layer there, and end before the joiner it starts, or
// not at all. Made here, it ends after every static made later, at whose end
// threads are handed over.
[[maybe_unused]] const COmbrixThreadRetirer& g_sharedMadeAtLoad = COmbrixThreadRetirer::Shared();

}  // namespace

void MarkNoWaitThread()
{
    t_bNoWait = true;
}

bool MayJoin(std::thread::id thread)
{
    return !t_bNoWait && thread != std::this_thread::get_id();
}

void JoinOrRetire(std::thread thread)
{
    if (!thread.joinable()) {
        return;
    }
    if (MayJoin(thread.get_id())) {
        thread.join();
    } else {
        COmbrixThreadRetirer::Shared().Retire(std::move(thread));
    }
}

COmbrixThreadRetirer::~COmbrixThreadRetirer()
{
    End();
}

COmbrixThreadRetirer& COmbrixThreadRetirer::Shared()
{
    // Never freed: a thread still running when the program exits may hand
    // one over after the end below; it then finds a retirer that logs it.
    static COmbrixThreadRetirer* const s_pRetirer = new COmbrixThreadRetirer();
    static const struct CEndAtExit {
        ~CEndAtExit() { s_pRetirer->End(); }
    } s_endAtExit;
    return *s_pRetirer;
}

void COmbrixThreadRetirer::Retire(std::thread thread)
{
    if (!thread.joinable()) {
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bEnded) {
            // Kept, not destroyed, which would end the program.
            OMBRIX_LOG(3, "COmbrixThreadRetirer::Retire - a thread handed over after the end is not joined.");
        }
        m_retired.push_back(std::move(thread));
        if (!m_bJoining && !m_bEnding) {
            std::thread previous = std::move(m_joiner);
            m_joiner = std::thread(&COmbrixThreadRetirer::Loop, this, std::move(previous));
            m_bJoining = true;
        }
    }
    OMBRIX_CATCH_ALL()
    m_cv.notify_all();
}

void COmbrixThreadRetirer::Drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return !m_bJoining || m_bEnding; });
}

void COmbrixThreadRetirer::End()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_bEnding = true;
    m_cv.notify_all();
    // The calling thread's own, when it was handed over: it cannot join itself.
    std::deque<std::thread> kept;
    for (;;) {
        // The joiner first: until it has left, it takes from the list too.
        std::thread thread;
        if (m_joiner.joinable()) {
            thread = std::move(m_joiner);
        } else if (!m_retired.empty()) {
            thread = std::move(m_retired.front());
            m_retired.pop_front();
        } else {
            break;
        }
        if (thread.get_id() == std::this_thread::get_id()) {
            kept.push_back(std::move(thread));
            continue;
        }
        lock.unlock();
        thread.join();
        lock.lock();
    }
    m_retired = std::move(kept);
    m_bEnded = true;
}

void COmbrixThreadRetirer::Loop(std::thread previous)
{
    // The joiner before this one has left its loop already.
    if (previous.joinable()) {
        previous.join();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_retired.empty()) {
        std::thread thread = std::move(m_retired.front());
        m_retired.pop_front();
        lock.unlock();
        thread.join();
        lock.lock();
    }
    m_bJoining = false;
    m_cv.notify_all();
}

}  // namespace ombrix::platform::threads
