#pragma once
// Owns at most one TCP listener. Takes no lock: its users serialise the calls.
#include <cstdint>
#include <memory>

class COmbrixBaseListener;
class IOmbrixAcceptorEvents;

class COmbrixBaseListenerEngine {
public:
    COmbrixBaseListenerEngine() = default;
    COmbrixBaseListenerEngine(const COmbrixBaseListenerEngine&) = delete;
    COmbrixBaseListenerEngine& operator=(const COmbrixBaseListenerEngine&) = delete;
    // Releases the listener without stopping it.
    virtual ~COmbrixBaseListenerEngine();

    // The listener stays held even when its start fails, until StopListening.
    bool StartListening(const std::shared_ptr<IOmbrixAcceptorEvents>& spEventsHandler, std::uint16_t nPort,
                        std::uint32_t nTimeout);
    bool StopListening();
    bool IsListening() const { return static_cast<bool>(m_spListener); }

private:
    std::shared_ptr<COmbrixBaseListener> m_spListener;
};
