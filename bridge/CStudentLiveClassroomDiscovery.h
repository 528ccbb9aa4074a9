#pragma once
// Asks the cloud services, over and over, whether a classroom is active for
// the signed-in pupil: after a randomised pause, stretched so that at least
// 10 seconds (10 minutes after the failures that retrying soon cannot mend)
// pass between two schedules. It pauses while a classroom runs and starts
// again, at once, when it ends. It runs on a worker thread of its own, driven
// by a thread timer and two thread messages; times are milliseconds of a
// steady clock, the message clock unless one is given.
//
// The look-up's answers reach it through a relay of its own, which the
// poller cuts off first when it ends: an answer being handled never holds
// the poller, so its end (which waits for such answers) never runs inside
// one. The thread does not keep it alive.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/CZuvidServiceRetrieveClass.h"
#include "platform/threads/OmbrixThreads.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "threading/ThreadBase.h"

namespace ombrix::bridge::webservices { class COmbrixBaseSettings; }

namespace ombrix::bridge {

class IStudentBridge;

// The least time between two schedules, by the last look-up's result.
std::int64_t MinimumPollGapMs(std::uint32_t nResult);
// The pause before the next look-up: the base pause, plus what is missing of
// the minimum gap since the last schedule. nAdjust gets that difference,
// negative when the gap has passed already.
std::int64_t PollWaitMs(std::int64_t nBasePause, std::int64_t nMinimumGap, std::int64_t nElapsed,
                        std::int64_t& nAdjust);

class CStudentLiveClassroomDiscovery : public ombrix::threading::CThreadBase {
public:
    static constexpr std::int64_t kMinBasePauseMs = 2000;
    static constexpr std::int64_t kMaxBasePauseMs = 5000;

    // spClock: where now comes from; null for the message clock, which also
    // runs the thread's timers.
    CStudentLiveClassroomDiscovery(ombrix::WindowHandle hWnd, const std::shared_ptr<IStudentBridge>& spBridge,
                                   const std::shared_ptr<ombrix::bridge::webservices::COmbrixBaseSettings>& spSettings,
                                   std::shared_ptr<ombrix::IMessageClock> spClock = nullptr);
    ~CStudentLiveClassroomDiscovery() override;

    void Init();
    void ClassroomStarted();
    void ClassroomStopped();
    // The look-up's answer, on the HTTP client's thread: an empty host means
    // no classroom (or a failure, with its result code).
    void PollingFinished(const std::string& strHost, unsigned int nResult);

    // Drawn once, for the object's whole life.
    std::int64_t GetBasePauseMs() const { return m_nBasePauseMs; }

private:
    // The subscriber the look-up holds: hands answers on while attached.
    class CAnswerRelay : public IActiveClassSubscriber {
    public:
        explicit CAnswerRelay(CStudentLiveClassroomDiscovery* pPoller) : m_pPoller(pPoller) {}
        void PollingFinished(const std::string& strHost, unsigned int nResult) override;
        // Waits for an answer being handed on; none is after it.
        void Detach();

    private:
        std::mutex m_lock;
        CStudentLiveClassroomDiscovery* m_pPoller;
    };

    int ProcessThreadMsg(std::uint32_t nMsg, ombrix::WParam wParam, ombrix::LParam lParam) override;
    void OnStartPollingWithDelay(std::uint32_t nResult);
    void OnTimer(std::uintptr_t nTimerId);
    void OnStopDiscovery();
    std::chrono::steady_clock::time_point Now() const;

    std::shared_ptr<CAnswerRelay> m_spRelay;
    std::unique_ptr<CZuvidServiceRetrieveClass> m_pRetrieveClass;
    std::shared_ptr<ombrix::IMessageClock> m_spClock;
    // Touched on the poller's thread only.
    std::uintptr_t m_nTimerId = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastPoll;  // none: never, or since a stop
    std::int64_t m_nBasePauseMs;
};

}  // namespace ombrix::bridge
