#pragma once
// The session layer's events as the pupil program without a window shows
// them: one JSON line each on the program's output. Web addresses are shown,
// never opened; demo frames are described and freed at once. Called from the
// session layer's threads; lines never interleave.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "session/contracts/IStudentClassroomEvents.h"

namespace ombrix::repository { class IOmbrixEntityClassroom; }

namespace ombrix::student_app {

class COmbrixHeadlessEvents : public ombrix::contracts::IStudentClassroomEvents {
public:
    // Takes one whole line, without its line end.
    using LineWriter = std::function<void(const std::string&)>;

    explicit COmbrixHeadlessEvents(LineWriter fnWrite);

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
    void OnReserved18() override {}
    void OnReserved19() override {}
    void OnLiveViewStart() override;
    void OnLiveViewStop() override;
    void OnDataReceived(std::shared_ptr<ombrix::messages::IDataContainer> spData) override;
    void OnControl(std::uint32_t nControlCommand) override;

    // A leave is under way from here: WaitForDisconnected answers once the
    // Disconnected state is reported after this call.
    void ExpectDisconnected();
    bool WaitForDisconnected(std::chrono::milliseconds timeout);
    // The connection state last reported; Disconnected before any report.
    int LastState() const { return m_nLastState.load(); }

    // A classroom as the list and the classroom events show it.
    static std::string ClassroomJson(const std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& spClassroom);

private:
    void Write(const std::string& strLine);
    void Simple(const char* pszEvent);

    const LineWriter m_fnWrite;
    std::mutex m_stateMutex;
    std::condition_variable m_stateCv;
    bool m_bDisconnected = false;
    std::atomic<int> m_nLastState;
};

}  // namespace ombrix::student_app
