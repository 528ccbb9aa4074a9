#include "COmbrixAsioLayer.h"

#include "OmbrixLog.h"
#include "platform/threads/OmbrixThreadRetirer.h"

namespace {

// Set on each worker thread so that Stop can tell it is running on one.
thread_local bool t_bIOThread = false;

}  // namespace

COmbrixAsioLayer::COmbrixAsioLayer()
{
    StartWorkerThreads();
}

COmbrixAsioLayer::~COmbrixAsioLayer()
{
    Stop();
}

COmbrixAsioLayer& COmbrixAsioLayer::GetInstance()
{
    // The logger is never destroyed, so lines written while this winds down at
    // exit still have somewhere to go.
    static COmbrixAsioLayer s_layer;
    return s_layer;
}

bool COmbrixAsioLayer::IsIOThread() const
{
    return t_bIOThread;
}

void COmbrixAsioLayer::StartWorkerThreads()
{
    try {
        m_spWork = std::make_shared<WorkGuard>(m_ioService.get_executor());
        for (std::size_t i = 0; i < kWorkerThreads; ++i) {
            m_vThreads.push_back(std::make_shared<std::thread>(&COmbrixAsioLayer::WorkerThreadMain,
                                                               std::ref(m_ioService)));
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixAsioLayer::WorkerThreadMain(boost::asio::io_context& ioService)
{
    t_bIOThread = true;
    // A worker may be waiting for this thread: it never waits for one.
    ombrix::MarkNoWaitThread();
    // A handler that throws must not take an I/O thread with it: log and run
    // the loop again, unless the service is being stopped.
    for (;;) {
        try {
            boost::system::error_code error;
            ioService.run(error);
            if (error) {
                OMBRIX_LOG(3, "COmbrixAsioLayer::WorkerThreadMain - ioService.run failed with: " << error.message());
            }
            return;
        }
        OMBRIX_CATCH_ALL()
        if (ioService.stopped()) {
            return;
        }
    }
}

bool COmbrixAsioLayer::Start()
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ioService.stopped()) {
            m_ioService.restart();
            StartWorkerThreads();
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixAsioLayer::Stop()
{
    try {
        if (IsIOThread()) {
            OMBRIX_LOG(3, "COmbrixAsioLayer::Stop - called on an I/O thread, the layer is not stopped.");
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ioService.stopped()) {
            return true;
        }
        m_spWork.reset();
        m_ioService.stop();
        for (const std::shared_ptr<std::thread>& spThread : m_vThreads) {
            if (spThread->joinable()) {
                spThread->join();
            }
        }
        m_vThreads.clear();
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}
