#pragma once
// The bridge's face to the tray application: it starts and stops the session
// layer, forwards the pupil's requests to it, and reports the session's events
// as application messages posted to the host window. The tray application
// calls it by slot: the order and the types are fixed.
#include <memory>
#include <string>

#include "platform/base/OmbrixText.h"
#include "platform/threads/OmbrixThreads.h"
#include "session/contracts/IStudentDataRequest.h"

namespace ombrix::repository { class IOmbrixEntityClassroom; }
namespace ombrix::factory { class IOmbrixHelpers; }

namespace ombrix::bridge {

class IStudentBridge {
public:
    virtual ~IStudentBridge() = default;

    // True when the session layer was made and started; every event from then
    // on is posted to hostWindow.
    virtual bool Start(ombrix::WindowHandle hostWindow, const std::shared_ptr<ombrix::contracts::IStudentDataRequest>& spStudentData) = 0;
    // Leaves the classroom (waiting up to 5 seconds for the teacher to let
    // go), stops the session layer and every feature it started.
    virtual bool Stop() = 0;
    // Joins a classroom; while in another one, leaves it first and joins this
    // one once the leave is done.
    virtual void Connect(const std::string& strClassroomId) = 0;
    virtual void Disconnect() = 0;
    // Asks the teacher behind a join code to invite this machine.
    virtual void RequestConnection(const std::string& strClassCode) = 0;
    virtual bool GetConnectedClassroom(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& spClassroom) = 0;
    virtual void RecordHitEvent(const ombrix::wstring& strCategory, const ombrix::wstring& strAction) = 0;
    // Sent to the teacher only while a classroom is connected.
    virtual void SendNickname(const ombrix::wstring& strNickname) = 0;
    virtual std::shared_ptr<ombrix::factory::IOmbrixHelpers> GetOmbrixHelpers() = 0;
};

// The application's one bridge.
std::shared_ptr<IStudentBridge> CreateStudentBridge();

}  // namespace ombrix::bridge
