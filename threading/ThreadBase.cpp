#include "threading/ThreadBase.h"

#include <cassert>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/logging/OmbrixLog.h"
#include "platform/threads/OmbrixWindowMessages.h"

namespace ombrix::threading {

namespace {

constexpr std::uint32_t kRunFailed = 0xFFFFFFFFu;

using ExecuteFunctionObject = std::function<void()>;

// The object whose loop the calling thread runs, from its start to its end.
thread_local const CThreadBase* t_pRunning = nullptr;

}  // namespace

CThreadBase::CThreadBase() = default;

CThreadBase::~CThreadBase()
{
    try {
        if (HasLiveThreads()) {
            OMBRIX_LOG(3,
                       "CThreadBase::~CThreadBase - the worker thread still runs: a derived class must End it "
                       "in its own destructor");
            assert(!HasLiveThreads() && "a derived class must End its worker in its own destructor");
        }
        // Release builds still end the thread rather than leave it the whole object.
        End(ombrix::kInfinite);
    } OMBRIX_CATCH_ALL()
}

bool CThreadBase::Begin(std::uint32_t nFlags, int nPriority)
{
    try {
        // Held across the check and the store so that two Begin calls cannot
        // both start a thread.
        std::lock_guard<std::recursive_mutex> lock(m_csPost);
        if (m_hThread.load() != 0) {
            return false;
        }
        // Taken before the thread exists: an owner that lets go before the new
        // thread first runs would otherwise leave it an object already destroyed.
        std::shared_ptr<CThreadBase> spThis = GetThisShared();
        // Always created suspended: its id and handle are stored before it runs.
        ombrix::ThreadId dwThreadId = 0;
        const ombrix::ThreadHandle hThread = ombrix::CreateOmbrixThread(
            [this, spThis = std::move(spThis), spLive = m_spLiveThreads]() mutable {
                return ThreadProc(this, std::move(spThis), std::move(spLive));
            },
            ombrix::kCreateSuspended, &dwThreadId);
        if (hThread == 0) {
            OMBRIX_LOG(0, "CThreadBase::Begin - Could not create thread");
            return false;
        }
        {
            std::lock_guard<std::mutex> liveLock(m_spLiveThreads->mutex);
            ++m_spLiveThreads->nCount;
        }
        m_hThread.exchange(hThread);
        m_dwThreadId.exchange(dwThreadId);
        ombrix::SetOmbrixThreadPriority(hThread, nPriority);
        if ((nFlags & ombrix::kCreateSuspended) == 0) {
            ombrix::ResumeOmbrixThread(hThread);
        }
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

bool CThreadBase::End(std::uint32_t dwTimeLimit)
{
    std::int32_t lExpected = 0;
    if (!m_lEnding.compare_exchange_strong(lExpected, 1)) {
        return false;
    }
    try {
        // One limit for the whole end: the wait for the thread and for its last touch together.
        const auto started = std::chrono::steady_clock::now();
        const auto left = [&]() -> std::uint32_t {
            if (dwTimeLimit == ombrix::kInfinite) {
                return ombrix::kInfinite;
            }
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count();
            return spent >= dwTimeLimit ? 0 : dwTimeLimit - static_cast<std::uint32_t>(spent);
        };
        // On one of its own threads nothing waits: a thread cannot wait for itself.
        const bool bOnWorker = t_pRunning == this;
        std::uint32_t dwThreadId = 0;
        ombrix::ThreadHandle hWait = 0;
        {
            // The thread closes its own handle when it ends by itself, so the
            // wait goes on a handle of our own.
            std::lock_guard<std::recursive_mutex> lock(m_csPost);
            dwThreadId = m_dwThreadId.load();
            const ombrix::ThreadHandle hThread = m_hThread.load();
            if (hThread != 0) {
                hWait = ombrix::DuplicateOmbrixThreadHandle(hThread);
            }
        }
        if (hWait != 0) {
            if (PostThreadMsg(ombrix::kWmQuit, 0, 0, kPostAttempts) && !bOnWorker) {
                ombrix::WaitForOmbrixThread(hWait, left());
            }
            ombrix::CloseOmbrixThreadHandle(hWait);
            // Let go of here on the worker too: the thread then goes to the
            // retirer now, before anything its owner does next (such as
            // leaving the program, whose end joins what the retirer holds),
            // and not only once its loop has run out.
            ReleaseThread(dwThreadId);
        }
        if (!bOnWorker) {
            WaitForThreadsDone(left());
        }
    } OMBRIX_CATCH_ALL()
    lExpected = 1;
    m_lEnding.compare_exchange_strong(lExpected, 0);
    return true;
}

bool CThreadBase::HasLiveThreads() const
{
    std::lock_guard<std::mutex> lock(m_spLiveThreads->mutex);
    return m_spLiveThreads->nCount != 0;
}

// A thread that ended by itself gives back its handle before its last touch
// of the object: whoever ends the object waits for that touch too.
void CThreadBase::WaitForThreadsDone(std::uint32_t dwTimeLimit)
{
    CLiveThreads& live = *m_spLiveThreads;
    std::unique_lock<std::mutex> lock(live.mutex);
    const auto done = [&live] { return live.nCount == 0; };
    if (dwTimeLimit == ombrix::kInfinite) {
        live.cvDone.wait(lock, done);
    } else {
        live.cvDone.wait_for(lock, std::chrono::milliseconds(dwTimeLimit), done);
    }
}

bool CThreadBase::ExecuteFunction(std::function<void()> fn)
{
    try {
        auto* pFunction = new ExecuteFunctionObject(std::move(fn));
        // A message that is not posted is freed by PostThreadMsg, whatever the reason.
        return PostThreadMsg(kExecuteMessage, 0, reinterpret_cast<ombrix::LParam>(pFunction), kPostAttempts);
    } OMBRIX_CATCH_ALL(return false;)
}

bool CThreadBase::PostThreadMsg(std::uint32_t nMsg, ombrix::WParam wParam, ombrix::LParam lParam,
                                std::uint32_t nAttempts)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_csPost);
        const std::uint32_t dwThreadId = m_dwThreadId.load();
        const bool bRunning = dwThreadId != 0 && m_lEnding.load() == 0;
        if (bRunning || nMsg == ombrix::kWmQuit) {
            for (std::uint32_t i = 0; i < nAttempts; ++i) {
                if (ombrix::PostThreadMessage(dwThreadId, nMsg, wParam, lParam)) {
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (nMsg == kExecuteMessage) {
                FreeExecuteMessage(lParam);
            }
            return false;
        }
        if (nMsg == kExecuteMessage) {
            FreeExecuteMessage(lParam);
        } else {
            OnThreadMsgNotPosted(nMsg, wParam, lParam);
        }
        return false;
    } OMBRIX_CATCH_ALL(return false;)
}

std::uint32_t CThreadBase::Run()
{
    try {
        if (!PreMessageLoop()) {
            return kRunFailed;
        }
        // The loop every thread with windows runs: the thread's message filter
        // sees each message first, so that a window here gets its
        // PreTranslateMessage and its keys translated as on any other thread.
        ombrix::RunMessageLoop([this](const ombrix::ThreadMessage& msg) { OnThreadMessage(msg); });
        PostMessageLoop();
        return 0;
    } OMBRIX_CATCH_ALL(return kRunFailed;)
}

void CThreadBase::OnThreadMessage(const ombrix::ThreadMessage& msg)
{
    if (msg.message != kExecuteMessage) {
        ProcessThreadMsg(msg.message, msg.wParam, msg.lParam);
        return;
    }
    if (const auto spFunction = ombrix::TakePayload<ExecuteFunctionObject>(msg.lParam)) {
        (*spFunction)();
    }
}

int CThreadBase::OnThreadMsgNotPosted(std::uint32_t, ombrix::WParam, ombrix::LParam)
{
    return 0;
}

int CThreadBase::PreMessageLoop()
{
    return 1;
}

int CThreadBase::PostMessageLoop()
{
    return 1;
}

std::shared_ptr<CThreadBase> CThreadBase::GetThisShared()
{
    return nullptr;
}

int CThreadBase::ProcessThreadMsg(std::uint32_t, ombrix::WParam, ombrix::LParam)
{
    return 0;
}

std::uint32_t CThreadBase::ThreadProc(CThreadBase* pThis, std::shared_ptr<CThreadBase> spThis,
                                       std::shared_ptr<CLiveThreads> spLive)
{
    t_pRunning = pThis;
    std::uint32_t dwResult = 0;
    try {
        ombrix::ThreadMessage msg;
        ombrix::PeekMessage(&msg, false);
        dwResult = pThis->Run();
    } OMBRIX_CATCH_ALL(dwResult = 0;)

    try {
        std::vector<ombrix::ThreadMessage> leftover;
        {
            std::lock_guard<std::recursive_mutex> lock(pThis->m_csPost);
            pThis->ReleaseThread(ombrix::GetCurrentOmbrixThreadId());
            leftover = ombrix::CloseMessageQueue();
        }
        // Work still queued behind a quit or a failure never runs, but what it
        // owns is freed.
        for (const auto& msg : leftover) {
            if (msg.window == 0 && msg.message == kExecuteMessage) {
                FreeExecuteMessage(msg.lParam);
            }
        }
    } OMBRIX_CATCH_ALL()
    // The thread's last touch of the object, unless it owns it.
    {
        std::lock_guard<std::mutex> lock(spLive->mutex);
        --spLive->nCount;
    }
    spLive->cvDone.notify_all();

    // When this was the last owner the object goes here, on its own thread; its
    // destructor then finds no thread to wait for.
    spThis.reset();
    return dwResult;
}

void CThreadBase::ReleaseThread(std::uint32_t dwThreadId)
{
    // Only while the members still name that thread: after an End that timed
    // out they may already name a newer one.
    std::lock_guard<std::recursive_mutex> lock(m_csPost);
    std::uint32_t dwExpected = dwThreadId;
    if (dwThreadId != 0 && m_dwThreadId.compare_exchange_strong(dwExpected, 0)) {
        const ombrix::ThreadHandle hThread = m_hThread.exchange(0);
        if (hThread != 0) {
            ombrix::CloseOmbrixThreadHandle(hThread);
        }
    }
}

void CThreadBase::FreeExecuteMessage(ombrix::LParam lParam)
{
    ombrix::DeletePayload<ExecuteFunctionObject>(lParam);
}

}  // namespace ombrix::threading
