#include <utility>

#include "appmessages/OmbrixAppMessages.h"
#include "bridge/CBrokerCommandQueue.h"
#include "bridge/CDemoFrameHandOver.h"
#include "bridge/CStudentClassroomManager.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "session/contracts/StudentEventData.h"
#include "session/messages/COmbrixMemoryBuffer.h"
#include "session/messages/IDataContainer.h"
#include "session/messages/IOmbrixImage.h"
#include "session/repository/IOmbrixClassroomManager.h"
#include "session/repository/IOmbrixEntity.h"
#include "session/sockets/COmbrixAsioLayer.h"
#include "session/sockets/COmbrixSocketFactory.h"

using namespace ombrix::appmessages;
using ombrix::platform::base::ReplaceIllFormedUtf16;
using ombrix::platform::base::Utf16ToUtf8;
using ombrix::platform::logging::LoggedText;
using namespace ombrix::contracts;

using ombrix::factory::IOmbrixHelpers;

using ombrix::repository::IOmbrixClassroomManager;
using ombrix::repository::IOmbrixEntityClassroom;
using ombrix::repository::IOmbrixEntityInfo;

using ombrix::sockets::COmbrixSocketFactory;
using ombrix::sockets::COmbrixAsioLayer;

using ombrix::messages::IOmbrixImage;
using ombrix::messages::IDataContainer;
using ombrix::messages::COmbrixMemoryBuffer;

using namespace ombrix;

namespace ombrix::bridge {

namespace {

// The connection states the session layer reports.
enum ConnectionState : int {
    eStateConnected = 0,
    eStateConnecting = 1,
    eStateDisconnected = 2,
    eStateDisconnecting = 3,
};

// The dismissal the pupil is told about: the teacher removed this pupil.
constexpr int kDismissedByTeacher = 4;
// The data-container types: the nickname goes out, a web address comes in.
constexpr std::int32_t kDataNickname = 1;
constexpr std::uint32_t kDataWebAddress = 2;
// The repository the bridge reads: classrooms kept in memory.
constexpr int kTransientRepository = 1;

}  // namespace

std::shared_ptr<IStudentBridge> CreateStudentBridge()
{
    try {
        return std::make_shared<CStudentClassroomManager>();
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

CStudentClassroomManager::CStudentClassroomManager(StudentManagerFactory factory,
                                                   std::shared_ptr<COmbrixSocketFactory> spSocketFactory)
    : m_factory(factory ? std::move(factory) : StudentManagerFactory(&CreateStudentManager)),
      m_spSocketFactory(std::move(spSocketFactory)),
      m_nLastState(eStateDisconnected)
{
}

CStudentClassroomManager::~CStudentClassroomManager()
{
    try {
        m_pBroker.reset();
        m_wpClassroomManager.reset();
        SetStudentManager(nullptr);
    }
    OMBRIX_CATCH_ALL()
}

std::shared_ptr<IStudentManager> CStudentClassroomManager::GetStudentManager()
{
    std::lock_guard<std::mutex> lock(m_managerLock);
    return m_spStudentManager;
}

void CStudentClassroomManager::SetStudentManager(std::shared_ptr<IStudentManager> spManager)
{
    std::shared_ptr<IStudentManager> spOld;
    {
        std::lock_guard<std::mutex> lock(m_managerLock);
        spOld = std::exchange(m_spStudentManager, std::move(spManager));
    }
}

CBrokerCommandQueue& CStudentClassroomManager::Broker()
{
    std::lock_guard<std::mutex> lock(m_brokerLock);
    if (!m_pBroker) {
        m_pBroker = std::make_unique<CBrokerCommandQueue>();
    }
    return *m_pBroker;
}

bool CStudentClassroomManager::Post(std::uint32_t nMessage, WParam wParam, LParam lParam)
{
    return m_hWnd == 0 || PostMessage(m_hWnd, nMessage, wParam, lParam);
}

// ---- IStudentBridge --------------------------------------------------------

bool CStudentClassroomManager::Start(WindowHandle hostWindow, const std::shared_ptr<IStudentDataRequest>& spStudentData)
{
    try {
        if (!spStudentData) {
            OMBRIX_LOG(2, "CStudentClassroomManager::Start - failed to create student data.");
        }
        // A session still running is ended first, without the lock: its
        // threads report their last events through it while they end.
        std::shared_ptr<IStudentManager> spPrevious;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_wpClassroomManager.reset();
            std::lock_guard<std::mutex> managerLock(m_managerLock);
            spPrevious = std::move(m_spStudentManager);
        }
        if (spPrevious) {
            spPrevious->Stop();
            spPrevious.reset();
        }

        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_hWnd = hostWindow;
        m_spDemoFrames = std::make_shared<CDemoFrameHandOver>([hostWindow](std::unique_ptr<IOmbrixImage> frame) {
            if (hostWindow != 0 && !PostMessageWithPayload(hostWindow, WM_DEMO_FRAME, 0, std::move(frame))) {
                OMBRIX_LOG(3, "CStudentClassroomManager::OnDemoUpdateFrame: could not post demo update frame");
            }
        });
        ForgetSessionEnd();
        if (!m_spSocketFactory) {
            m_spSocketFactory = std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
        }
        std::shared_ptr<IOmbrixClassroomManager> spClassroomManager;
        std::shared_ptr<IStudentManager> spManager =
            m_factory(spStudentData, shared_from_this(), kTransientRepository, spClassroomManager, m_spSocketFactory);
        SetStudentManager(spManager);
        if (!spManager) {
            OMBRIX_LOG(3, "CStudentClassroomManager::Start - failed to create student manager.");
            return false;
        }
        if (!spManager->Start()) {
            OMBRIX_LOG(3, "CStudentClassroomManager::Start - Start StudentManager failed.");
            return false;
        }
        m_wpClassroomManager = spClassroomManager;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CStudentClassroomManager::Stop()
{
    try {
        // Without the lock: the session layer's threads report the leave and
        // their ending through the event slots, which take it.
        const std::shared_ptr<IStudentManager> spManager = GetStudentManager();
        if (spManager) {
            ArmStopWait();
            // Only a classroom joined or being joined is left: out of one,
            // the leave would only be refused.
            const int nState = m_nLastState.load();
            const bool bInClassroom = nState == eStateConnected || nState == eStateConnecting;
            if (bInClassroom) {
                std::lock_guard<std::recursive_mutex> lock(m_lock);
                m_bLeaveAsked = true;
            }
            if (bInClassroom && spManager->LeaveClassroom() && !WaitForStopSignal(kStopWait)) {
                OMBRIX_LOG(2, "CStudentClassroomManager::Stop WaitForSingleObject timed out");
            }
            DisarmStopWait();
            spManager->Stop();
        }
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            StopAllFeatures();
            m_wpClassroomManager.reset();
            m_hWnd = 0;
            m_spDemoFrames.reset();
            m_strPendingClassroomId.clear();
            ForgetSessionEnd();
        }
        // The releases asked for above reach the broker before Stop returns.
        if (!FlushBrokerRequests(kBrokerFlushWait)) {
            OMBRIX_LOG(2, "CStudentClassroomManager::Stop - broker requests still pending");
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void CStudentClassroomManager::Connect(const std::string& strClassroomId)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const std::shared_ptr<IStudentManager> spManager = GetStudentManager();
        if (!spManager) {
            return;
        }
        std::shared_ptr<IOmbrixEntityClassroom> spConnected;
        if (InternalGetConnectedClassroom(spConnected) && spConnected && spConnected->GetId() != strClassroomId) {
            // The new classroom is joined once the current one is left.
            m_strPendingClassroomId = strClassroomId;
            Post(WM_CLASSROOM_CONNECT_REQUESTED, 0, 0);
            if (!AskLeave(*spManager)) {
                OMBRIX_LOG(3, "CStudentClassroomManager::Connect - LeaveClassroom failed.");
            }
            return;
        }
        if (!spManager->JoinClassroom(strClassroomId)) {
            OMBRIX_LOG(3, "CStudentClassroomManager::Connect - JoinClassroom failed.");
            Post(WM_DISPLAY_MESSAGE, 0, 0);
        }
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::Disconnect()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const std::shared_ptr<IStudentManager> spManager = GetStudentManager();
        if (spManager && !AskLeave(*spManager)) {
            OMBRIX_LOG(3, "CStudentClassroomManager::Disconnect - LeaveClassroom failed.");
        }
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::RequestConnection(const std::string& strClassCode)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const std::shared_ptr<IStudentManager> spManager = GetStudentManager();
        if (spManager && !spManager->RequestConnection(strClassCode)) {
            OMBRIX_LOG(3, "CStudentClassroomManager::RequestConnection - request connection failed");
        }
    }
    OMBRIX_CATCH_ALL()
}

bool CStudentClassroomManager::GetConnectedClassroom(std::shared_ptr<IOmbrixEntityClassroom>& spClassroom)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return InternalGetConnectedClassroom(spClassroom);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CStudentClassroomManager::InternalGetConnectedClassroom(std::shared_ptr<IOmbrixEntityClassroom>& spClassroom)
{
    try {
        spClassroom.reset();
        const std::shared_ptr<IOmbrixClassroomManager> spClassroomManager = m_wpClassroomManager.lock();
        if (!spClassroomManager) {
            OMBRIX_LOG(3, "CStudentClassroomManager::InternalGetConnectedClassroom - null IOmbrixClassroomManager.");
            return false;
        }
        return spClassroomManager->GetConnectedClassroom(spClassroom);
    }
    OMBRIX_CATCH_ALL(return false;)
}

void CStudentClassroomManager::RecordHitEvent(const wstring& strCategory, const wstring& strAction)
{
    try {
        const std::shared_ptr<IStudentManager> spManager = GetStudentManager();
        auto* pAnalytics = dynamic_cast<IBaseAnalytics*>(spManager.get());
        if (!pAnalytics) {
            OMBRIX_LOG(3, "CStudentClassroomManager::RecordHitEvent - invalid IBaseAnalytics");
            return;
        }
        pAnalytics->RecordHitEvent(strCategory, strAction, wstring(), 0);
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::SendNickname(const wstring& strNickname)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        std::shared_ptr<IOmbrixEntityClassroom> spConnected;
        if (!InternalGetConnectedClassroom(spConnected) || !spConnected) {
            return;
        }
        const std::shared_ptr<IStudentManager> spManager = GetStudentManager();
        if (!spManager) {
            return;
        }
        // UTF-16 little-endian, without a terminating zero.
        std::string bytes;
        bytes.reserve(strNickname.size() * 2);
        for (const char16_t unit : strNickname) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
        }
        spManager->SendData(kDataNickname, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    OMBRIX_CATCH_ALL()
}

std::shared_ptr<IOmbrixHelpers> CStudentClassroomManager::GetOmbrixHelpers()
{
    try {
        const std::shared_ptr<IStudentManager> spManager = GetStudentManager();
        if (!spManager) {
            OMBRIX_LOG(3, "CStudentClassroomManager::GetOmbrixHelpers - null TeacherManager");
            return nullptr;
        }
        return spManager->GetHelpers();
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

bool CStudentClassroomManager::FlushBrokerRequests(std::chrono::milliseconds deadline)
{
    {
        std::lock_guard<std::mutex> lock(m_brokerLock);
        if (!m_pBroker) {
            return true;
        }
    }
    return Broker().Flush(deadline);
}

std::int32_t CStudentClassroomManager::GetInputBlockCount()
{
    return Broker().GetInputBlockCount();
}

std::int32_t CStudentClassroomManager::GetWebFilterCount()
{
    return Broker().GetWebFilterCount();
}

// ---- the stop wait -----------------------------------------------------------

void CStudentClassroomManager::ArmStopWait()
{
    std::lock_guard<std::mutex> lock(m_stopLock);
    m_bStopArmed = true;
    m_bStopSignalled = false;
}

bool CStudentClassroomManager::WaitForStopSignal(std::chrono::milliseconds deadline)
{
    std::unique_lock<std::mutex> lock(m_stopLock);
    return m_stopSignal.wait_for(lock, deadline, [this] { return m_bStopSignalled; });
}

void CStudentClassroomManager::DisarmStopWait()
{
    std::lock_guard<std::mutex> lock(m_stopLock);
    m_bStopArmed = false;
    m_bStopSignalled = false;
}

void CStudentClassroomManager::SignalStopWait()
{
    std::lock_guard<std::mutex> lock(m_stopLock);
    if (m_bStopArmed) {
        m_bStopSignalled = true;
        m_stopSignal.notify_all();
    }
}

// ---- features ----------------------------------------------------------------

void CStudentClassroomManager::StopAttentionFeature()
{
    if (!Post(WM_ATTENTION_STOP, 0, 0)) {
        OMBRIX_LOG(3, "CStudentClassroomManager::StopAtentionFeature: could not post stop attention");
    }
    Broker().AttentionStopped();
}

void CStudentClassroomManager::StopDemoFeature()
{
    if (m_spDemoFrames) {
        m_spDemoFrames->DropWaiting();
    }
    if (!Post(WM_DEMO_STOP, 0, 0)) {
        OMBRIX_LOG(3, "CStudentClassroomManager::StopDemoFeature: could not post stop demo");
    }
    Broker().DemoStopped();
}

void CStudentClassroomManager::StopWebFilterFeature()
{
    Broker().WebFilterStopped();
}

void CStudentClassroomManager::StopAllFeatures()
{
    StopAttentionFeature();
    StopWebFilterFeature();
    StopDemoFeature();
    Broker().ReleaseAllBlocks();
}

bool CStudentClassroomManager::AskLeave(IStudentManager& manager)
{
    // Marked first: the session may report the leave before the call returns.
    const bool bAsked = std::exchange(m_bLeaveAsked, true);
    if (manager.LeaveClassroom()) {
        return true;
    }
    m_bLeaveAsked = bAsked;
    return false;
}

WParam CStudentClassroomManager::DisconnectReason() const
{
    if (m_nDismissReason == kDismissedByTeacher) {
        return kClassroomRemovedByTeacher;
    }
    if (m_nDismissReason != kNoDismissal) {
        return kClassroomClosedByTeacher;
    }
    if (m_bLeaveAsked) {
        return kClassroomLeft;
    }
    return m_bWasConnected ? kClassroomConnectionLost : kClassroomJoinFailed;
}

void CStudentClassroomManager::ForgetSessionEnd()
{
    m_bWasConnected = false;
    m_bLeaveAsked = false;
    m_nDismissReason = kNoDismissal;
}

void CStudentClassroomManager::JoinPendingClassroom()
{
    if (m_strPendingClassroomId.empty()) {
        return;
    }
    const std::string strClassroomId = std::exchange(m_strPendingClassroomId, std::string());
    if (const std::shared_ptr<IStudentManager> spManager = GetStudentManager()) {
        spManager->JoinClassroom(strClassroomId);
    }
}

// ---- IStudentClassroomEvents ---------------------------------------------------

void CStudentClassroomManager::OnStateChanged(int nState)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_nLastState.store(nState);
        switch (nState) {
        case eStateConnected:
            OMBRIX_LOG(1, "CStudentClassroomManager::OnStateChanged - Student is connected.");
            StopAllFeatures();
            m_bWasConnected = true;
            Post(WM_CLASSROOM_CONNECTED, 0, 0);
            break;
        case eStateConnecting:
            OMBRIX_LOG(1, "CStudentClassroomManager::OnStateChanged - Student is connecting...");
            // Connecting again after Connected: the session's connection was
            // lost and is being waited for.
            Post(WM_CLASSROOM_CONNECTING, m_bWasConnected ? kClassroomRestoring : kClassroomJoining, 0);
            break;
        case eStateDisconnected: {
            OMBRIX_LOG(1, "CStudentClassroomManager::OnStateChanged - Student is disconnected.");
            SignalStopWait();
            StopAllFeatures();
            const WParam nReason = DisconnectReason();
            ForgetSessionEnd();
            Post(WM_CLASSROOM_DISCONNECTED, nReason, 0);
            JoinPendingClassroom();
            break;
        }
        case eStateDisconnecting:
            OMBRIX_LOG(1, "CStudentClassroomManager::OnStateChanged - Student is disconnecting.");
            break;
        default:
            break;
        }
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnClassroomAvailable(std::shared_ptr<IOmbrixEntityClassroom> spClassroom)
{
    try {
        const auto spInfo = std::dynamic_pointer_cast<IOmbrixEntityInfo>(spClassroom);
        if (!spClassroom || !spInfo) {
            OMBRIX_LOG(3, "CStudentClassroomManager::OnClassroomAvailable - invalid input object.");
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const std::string strId = spClassroom->GetId();
        OMBRIX_LOG(0, "CStudentClassroomManager::OnClassroomAvailable - adding classroom with id " << strId);
        auto item = std::make_unique<ClassroomItem>();
        item->m_strId = strId;
        item->m_strName = spClassroom->GetName();
        item->m_strInfo = spInfo->GetMachineName();
        // A failed post frees the item in the queue.
        if (!PostPayload(WM_CLASSROOM_AVAILABLE, 0, std::move(item))) {
            OMBRIX_LOG(3, "CStudentClassroomManager::OnClassroomAvailable - failed to post message");
        }
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnClassroomUnavailable(std::shared_ptr<IOmbrixEntityClassroom> spClassroom)
{
    try {
        if (!spClassroom) {
            OMBRIX_LOG(3, "CStudentClassroomManager::OnClassroomUnavailable - invalid classroom object.");
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const std::string strId = spClassroom->GetId();
        OMBRIX_LOG(0, "CStudentClassroomManager::OnClassroomUnavailable - removing classroom with id " << strId);
        auto item = std::make_unique<ClassroomItem>();
        item->m_strId = strId;
        if (!PostPayload(WM_CLASSROOM_UNAVAILABLE, 1, std::move(item))) {
            OMBRIX_LOG(3, "CStudentClassroomManager::OnClassroomUnavailable - failed to post message");
        }
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnStudentDismissed(int nReason)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The Disconnected that follows is told as the dismissal.
        m_nDismissReason = nReason;
        if (nReason == kDismissedByTeacher && !Post(WM_STUDENT_DISMISSED, 0, 0)) {
            OMBRIX_LOG(3,
                       "CStudentClassroomManager::OnStudentDismissed - could not send the message for dismissed "
                       "student.");
        }
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnAttentionStart(std::shared_ptr<IBlankScreenData>)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!Post(WM_ATTENTION_START, 0, 0)) {
            OMBRIX_LOG(3, "CStudentClassroomManager::OnAttentionStart: could not post start attention");
        }
        Broker().AttentionStarted();
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnAttentionStop()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        StopAttentionFeature();
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnWebFilterStart()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        Broker().WebFilterStarted();
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnWebFilterStop()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        StopWebFilterFeature();
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnDemoStart(std::shared_ptr<IDemoData> spData)
{
    try {
        if (!spData) {
            return;
        }
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const bool bExclusive = spData->GetDisplayOption() == 0;
        if (!Post(WM_DEMO_START, bExclusive ? 1 : 0, 0)) {
            OMBRIX_LOG(3, "CStudentClassroomManager::OnDemoStart: could not post start demo");
        }
        Broker().DemoStarted(bExclusive);
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnDemoStop()
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        StopDemoFeature();
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnDemoChanged(std::shared_ptr<IDemoData> spData)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        StopDemoFeature();
        OnDemoStart(std::move(spData));
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnDemoUpdateFrame(IOmbrixImage* pFrame)
{
    // The frame is ours from here on: freed on every path that does not hand
    // it to the host window.
    std::unique_ptr<IOmbrixImage> spFrame(pFrame);
    try {
        if (!spFrame) {
            return;
        }
        std::shared_ptr<CDemoFrameHandOver> spFrames;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            spFrames = m_spDemoFrames;
        }
        if (spFrames) {
            spFrames->Offer(std::move(spFrame));
        }
    }
    OMBRIX_CATCH_ALL()
}

void CStudentClassroomManager::OnDemoSetCursorPosition(std::uint16_t nX, std::uint16_t nY)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!Post(WM_DEMO_CURSOR_POS, DemoCursorWParam(static_cast<std::int16_t>(nX)),
                  DemoCursorLParam(static_cast<std::int16_t>(nY)))) {
            OMBRIX_LOG(3,
                       "CStudentClassroomManager::OnDemoSetCursorPosition: could not post demo set cursor position");
        }
    }
    OMBRIX_CATCH_ALL()
}

// Remote control and live view run in the session layer's engines; nothing of
// them reaches the application.
void CStudentClassroomManager::OnRemoteControlKeyboard(std::shared_ptr<IRemoteControlKbdData>) {}
void CStudentClassroomManager::OnRemoteControlMouse(std::shared_ptr<IRemoteControlMiceData>) {}
void CStudentClassroomManager::OnRemoteControlStart() {}
void CStudentClassroomManager::OnRemoteControlStop() {}
void CStudentClassroomManager::OnReserved18() {}
void CStudentClassroomManager::OnReserved19() {}
void CStudentClassroomManager::OnLiveViewStart() {}
void CStudentClassroomManager::OnLiveViewStop() {}
void CStudentClassroomManager::OnControl(std::uint32_t) {}

void CStudentClassroomManager::OnDataReceived(std::shared_ptr<IDataContainer> spData)
{
    try {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!spData) {
            OMBRIX_LOG(3, "CStudentClassroomManager::OnDataReceived - null spDataContainer");
            return;
        }
        std::shared_ptr<COmbrixMemoryBuffer> spBuffer;
        if (!spData->GetData(spBuffer) || !spBuffer || spBuffer->GetSize() == 0 || !spBuffer->GetData()) {
            OMBRIX_LOG(3, "CStudentClassroomManager::OnDataReceived - could not get data container data");
            return;
        }
        const std::uint32_t nType = spData->GetType();
        if (nType != kDataWebAddress) {
            OMBRIX_LOG(2, "CStudentClassroomManager::OnDataReceived Unexpected DataContainer Type " << nType);
            return;
        }
        // UTF-16 little-endian; an odd last byte is no character.
        const std::uint8_t* pBytes = spBuffer->GetData();
        const std::uint32_t nUnits = spBuffer->GetSize() / 2;
        auto address = std::make_unique<WebAddress>();
        address->reserve(nUnits);
        for (std::uint32_t i = 0; i < nUnits; ++i) {
            address->push_back(static_cast<char16_t>(pBytes[2 * i] | (pBytes[2 * i + 1] << 8)));
        }
        // Shown as the teacher sent it, a lone surrogate repaired: the
        // address still goes to the window, which decides what to do with it.
        OMBRIX_LOG(1, "CStudentClassroomManager::OnDataReceived URL received "
                          << LoggedText(Utf16ToUtf8(ReplaceIllFormedUtf16(*address))));
        if (!PostPayload(WM_URL_RECEIVED, 0, std::move(address))) {
            OMBRIX_LOG(3, "CStudentClassroomManager::OnDataReceived: could not send URL");
        }
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::bridge
