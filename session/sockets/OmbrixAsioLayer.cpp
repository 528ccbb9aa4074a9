#include "session/sockets/COmbrixAsioLayer.h"

#include "platform/logging/OmbrixLog.h"
#include "platform/threads/OmbrixThreadRetirer.h"

namespace ombrix::sockets {

namespace {

// The layer whose worker the calling thread is, so that each layer tells its
// own threads from another's.
thread_local const COmbrixAsioLayer* t_pLayer = nullptr;

}  // namespace

COmbrixAsioLayer::COmbrixAsioLayer() : m_spIOService(std::make_shared<boost::asio::io_context>())
{
    StartWorkerThreads();
}

COmbrixAsioLayer::~COmbrixAsioLayer()
{
    try {
        if (!ombrix::platform::threads::MayJoin()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            StopAndRetireLocked();
        } else {
            StopAndJoin(false);
        }
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixAsioLayer::IsIOThread() const
{
    return t_pLayer == this;
}

void COmbrixAsioLayer::StartWorkerThreads()
{
    try {
        m_spWork = std::make_shared<WorkGuard>(m_spIOService->get_executor());
        for (std::size_t i = 0; i < kWorkerThreads; ++i) {
            m_vThreads.push_back(
                std::make_shared<std::thread>(&COmbrixAsioLayer::WorkerThreadMain, m_spIOService, this));
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixAsioLayer::WorkerThreadMain(std::shared_ptr<boost::asio::io_context> spIOService,
                                        const COmbrixAsioLayer* pLayer)
{
    t_pLayer = pLayer;
    // A worker may be waiting for this thread: it never waits for one.
    ombrix::platform::threads::MarkNoWaitThread();
    boost::asio::io_context& ioService = *spIOService;
    // A handler that throws must not take an I/O thread with it: log and run
    // the loop again, unless the service is being stopped.
    for (;;) {
        try {
            boost::system::error_code error;
            ioService.run(error);
            if (error) {
                OMBRIX_LOG(3, "COmbrixAsioLayer::WorkerThreadMain - ioService.run failed with: " << error.message());
            }
            break;
        }
        OMBRIX_CATCH_ALL()
        if (ioService.stopped()) {
            break;
        }
    }
    // The layer may be gone already: nothing of it is touched from here on.
    t_pLayer = nullptr;
}

bool COmbrixAsioLayer::Start()
{
    try {
        std::unique_lock<std::mutex> lock(m_mutex);
        return RestartLocked(lock);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixAsioLayer::RestartLocked(std::unique_lock<std::mutex>& lock)
{
    if (m_bStopping) {
        if (!ombrix::platform::threads::MayJoin()) {
            OMBRIX_LOG(3, "COmbrixAsioLayer - the I/O service is being stopped; not restarted on an I/O thread.");
            return false;
        }
        m_cvStopped.wait(lock, [this] { return !m_bStopping; });
    }
    if (m_spIOService->stopped()) {
        m_spIOService->restart();
        StartWorkerThreads();
    }
    return true;
}

bool COmbrixAsioLayer::Stop()
{
    try {
        if (!ombrix::platform::threads::MayJoin()) {
            OMBRIX_LOG(3, "COmbrixAsioLayer::Stop - called on an I/O thread, the layer is not stopped.");
            return false;
        }
        StopAndJoin(false);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixAsioLayer::StopAndJoin(bool bOnlyIfUnshared)
{
    std::vector<std::shared_ptr<std::thread>> vThreads;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // One stop at a time: a second one returns once the first has joined.
        m_cvStopped.wait(lock, [this] { return !m_bStopping; });
        if ((bOnlyIfUnshared && m_nShares != 0) || (m_spIOService->stopped() && m_vThreads.empty())) {
            return;
        }
        m_spWork.reset();
        m_spIOService->stop();
        vThreads.swap(m_vThreads);
        m_bStopping = true;
    }
    for (const std::shared_ptr<std::thread>& spThread : vThreads) {
        if (spThread->joinable()) {
            spThread->join();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = false;
    }
    m_cvStopped.notify_all();
}

void COmbrixAsioLayer::StopAndRetireLocked()
{
    if (m_spIOService->stopped() && m_vThreads.empty()) {
        return;
    }
    m_spWork.reset();
    m_spIOService->stop();
    for (const std::shared_ptr<std::thread>& spThread : m_vThreads) {
        if (spThread->joinable()) {
            ombrix::platform::threads::COmbrixThreadRetirer::Shared().Retire(std::move(*spThread));
        }
    }
    m_vThreads.clear();
}

bool COmbrixAsioLayer::AddShare()
{
    try {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!RestartLocked(lock)) {
            return false;
        }
        ++m_nShares;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixAsioLayer::ReleaseShare()
{
    try {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_nShares == 0 || --m_nShares != 0) {
                return;
            }
            // Stopping joins the I/O threads, so the last user leaving on one of
            // them leaves the service idle; the next stop, or the layer's end,
            // ends it.
            if (!ombrix::platform::threads::MayJoin()) {
                OMBRIX_LOG(1,
                           "COmbrixSocketFactory::ReleaseNetworkLayer - last user left on an I/O thread; "
                           "the I/O service stays up.");
                return;
            }
        }
        // Unless a share was taken again meanwhile.
        StopAndJoin(true);
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::sockets
