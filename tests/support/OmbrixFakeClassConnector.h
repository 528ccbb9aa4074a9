#pragma once
// Stands where the class connector goes: records the joins, leaves and data
// the controller asks for, and lets a test report what a teacher session
// would (up, lost, dismissed) through the controller's classroom queue.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "session/messages/COmbrixConnectionState.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/control/IStudentClassConnector.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "tests/support/OmbrixTestLatch.h"

namespace ombrix::test {

class CFakeClassConnector : public IStudentClassConnector {
public:
    struct Join {
        std::uint32_t nIPAddress;
        ombrix::wstring strClassroomName;
    };

    bool ConnectClassroom(std::uint32_t nIPAddress, const ombrix::wstring& strClassroomName) override
    {
        const bool bRefused = m_bRefuseJoins.load();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vJoins.push_back({nIPAddress, strClassroomName});
            if (!bRefused && m_state.GetState() == COmbrixConnectionState::Disconnected) {
                m_state.SetState(COmbrixConnectionState::Connecting);
            }
        }
        // Counted last: a test that waits for the join then finds it made.
        m_joins.Add();
        return !bRefused;
    }

    // A leave of a live session closes it and reports Disconnected, as the
    // teacher's close would.
    bool DisconnectClassroom() override
    {
        if (m_fnOnLeave) {
            m_fnOnLeave();
        }
        bool bClosed = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_state.GetState() == COmbrixConnectionState::Connected) {
                m_state.SetState(COmbrixConnectionState::Disconnecting);
                if (m_bCloseOnLeave) {
                    m_state.SetState(COmbrixConnectionState::Disconnected);
                    bClosed = true;
                }
            }
        }
        m_leaves.Add();
        if (bClosed) {
            RaiseState(COmbrixConnectionState::Disconnected);
        }
        return true;
    }

    std::int32_t GetConnectionState() const override { return m_state.GetState(); }

    bool SendData(const std::shared_ptr<COmbrixMessageBase>& spMessage) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vSent.push_back(spMessage);
        return true;
    }

    void Shutdown() override { m_shutdowns.Add(); }

    void AddEventsHandler(const std::weak_ptr<IOmbrixClassroomEvents>& wpHandler) override
    {
        m_handlers.AddEventsHandler(wpHandler);
    }
    void RemoveEventsHandler(const std::shared_ptr<IOmbrixClassroomEvents>& spHandler) override
    {
        m_handlers.RemoveEventsHandler(spHandler);
    }

    // What the teacher's side does.
    void ReportConnected()
    {
        SetState(COmbrixConnectionState::Connected);
        RaiseState(COmbrixConnectionState::Connected);
    }
    // The session breaks: Disconnected first, then the error, as the real
    // connector reports a closed connection.
    void ReportLost()
    {
        SetState(COmbrixConnectionState::Disconnected);
        RaiseState(COmbrixConnectionState::Disconnected);
        auto spError = std::dynamic_pointer_cast<COmbrixEventNetworkError>(
            COmbrixMessageFactory::Create(ombrix::msg::EventNetworkError));
        spError->m_eErrorSource = NetworkErrorSource::eClassConnectorEngine;
        spError->m_eErrorCategory = NetworkErrorCategory::eReceive;
        spError->m_nErrorCode = 9;
        Raise(spError);
    }
    void RaiseState(std::int32_t nState)
    {
        auto spEvent = std::dynamic_pointer_cast<COmbrixEventConnectionState>(
            COmbrixMessageFactory::Create(ombrix::msg::EventConnectionState));
        spEvent->nState = static_cast<std::uint32_t>(nState);
        Raise(spEvent);
    }
    void Raise(const std::shared_ptr<COmbrixMessageBase>& spMessage)
    {
        for (const auto& spHandler : m_handlers.GetEventsHandlers()) {
            spHandler->OnClassroomMessageReceived(spMessage);
        }
    }
    void SetState(std::int32_t nState)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.SetState(nState);
    }

    std::vector<Join> Joins() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vJoins;
    }
    std::vector<std::shared_ptr<COmbrixMessageBase>> Sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vSent;
    }

    // Runs at the start of each leave, on the caller's thread; set before
    // the controller runs.
    std::function<void()> m_fnOnLeave;
    std::atomic<bool> m_bRefuseJoins{false};
    std::atomic<bool> m_bCloseOnLeave{true};
    CCounter m_joins;
    CCounter m_leaves;
    CCounter m_shutdowns;

private:
    mutable std::mutex m_mutex;
    COmbrixConnectionState m_state;
    CEventsConnectionLock<IOmbrixClassroomEvents> m_handlers;
    std::vector<Join> m_vJoins;
    std::vector<std::shared_ptr<COmbrixMessageBase>> m_vSent;
};

}  // namespace ombrix::test
