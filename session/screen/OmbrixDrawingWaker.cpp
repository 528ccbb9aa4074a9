#include "session/screen/OmbrixDrawingWaker.h"

#include <chrono>
#include <mutex>

#include "platform/logging/OmbrixLog.h"

using ombrix::runtime::COmbrixBaseQueue;

namespace ombrix::screen {

struct COmbrixDrawingWaker::CState {
    std::mutex mutex;
    bool bArmed = false;
    bool bStop = false;
};

COmbrixDrawingWaker::COmbrixDrawingWaker(std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> watch,
                                         std::function<void()> wake)
    : m_spState(std::make_shared<CState>())
{
    if (!watch || !wake) {
        return;
    }
    m_spWatch = watch;
    m_pWaits = std::make_unique<COmbrixBaseQueue<CState>>(
        [spWatch = std::move(watch), wake = std::move(wake)](const std::shared_ptr<CState>& spState) {
            for (;;) {
                // Until drawing or a stop: the stop interrupts the wait.
                const bool bDrawn = spWatch->Wait(std::chrono::hours(1));
                {
                    std::lock_guard<std::mutex> lock(spState->mutex);
                    if (spState->bStop) {
                        return;
                    }
                    if (!bDrawn) {
                        continue;
                    }
                    spState->bArmed = false;
                }
                wake();
                return;
            }
        });
    // The worker works on the state alone: where its end may not be waited
    // for, it is handed over instead.
    m_pWaits->SetOwner(m_spState);
    m_pWaits->Start();
}

COmbrixDrawingWaker::~COmbrixDrawingWaker()
{
    {
        std::lock_guard<std::mutex> lock(m_spState->mutex);
        m_spState->bStop = true;
    }
    if (m_spWatch) {
        m_spWatch->Interrupt();
    }
    m_pWaits.reset();
}

void COmbrixDrawingWaker::Arm()
{
    {
        std::lock_guard<std::mutex> lock(m_spState->mutex);
        if (m_spState->bArmed || m_spState->bStop || !m_pWaits) {
            return;
        }
        m_spState->bArmed = true;
    }
    m_pWaits->Push(m_spState);
}

}  // namespace ombrix::screen
