#include "platform/threads/OmbrixThreadRetirer.h"

#include "platform/logging/OmbrixLog.h"

namespace ombrix {

namespace {

thread_local bool t_bNoWait = false;

}  // namespace

void MarkNoWaitThread()
{
    t_bNoWait = true;
}

bool IsNoWaitThread()
{
    return t_bNoWait;
}

COmbrixThreadRetirer::~COmbrixThreadRetirer()
{
    std::thread joiner;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnding = true;
        joiner = std::move(m_joiner);
    }
    m_cv.notify_all();
    if (joiner.joinable()) {
        joiner.join();
    }
    // Whatever came after the joiner left.
    for (std::thread& thread : m_retired) {
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
            thread.join();
        }
    }
}

COmbrixThreadRetirer& COmbrixThreadRetirer::Shared()
{
    static COmbrixThreadRetirer s_retirer;
    return s_retirer;
}

void COmbrixThreadRetirer::Retire(std::thread thread)
{
    if (!thread.joinable()) {
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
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

}  // namespace ombrix
