#include "OmbrixDrawingWaker.h"

#include <condition_variable>
#include <mutex>

#include "OmbrixLog.h"

using ombrix::runtime::COmbrixStoppableThread;

namespace ombrix {

struct COmbrixDrawingWaker::CState {
    std::mutex mutex;
    std::condition_variable cv;
    bool bArmed = false;
    bool bStop = false;
};

COmbrixDrawingWaker::COmbrixDrawingWaker(std::shared_ptr<platform::IOmbrixDamage> watch, std::function<void()> wake)
    : m_spState(std::make_shared<CState>())
{
    if (!watch || !wake) {
        return;
    }
    m_spWatch = watch;
    m_thread.Start([spState = m_spState, spWatch = std::move(watch), wake = std::move(wake)](
                       const COmbrixStoppableThread::CStopToken&) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(spState->mutex);
                spState->cv.wait(lock, [&] { return spState->bArmed || spState->bStop; });
                if (spState->bStop) {
                    return;
                }
            }
            try {
                // Until drawing or a stop: the stop interrupts the wait.
                if (!spWatch->Wait(std::chrono::hours(1))) {
                    continue;
                }
                {
                    std::lock_guard<std::mutex> lock(spState->mutex);
                    if (spState->bStop) {
                        return;
                    }
                    spState->bArmed = false;
                }
                wake();
            }
            OMBRIX_CATCH_ALL()
        }
    });
}

COmbrixDrawingWaker::~COmbrixDrawingWaker()
{
    {
        std::lock_guard<std::mutex> lock(m_spState->mutex);
        m_spState->bStop = true;
    }
    m_spState->cv.notify_all();
    if (m_spWatch) {
        m_spWatch->Interrupt();
    }
    m_thread.Stop();
}

void COmbrixDrawingWaker::Arm()
{
    {
        std::lock_guard<std::mutex> lock(m_spState->mutex);
        m_spState->bArmed = true;
    }
    m_spState->cv.notify_all();
}

}  // namespace ombrix
