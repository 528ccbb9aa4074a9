#include "bridge/CStudentLiveClassroomDiscovery.h"

#include <random>

#include "appmessages/OmbrixAppMessages.h"
#include "bridge/CZuvidServiceRetrieveClass.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "platform/logging/OmbrixLog.h"

using ombrix::appmessages::WM_START_POLLING;
using ombrix::appmessages::WM_STOP_DISCOVERY;

using namespace ombrix;
using ombrix::bridge::webservices::COmbrixBaseSettings;

namespace ombrix::bridge {

namespace {

constexpr std::int64_t kPollGapMs = 10000;
constexpr std::int64_t kBackOffGapMs = 600000;
constexpr std::uint32_t kEndWaitMs = 2000;

std::int64_t DrawBasePause()
{
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<std::int64_t> pause(CStudentLiveClassroomDiscovery::kMinBasePauseMs,
                                                      CStudentLiveClassroomDiscovery::kMaxBasePauseMs);
    return pause(generator);
}

}  // namespace

std::int64_t MinimumPollGapMs(std::uint32_t nResult)
{
    switch (nResult) {
    case webservices::kResultAddressRefused:
    case webservices::kResultUnauthorized:
    case webservices::kResultTooManyRequests:
        return kBackOffGapMs;
    default:
        return kPollGapMs;
    }
}

std::int64_t PollWaitMs(std::int64_t nBasePause, std::int64_t nMinimumGap, std::int64_t nElapsed,
                        std::int64_t& nAdjust)
{
    nAdjust = nMinimumGap - nElapsed;
    return nAdjust > 0 ? nBasePause + nAdjust : nBasePause;
}

CStudentLiveClassroomDiscovery::CStudentLiveClassroomDiscovery(WindowHandle hWnd,
                                                               const std::shared_ptr<IStudentBridge>& spBridge,
                                                               const std::shared_ptr<COmbrixBaseSettings>& spSettings,
                                                               std::shared_ptr<IMessageClock> spClock)
    : m_spRelay(std::make_shared<CAnswerRelay>(this)), m_spClock(std::move(spClock)), m_nBasePauseMs(DrawBasePause())
{
    try {
        m_pRetrieveClass = std::make_unique<CZuvidServiceRetrieveClass>(hWnd, spBridge, spSettings);
        if (!Begin()) {
            OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::CStudentLiveClassroomDiscovery - failed to create thread");
        }
    }
    OMBRIX_CATCH_ALL()
}

CStudentLiveClassroomDiscovery::~CStudentLiveClassroomDiscovery()
{
    try {
        m_spRelay->Detach();
        if (!End(kEndWaitMs)) {
            OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::~CStudentLiveClassroomDiscovery - failed to end thread");
        }
        m_pRetrieveClass.reset();
    }
    OMBRIX_CATCH_ALL()
}

std::chrono::steady_clock::time_point CStudentLiveClassroomDiscovery::Now() const
{
    return m_spClock ? m_spClock->Now() : std::chrono::steady_clock::now();
}

void CStudentLiveClassroomDiscovery::Init()
{
    try {
        if (!m_pRetrieveClass) {
            OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::Init - null retieve class service");
            return;
        }
        m_pRetrieveClass->SetSubsriber(m_spRelay);
        if (!PostThreadMsg(WM_START_POLLING, 0, 0, kPostAttempts)) {
            OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::Init - failed to post message");
        }
    }
    OMBRIX_CATCH_ALL()
}

void CStudentLiveClassroomDiscovery::ClassroomStarted()
{
    try {
        if (!PostThreadMsg(WM_STOP_DISCOVERY, 0, 0, kPostAttempts)) {
            OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::ClassroomStarted - failed to post message");
        }
    }
    OMBRIX_CATCH_ALL()
}

void CStudentLiveClassroomDiscovery::ClassroomStopped()
{
    try {
        if (!PostThreadMsg(WM_START_POLLING, 0, 0, kPostAttempts)) {
            OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::ClassroomStopped - failed to post message");
        }
    }
    OMBRIX_CATCH_ALL()
}

void CStudentLiveClassroomDiscovery::CAnswerRelay::PollingFinished(const std::string& strHost, unsigned int nResult)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pPoller) {
        m_pPoller->PollingFinished(strHost, nResult);
    }
}

void CStudentLiveClassroomDiscovery::CAnswerRelay::Detach()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pPoller = nullptr;
}

void CStudentLiveClassroomDiscovery::PollingFinished(const std::string& strHost, unsigned int nResult)
{
    try {
        if (!strHost.empty()) {
            // Nothing in the system joins by a data-connection host: polling
            // rests until the next start.
            OMBRIX_LOG(1, "CStudentLiveClassroomDiscovery::PollingFinished - classroom found, connecting");
            return;
        }
        OMBRIX_LOG(1, "CStudentLiveClassroomDiscovery::PollingFinished - no classroom found, start polling with delay");
        if (!PostThreadMsg(WM_START_POLLING, nResult, 0, kPostAttempts)) {
            OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::PollingFinished - failed to post message");
        }
    }
    OMBRIX_CATCH_ALL()
}

int CStudentLiveClassroomDiscovery::ProcessThreadMsg(std::uint32_t nMsg, WParam wParam, LParam)
{
    try {
        switch (nMsg) {
        case kWmTimer:
            OnTimer(static_cast<std::uintptr_t>(wParam));
            return 1;
        case WM_STOP_DISCOVERY:
            OnStopDiscovery();
            return 1;
        case WM_START_POLLING:
            OnStartPollingWithDelay(static_cast<std::uint32_t>(wParam));
            return 1;
        default:
            return 0;
        }
    }
    OMBRIX_CATCH_ALL(return 0;)
}

void CStudentLiveClassroomDiscovery::OnStartPollingWithDelay(std::uint32_t nResult)
{
    if (!m_pRetrieveClass) {
        OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::OnStartPollingWithDelay - null retrieve class");
        return;
    }
    const auto now = Now();
    const bool bFirst = !m_lastPoll.has_value();
    const auto since = bFirst ? now.time_since_epoch() : now - *m_lastPoll;
    const std::int64_t nElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    std::int64_t nAdjust = 0;
    const std::int64_t nWait =
        bridge::PollWaitMs(m_nBasePauseMs, bridge::MinimumPollGapMs(nResult), nElapsed, nAdjust);
    OMBRIX_LOG(1, "CStudentLiveClassroomDiscovery::OnStartPollingWithDelay - time since last poll "
                      << nElapsed << " adjusting by " << nAdjust << " total wait time " << nWait);
    m_lastPoll = now;

    const std::uint32_t nInterval = bFirst ? 0 : static_cast<std::uint32_t>(nWait);
    const std::uintptr_t nTimerId = SetThreadTimer(m_nTimerId, nInterval);
    if (m_nTimerId == 0 || nTimerId == m_nTimerId) {
        m_nTimerId = nTimerId;
        return;
    }
    OMBRIX_LOG(2, "CStudentLiveClassroomDiscovery::OnStartPollingWithDelay - failed to reuse timer");
    if (!KillThreadTimer(m_nTimerId)) {
        OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::OnStartPollingWithDelay - failed to kill timer " << win32::kErrorInvalidParameter);
        return;
    }
    m_nTimerId = nTimerId;
}

void CStudentLiveClassroomDiscovery::OnTimer(std::uintptr_t nTimerId)
{
    if (nTimerId == 0 || nTimerId != m_nTimerId) {
        return;
    }
    // Thread timers repeat until killed.
    if (!KillThreadTimer(nTimerId)) {
        OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::OnTimer - failed to kill timer " << win32::kErrorInvalidParameter);
        return;
    }
    m_nTimerId = 0;
    if (!m_pRetrieveClass) {
        OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::OnTimer - null retrieve class service");
        return;
    }
    m_pRetrieveClass->DoPost();
}

void CStudentLiveClassroomDiscovery::OnStopDiscovery()
{
    m_lastPoll.reset();
    if (m_nTimerId != 0 && !KillThreadTimer(m_nTimerId)) {
        OMBRIX_LOG(3, "CStudentLiveClassroomDiscovery::OnStopDiscovery - failed to kill timer " << win32::kErrorInvalidParameter);
        return;
    }
    m_nTimerId = 0;
}

}  // namespace ombrix::bridge
