#pragma once
// How the session layer reports to its host: connection states, the classrooms
// it sees, and every teacher command. Called from the session layer's worker
// threads and from the thread that called the manager; the host serialises
// them itself. No slot returns a value, and the slot order is shared with
// separately built hosts.
#include <cstdint>
#include <memory>

namespace ombrix::repository { class IOmbrixEntityClassroom; }
namespace ombrix::messages { class IDataContainer; }
namespace ombrix::messages { class IOmbrixImage; }

namespace ombrix::contracts {

class IBlankScreenData;
class IDemoData;
class IRemoteControlKbdData;
class IRemoteControlMiceData;

class IStudentClassroomEvents {
public:
    virtual ~IStudentClassroomEvents() = default;

    // 0 Connected, 1 Connecting, 2 Disconnected, 3 Disconnecting; only changes.
    virtual void OnStateChanged(int nState) = 0;
    virtual void OnClassroomAvailable(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom> spClassroom) = 0;
    virtual void OnClassroomUnavailable(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom> spClassroom) = 0;
    virtual void OnStudentDismissed(int nReason) = 0;
    virtual void OnAttentionStart(std::shared_ptr<IBlankScreenData> spData) = 0;
    virtual void OnAttentionStop() = 0;
    virtual void OnWebFilterStart() = 0;
    virtual void OnWebFilterStop() = 0;
    virtual void OnDemoStart(std::shared_ptr<IDemoData> spData) = 0;
    virtual void OnDemoStop() = 0;
    virtual void OnDemoChanged(std::shared_ptr<IDemoData> spData) = 0;
    // The frame belongs to the sink from this call on; it frees it.
    virtual void OnDemoUpdateFrame(ombrix::messages::IOmbrixImage* pFrame) = 0;
    virtual void OnDemoSetCursorPosition(std::uint16_t nX, std::uint16_t nY) = 0;
    virtual void OnRemoteControlKeyboard(std::shared_ptr<IRemoteControlKbdData> spData) = 0;
    virtual void OnRemoteControlMouse(std::shared_ptr<IRemoteControlMiceData> spData) = 0;
    virtual void OnRemoteControlStart() = 0;
    virtual void OnRemoteControlStop() = 0;
    // Never raised; they hold the place of the slots after them.
    virtual void OnReserved18() = 0;
    virtual void OnReserved19() = 0;
    virtual void OnLiveViewStart() = 0;
    virtual void OnLiveViewStop() = 0;
    virtual void OnDataReceived(std::shared_ptr<ombrix::messages::IDataContainer> spData) = 0;
    virtual void OnControl(std::uint32_t nControlCommand) = 0;
};

}  // namespace ombrix::contracts
