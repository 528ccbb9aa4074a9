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

namespace ombrix::platform::threads {

// Marks the calling thread as one that never waits for a worker (an I/O
// thread: a worker may be waiting for it); queues that end there hand their
// worker to the retirer.
void MarkNoWaitThread();

// The one answer to "join it, or hand it over?" for a thread whose owner may
// be ending on it: the calling thread may wait for `thread` unless it is that
// thread or one marked never to wait. No id names a thread other than the
// caller (the I/O threads, asked from outside them).
bool MayJoin(std::thread::id thread = std::thread::id());

// Joins the thread where MayJoin allows it; hands it to the shared retirer
// otherwise.
void JoinOrRetire(std::thread thread);

class COmbrixThreadRetirer {
public:
    COmbrixThreadRetirer() = default;
    // Ends it (End) first.
    ~COmbrixThreadRetirer();
    COmbrixThreadRetirer(const COmbrixThreadRetirer&) = delete;
    COmbrixThreadRetirer& operator=(const COmbrixThreadRetirer&) = delete;

    // Takes the thread (one that is not joinable is ignored) and joins it
    // later on another thread; may be called on that thread itself. After the
    // end nothing joins it any more: it is kept, and the hand-over logged.
    void Retire(std::thread thread);
    // Waits until every thread handed over so far has been joined; not on a
    // retired thread.
    void Drain();
    // Joins every thread handed over, those handed over while it runs too,
    // and the retirer's own; not on a retired thread.
    void End();

    // The process's retirer. It is made when the program is loaded, before
    // any owner of a thread that main or a static makes, so that its end at
    // the program's exit comes after theirs; it is never freed, so that a
    // late hand-over is still caught and logged.
    static COmbrixThreadRetirer& Shared();

private:
    void Loop(std::thread previous);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::thread> m_retired;
    bool m_bEnding = false;
    bool m_bEnded = false;
    bool m_bJoining = false;
    std::thread m_joiner;
};

}  // namespace ombrix::platform::threads
