#pragma once
// The host's event sink as tests need it: records every slot with what it
// carried, lets a test wait for a condition with a deadline, and can run a
// hook inside a slot (to act as a host that calls back from there).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/repository/IOmbrixEntity.h"
#include "session/messages/IOmbrixImage.h"
#include "session/messages/IDataContainer.h"
#include "session/contracts/IStudentClassroomEvents.h"
#include "session/contracts/StudentEventData.h"
#include "tests/support/OmbrixRecord.h"
#include "tests/support/OmbrixTestLatch.h"

namespace ombrix::test {

struct CStudentEvent {
    CStudentEvent(std::string slot = {}, int value = 0) : strSlot(std::move(slot)), nValue(value) {}

    std::string strSlot;  // the slot's name, such as "OnStateChanged"
    int nValue = 0;       // the state, the dismissal reason or the control command
    std::string strClassroomId;
    ombrix::wstring strClassroomName;
    std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom> spClassroom;
    // What the command slots carried.
    std::shared_ptr<ombrix::contracts::IBlankScreenData> spAttention;
    std::shared_ptr<ombrix::contracts::IDemoData> spDemo;
    std::shared_ptr<ombrix::contracts::IRemoteControlKbdData> spKey;
    // The modifiers as the key's own call read them.
    bool bCtrl = false;
    bool bAlt = false;
    bool bShift = false;
    std::shared_ptr<ombrix::contracts::IRemoteControlMiceData> spMouse;
    std::shared_ptr<ombrix::messages::IDataContainer> spData;
    std::uint16_t nX = 0;
    std::uint16_t nY = 0;
    std::uint16_t nFrameWidth = 0;
};

class CRecordingStudentEvents : public ombrix::contracts::IStudentClassroomEvents {
public:
    using Events = std::vector<CStudentEvent>;

    void OnStateChanged(int nState) override { Record({"OnStateChanged", nState}); }
    void OnClassroomAvailable(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom> spClassroom) override
    {
        Record(WithClassroom("OnClassroomAvailable", spClassroom));
    }
    void OnClassroomUnavailable(std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom> spClassroom) override
    {
        Record(WithClassroom("OnClassroomUnavailable", spClassroom));
    }
    void OnStudentDismissed(int nReason) override { Record({"OnStudentDismissed", nReason}); }
    void OnAttentionStart(std::shared_ptr<ombrix::contracts::IBlankScreenData> spData) override
    {
        CStudentEvent event{"OnAttentionStart"};
        event.spAttention = std::move(spData);
        Record(event);
    }
    void OnAttentionStop() override { Record({"OnAttentionStop"}); }
    void OnWebFilterStart() override { Record({"OnWebFilterStart"}); }
    void OnWebFilterStop() override { Record({"OnWebFilterStop"}); }
    void OnDemoStart(std::shared_ptr<ombrix::contracts::IDemoData> spData) override { Record(WithDemo("OnDemoStart", spData)); }
    void OnDemoStop() override { Record({"OnDemoStop"}); }
    void OnDemoChanged(std::shared_ptr<ombrix::contracts::IDemoData> spData) override { Record(WithDemo("OnDemoChanged", spData)); }
    void OnDemoUpdateFrame(ombrix::messages::IOmbrixImage* pFrame) override
    {
        std::unique_ptr<ombrix::messages::IOmbrixImage> owned(pFrame);
        CStudentEvent event{"OnDemoUpdateFrame"};
        event.nFrameWidth = owned ? owned->GetWidth() : 0;
        Record(event);
    }
    void OnDemoSetCursorPosition(std::uint16_t nX, std::uint16_t nY) override
    {
        CStudentEvent event{"OnDemoSetCursorPosition"};
        event.nX = nX;
        event.nY = nY;
        Record(event);
    }
    void OnRemoteControlKeyboard(std::shared_ptr<ombrix::contracts::IRemoteControlKbdData> spData) override
    {
        CStudentEvent event{"OnRemoteControlKeyboard"};
        if (spData) {
            spData->GetModifiers(event.bCtrl, event.bAlt, event.bShift);
        }
        event.spKey = std::move(spData);
        Record(event);
    }
    void OnRemoteControlMouse(std::shared_ptr<ombrix::contracts::IRemoteControlMiceData> spData) override
    {
        CStudentEvent event{"OnRemoteControlMouse"};
        event.spMouse = std::move(spData);
        Record(event);
    }
    void OnRemoteControlStart() override { Record({"OnRemoteControlStart"}); }
    void OnRemoteControlStop() override { Record({"OnRemoteControlStop"}); }
    void OnReserved18() override { Record({"OnReserved18"}); }
    void OnReserved19() override { Record({"OnReserved19"}); }
    void OnLiveViewStart() override { Record({"OnLiveViewStart"}); }
    void OnLiveViewStop() override { Record({"OnLiveViewStop"}); }
    void OnDataReceived(std::shared_ptr<ombrix::messages::IDataContainer> spData) override
    {
        CStudentEvent event{"OnDataReceived"};
        event.spData = std::move(spData);
        Record(event);
    }
    void OnControl(std::uint32_t nCommand) override { Record({"OnControl", static_cast<int>(nCommand)}); }

    Events Snapshot() const { return m_record.All(); }
    void Clear() { m_record.Clear(); }
    // The events up to and including the first that pred holds for; those
    // that came after it stay.
    Events TakeThrough(const std::function<bool(const CStudentEvent&)>& pred) { return m_record.TakeThrough(pred); }
    // The events of one slot, in order.
    Events Of(const std::string& strSlot) const
    {
        Events out;
        for (const CStudentEvent& event : Snapshot()) {
            if (event.strSlot == strSlot) {
                out.push_back(event);
            }
        }
        return out;
    }
    std::vector<int> States() const
    {
        std::vector<int> out;
        for (const CStudentEvent& event : Of("OnStateChanged")) {
            out.push_back(event.nValue);
        }
        return out;
    }

    // True once pred holds for the events so far; false at the deadline.
    bool WaitFor(const std::function<bool(const Events&)>& pred,
                 std::chrono::milliseconds deadline = kTestDeadline) const
    {
        return m_record.WaitUntil(pred, deadline);
    }
    // Until the slot has been raised n times.
    bool WaitForCount(const std::string& strSlot, std::size_t n,
                      std::chrono::milliseconds deadline = kTestDeadline) const
    {
        return WaitFor([&](const Events& events) { return CountIn(events, strSlot) >= n; }, deadline);
    }
    // Until the last state reported is this one.
    bool WaitForState(int nState, std::chrono::milliseconds deadline = kTestDeadline) const
    {
        return WaitFor(
            [&](const Events& events) {
                for (auto it = events.rbegin(); it != events.rend(); ++it) {
                    if (it->strSlot == "OnStateChanged") {
                        return it->nValue == nState;
                    }
                }
                return false;
            },
            deadline);
    }

    static std::size_t CountIn(const Events& events, const std::string& strSlot)
    {
        std::size_t n = 0;
        for (const CStudentEvent& event : events) {
            n += event.strSlot == strSlot ? 1 : 0;
        }
        return n;
    }

    // Runs inside every slot, after the event is recorded, on the slot's thread.
    void SetHook(std::function<void(const CStudentEvent&)> fnHook)
    {
        m_record.Update([&](Events&) { m_fnHook = std::move(fnHook); });
    }

private:
    static CStudentEvent WithDemo(const char* pSlot, std::shared_ptr<ombrix::contracts::IDemoData> spData)
    {
        CStudentEvent event{pSlot};
        event.spDemo = std::move(spData);
        return event;
    }
    static CStudentEvent WithClassroom(const char* pSlot, const std::shared_ptr<ombrix::repository::IOmbrixEntityClassroom>& spClassroom)
    {
        CStudentEvent event{pSlot};
        if (spClassroom) {
            event.strClassroomId = spClassroom->GetId();
            event.strClassroomName = spClassroom->GetName();
            event.spClassroom = spClassroom;
        }
        return event;
    }

    void Record(CStudentEvent event)
    {
        std::function<void(const CStudentEvent&)> fnHook;
        m_record.Update([&](Events& events) {
            events.push_back(event);
            fnHook = m_fnHook;
        });
        if (fnHook) {
            fnHook(event);
        }
    }

    CRecord<CStudentEvent> m_record;
    std::function<void(const CStudentEvent&)> m_fnHook;  // guarded by m_record's lock
};

}  // namespace ombrix::test
