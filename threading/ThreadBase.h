#pragma once
// A worker thread with its own message queue. Derived classes hook the start
// and end of the loop and their own thread messages; other threads hand work
// over with ExecuteFunction or PostThreadMsg.
//
// Every concrete worker calls End in its own destructor: by the time this
// base's destructor runs the derived members are gone, while a thread still
// inside a derived handler would go on using them. Debug builds stop the
// process there, with a level-3 line, when a thread is still running.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/threads/OmbrixThreads.h"

namespace ombrix::threading {

class CThreadBase {
public:
    // Carries a heap copy of a std::function<void()> in lParam; the receiver owns it.
    static constexpr std::uint32_t kExecuteMessage = ombrix::kWmUser + 1;
    static constexpr std::uint32_t kPostAttempts = 50;

    CThreadBase();
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // flags: 0 starts the thread at once, ombrix::kCreateSuspended leaves it for
    // the caller to resume. False when a thread exists or none could be made.
    bool Begin(std::uint32_t nFlags = 0, int nPriority = 0);
    // Posts a quit and waits up to dwTimeLimit ms (ombrix::kInfinite allowed).
    // False only when another End is in progress.
    bool End(std::uint32_t dwTimeLimit = ombrix::kInfinite);
    // Runs fn on the worker after everything posted before it.
    bool ExecuteFunction(std::function<void()> fn);

    virtual bool PostThreadMsg(std::uint32_t nMsg, ombrix::WParam wParam, ombrix::LParam lParam,
                               std::uint32_t nAttempts);
    // The loop; answers 0, or 0xFFFFFFFF when it could not start or failed.
    virtual std::uint32_t Run();
    virtual int OnThreadMsgNotPosted(std::uint32_t nMsg, ombrix::WParam wParam, ombrix::LParam lParam);

protected:
    virtual int PreMessageLoop();
    virtual int PostMessageLoop();
    // A derived class that answers itself here stays alive from Begin until its
    // thread ends; Begin asks, so it must not be called from the constructor.
    virtual std::shared_ptr<CThreadBase> GetThisShared();

    std::atomic<std::uint32_t> m_dwThreadId{0};
    std::atomic<ombrix::ThreadHandle> m_hThread{0};
    std::atomic<std::int32_t> m_lEnding{0};
    // Recursive by design: the ending thread holds it while it releases
    // itself, and ReleaseThread, also called from End, takes it again.
    std::recursive_mutex m_csPost;

private:
    // Threads made by Begin that may still touch this object: from their
    // creation to their last use of it, which an End that timed out does not
    // see. Each thread holds it too, so that it can say it is done after the
    // object may be gone.
    struct CLiveThreads {
        std::mutex mutex;
        std::condition_variable cvDone;
        std::int32_t nCount = 0;
    };
    const std::shared_ptr<CLiveThreads> m_spLiveThreads = std::make_shared<CLiveThreads>();

    virtual int ProcessThreadMsg(std::uint32_t nMsg, ombrix::WParam wParam, ombrix::LParam lParam);

    // The loop's receiver of messages without a window.
    void OnThreadMessage(const ombrix::ThreadMessage& msg);
    // spThis: what GetThisShared answered when the thread was made, held for the whole run.
    static std::uint32_t ThreadProc(CThreadBase* pThis, std::shared_ptr<CThreadBase> spThis,
                                    std::shared_ptr<CLiveThreads> spLive);
    // Forgets the thread's id and handle while they still name dwThreadId.
    void ReleaseThread(std::uint32_t dwThreadId);
    bool HasLiveThreads() const;
    void WaitForThreadsDone(std::uint32_t dwTimeLimit);
    static void FreeExecuteMessage(ombrix::LParam lParam);
};

}  // namespace ombrix::threading
