#pragma once
// Where a thread goes whose owner ended on that very thread (a worker whose
// object's last reference dropped inside one of its own items), or where
// waiting for it is not allowed: the retirer's own thread joins it once it
// has ended. That thread runs only while there is something to join; the
// next one joins it first, and the retirer's end joins the last. No thread is
// ever detached.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ombrix {

// Marks the calling thread as one that never waits for a worker (an I/O
// thread: a worker may be waiting for it); queues that end there hand their
// worker to the retirer.
void MarkNoWaitThread();
bool IsNoWaitThread();

class COmbrixThreadRetirer {
public:
    COmbrixThreadRetirer() = default;
    // Joins every thread handed over, then its own.
    ~COmbrixThreadRetirer();
    COmbrixThreadRetirer(const COmbrixThreadRetirer&) = delete;
    COmbrixThreadRetirer& operator=(const COmbrixThreadRetirer&) = delete;

    // Takes the thread (one that is not joinable is ignored) and joins it
    // later on another thread; may be called on that thread itself.
    void Retire(std::thread thread);
    // Waits until every thread handed over so far has been joined; not on a
    // retired thread.
    void Drain();

    // The process's retirer, made on first use.
    static COmbrixThreadRetirer& Shared();

private:
    void Loop(std::thread previous);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::thread> m_retired;
    bool m_bEnding = false;
    bool m_bJoining = false;
    std::thread m_joiner;
};

}  // namespace ombrix
