#pragma once
// The connection state shared by the engines, the connector and the
// controller: one atomic value, every write an exchange.
#include <atomic>
#include <cstdint>
#include <string>

namespace ombrix::messages {

class COmbrixConnectionState {
public:
    enum State : std::int32_t { Connected = 0, Connecting = 1, Disconnected = 2, Disconnecting = 3 };

    COmbrixConnectionState() = default;
    virtual ~COmbrixConnectionState() = default;

    std::int32_t GetState() const { return m_nState.load(); }
    // Answers the state that was replaced.
    std::int32_t SetState(std::int32_t state) { return m_nState.exchange(state); }
    // Moves from one state to another only while the first holds; false when
    // another thread changed it first.
    bool ChangeState(std::int32_t from, std::int32_t to) { return m_nState.compare_exchange_strong(from, to); }
    std::string ToString() const { return StateToString(GetState()); }

    static std::string StateToString(std::int32_t state)
    {
        switch (state) {
        case Connected: return "Connected";
        case Connecting: return "Connecting";
        case Disconnected: return "Disconnected";
        case Disconnecting: return "Disconnecting";
        default: return "Unknown";
        }
    }

private:
    std::atomic<std::int32_t> m_nState{Disconnected};
};

}  // namespace ombrix::messages
