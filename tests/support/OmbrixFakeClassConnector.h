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

class CFakeClassConnector : public ombrix::control::IStudentClassConnector {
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
            if (!bRefused && m_state.GetState() == ombrix::messages::COmbrixConnectionState::Disconnected) {
                m_state.SetState(ombrix::messages::COmbrixConnectionState::Connecting);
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
            if (m_state.GetState() == ombrix::messages::COmbrixConnectionState::Connected) {
                m_state.SetState(ombrix::messages::COmbrixConnectionState::Disconnecting);
                if (m_bCloseOnLeave) {
                    m_state.SetState(ombrix::messages::COmbrixConnectionState::Disconnected);
                    bClosed = true;
                }
            }
        }
        m_leaves.Add();
        if (bClosed) {
            RaiseState(ombrix::messages::COmbrixConnectionState::Disconnected);
        }
        return true;
    }

    std::int32_t GetConnectionState() const override { return m_state.GetState(); }

    bool SendData(const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& spMessage) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vSent.push_back(spMessage);
        return true;
    }

    void Shutdown() override { m_shutdowns.Add(); }

    void AddEventsHandler(const std::weak_ptr<ombrix::control::IOmbrixClassroomEvents>& wpHandler) override
    {
        m_handlers.AddEventsHandler(wpHandler);
    }
    void RemoveEventsHandler(const std::shared_ptr<ombrix::control::IOmbrixClassroomEvents>& spHandler) override
    {
        m_handlers.RemoveEventsHandler(spHandler);
    }

    // What the teacher's side does.
    void ReportConnected()
    {
        SetState(ombrix::messages::COmbrixConnectionState::Connected);
        RaiseState(ombrix::messages::COmbrixConnectionState::Connected);
    }
    // The session breaks: Disconnected first, then the error, as the real
    // connector reports a closed connection.
    void ReportLost()
    {
        SetState(ombrix::messages::COmbrixConnectionState::Disconnected);
        RaiseState(ombrix::messages::COmbrixConnectionState::Disconnected);
        auto spError = std::dynamic_pointer_cast<ombrix::messages::COmbrixEventNetworkError>(
            ombrix::messages::COmbrixMessageFactory::Create(ombrix::msg::EventNetworkError));
        spError->m_eErrorSource = ombrix::messages::NetworkErrorSource::eClassConnectorEngine;
        spError->m_eErrorCategory = ombrix::messages::NetworkErrorCategory::eReceive;
        spError->m_nErrorCode = 9;
        Raise(spError);
    }
    void RaiseState(std::int32_t nState)
    {
        auto spEvent = std::dynamic_pointer_cast<ombrix::messages::COmbrixEventConnectionState>(
            ombrix::messages::COmbrixMessageFactory::Create(ombrix::msg::EventConnectionState));
        spEvent->nState = static_cast<std::uint32_t>(nState);
        Raise(spEvent);
    }
    void Raise(const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& spMessage)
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
    std::vector<std::shared_ptr<ombrix::messages::COmbrixMessageBase>> Sent() const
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
    ombrix::messages::COmbrixConnectionState m_state;
    ombrix::engines::CEventsConnectionLock<ombrix::control::IOmbrixClassroomEvents> m_handlers;
    std::vector<Join> m_vJoins;
    std::vector<std::shared_ptr<ombrix::messages::COmbrixMessageBase>> m_vSent;
};

}  // namespace ombrix::test
