#pragma once
// The bridge between the tray application and the session layer. It makes and
// starts the student manager, forwards the pupil's requests to it and turns
// the session's events into application messages posted to the host window,
// and into the broker requests of the attention screen, the full-screen demo
// and web filtering. It has no thread for its events: they arrive on the
// session layer's threads and the application's requests on its own thread,
// and one recursive lock serialises them. The broker requests go to a worker
// of their own, in order (CBrokerCommandQueue.h).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/IStudentBridge.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "session/contracts/IStudentClassroomEvents.h"
#include "session/contracts/IStudentManager.h"

namespace ombrix::sockets { class COmbrixSocketFactory; }
namespace ombrix::repository { class IOmbrixClassroomManager; }

namespace ombrix::bridge {

class CBrokerCommandQueue;
class CDemoFrameHandOver;

class CStudentClassroomManager : public IStudentBridge,
                                 public ombrix::contracts::IStudentClassroomEvents,
                                 public std::enable_shared_from_this<CStudentClassroomManager> {
public:
    // How the session layer is made: CreateStudentManager, or a stand-in.
    using StudentManagerFactory = std::function<std::shared_ptr<ombrix::contracts::IStudentManager>(
        std::shared_ptr<ombrix::contracts::IStudentDataRequest>, std::shared_ptr<ombrix::contracts::IStudentClassroomEvents>, int,
        std::shared_ptr<ombrix::repository::IOmbrixClassroomManager>&, std::shared_ptr<ombrix::sockets::COmbrixSocketFactory>)>;

    // How long Stop waits for the teacher to let go after the leave.
    static constexpr std::chrono::milliseconds kStopWait{5000};
    // How long Stop waits for the broker requests still queued.
    static constexpr std::chrono::milliseconds kBrokerFlushWait{10000};

    // The session's sockets come from spSocketFactory, the host's I/O layer;
    // without one the first Start makes a layer of the bridge's own.
    explicit CStudentClassroomManager(StudentManagerFactory factory = nullptr,
                                      std::shared_ptr<ombrix::sockets::COmbrixSocketFactory> spSocketFactory = nullptr);
    // Stops nothing itself (the owner calls Stop first) beyond making the
    // broker requests still queued.
    ~CStudentClassroomManager() override;
    CStudentClassroomManager(const CStudentClassroomManager&) = delete;
    CStudentClassroomManager& operator=(const CStudentClassroomManager&) = delete;

    // IStudentBridge
    bool Start(ombrix::WindowHandle hostWindow, const std::shared_ptr<ombrix::contracts::IStudentDataRequest>& spStudentData) override;
    bool Stop() override;
    void Connect(const std::string& strClassroomId) override;
    void Disconnect() override;
    void RequestConnection(const std::string& strClassCode) override;
    bool GetConnectedClassroom(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& spClassroom) override;
    void RecordHitEvent(const ombrix::wstring& strCategory, const ombrix::wstring& strAction) override;
    void SendNickname(const ombrix::wstring& strNickname) override;
    std::shared_ptr<ombrix::factory::IOmbrixHelpers> GetOmbrixHelpers() override;

    // IStudentClassroomEvents
    void OnStateChanged(int nState) override;
    void OnClassroomAvailable(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom> spClassroom) override;
    void OnClassroomUnavailable(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom> spClassroom) override;
    void OnStudentDismissed(int nReason) override;
    void OnAttentionStart(std::shared_ptr<ombrix::contracts::IBlankScreenData> spData) override;
    void OnAttentionStop() override;
    void OnWebFilterStart() override;
    void OnWebFilterStop() override;
    void OnDemoStart(std::shared_ptr<ombrix::contracts::IDemoData> spData) override;
    void OnDemoStop() override;
    void OnDemoChanged(std::shared_ptr<ombrix::contracts::IDemoData> spData) override;
    void OnDemoUpdateFrame(ombrix::messages::IOmbrixImage* pFrame) override;
    void OnDemoSetCursorPosition(std::uint16_t nX, std::uint16_t nY) override;
    void OnRemoteControlKeyboard(std::shared_ptr<ombrix::contracts::IRemoteControlKbdData> spData) override;
    void OnRemoteControlMouse(std::shared_ptr<ombrix::contracts::IRemoteControlMiceData> spData) override;
    void OnRemoteControlStart() override;
    void OnRemoteControlStop() override;
    void OnReserved18() override;
    void OnReserved19() override;
    void OnLiveViewStart() override;
    void OnLiveViewStop() override;
    void OnDataReceived(std::shared_ptr<ombrix::messages::IDataContainer> spData) override;
    void OnControl(std::uint32_t nControlCommand) override;

    // The broker requests asked for so far have been made; false after the
    // deadline.
    bool FlushBrokerRequests(std::chrono::milliseconds deadline);
    // Blocks and web-filter starts the broker granted and that are still held.
    std::int32_t GetInputBlockCount();
    std::int32_t GetWebFilterCount();

private:
    std::shared_ptr<ombrix::contracts::IStudentManager> GetStudentManager();
    void SetStudentManager(std::shared_ptr<ombrix::contracts::IStudentManager> spManager);
    bool InternalGetConnectedClassroom(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& spClassroom);
    // To the host window. Started without one (the program without a window,
    // which takes the session's events itself), there is nobody to tell: true,
    // and a payload is freed at once.
    bool Post(std::uint32_t nMessage, ombrix::WParam wParam, ombrix::LParam lParam);
    template <typename T>
    bool PostPayload(std::uint32_t nMessage, ombrix::WParam wParam, std::unique_ptr<T> payload)
    {
        return m_hWnd == 0 || ombrix::PostMessageWithPayload(m_hWnd, nMessage, wParam, std::move(payload));
    }
    CBrokerCommandQueue& Broker();

    void StopAttentionFeature();
    void StopDemoFeature();
    void StopWebFilterFeature();
    void StopAllFeatures();
    void JoinPendingClassroom();
    // The session's leave, asked by the pupil (or for the pupil's switch or
    // the program's end): the Disconnected that follows is told as the
    // pupil's.
    bool AskLeave(ombrix::contracts::IStudentManager& manager);
    // Why the session that just ended ended, for WM_CLASSROOM_DISCONNECTED.
    ombrix::WParam DisconnectReason() const;
    void ForgetSessionEnd();

    // Stop's wait for the Disconnected state: armed before the leave is asked
    // for, so that a Disconnected reported during the leave already counts.
    void ArmStopWait();
    bool WaitForStopSignal(std::chrono::milliseconds deadline);
    void DisarmStopWait();
    void SignalStopWait();

    StudentManagerFactory m_factory;
    // The I/O layer of the session's sockets, the host's or made by the first
    // Start, kept until this ends, after the session that used it.
    std::shared_ptr<ombrix::sockets::COmbrixSocketFactory> m_spSocketFactory;
    std::recursive_mutex m_lock;

    // Read without the bridge's lock by RecordHitEvent and GetOmbrixHelpers.
    std::mutex m_managerLock;
    std::shared_ptr<ombrix::contracts::IStudentManager> m_spStudentManager;

    std::weak_ptr<ombrix::repository::IOmbrixClassroomManager> m_wpClassroomManager;
    ombrix::WindowHandle m_hWnd = 0;
    // The demo's frames to m_hWnd, one in flight at a time; made by Start.
    std::shared_ptr<CDemoFrameHandOver> m_spDemoFrames;
    std::string m_strPendingClassroomId;

    // What the host is told with the session's states: whether the session
    // was up since the join began, and why it ends (the pupil's leave, a
    // dismissal's reason), each kept until the next Disconnected.
    static constexpr int kNoDismissal = -1;
    bool m_bWasConnected = false;
    bool m_bLeaveAsked = false;
    int m_nDismissReason = kNoDismissal;

    std::mutex m_brokerLock;  // guards the making of the queue
    std::unique_ptr<CBrokerCommandQueue> m_pBroker;

    std::mutex m_stopLock;
    std::condition_variable m_stopSignal;
    bool m_bStopArmed = false;
    bool m_bStopSignalled = false;

    // The connection state last reported, read by Stop without the lock: a
    // session that is not in a classroom is not asked to leave one.
    std::atomic<int> m_nLastState;
};

}  // namespace ombrix::bridge
