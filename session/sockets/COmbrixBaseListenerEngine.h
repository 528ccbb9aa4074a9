#pragma once
// Owns at most one TCP listener, made by the socket factory it was given and
// keeps. Takes no lock: its users serialise the calls.
#include <cstdint>
#include <memory>

namespace ombrix::sockets {

class COmbrixBaseListener;
class COmbrixSocketFactory;
class IOmbrixAcceptorEvents;

class COmbrixBaseListenerEngine {
public:
    explicit COmbrixBaseListenerEngine(std::shared_ptr<COmbrixSocketFactory> spSocketFactory);
    COmbrixBaseListenerEngine(const COmbrixBaseListenerEngine&) = delete;
    COmbrixBaseListenerEngine& operator=(const COmbrixBaseListenerEngine&) = delete;
    // Releases the listener without stopping it.
    virtual ~COmbrixBaseListenerEngine();

    // The listener stays held even when its start fails, until StopListening.
    bool StartListening(const std::shared_ptr<IOmbrixAcceptorEvents>& spEventsHandler, std::uint16_t nPort,
                        std::uint32_t nTimeout);
    bool StopListening();
    bool IsListening() const { return static_cast<bool>(m_spListener); }

    // Where this engine's sockets and timers come from; empty when it was
    // given none.
    const std::shared_ptr<COmbrixSocketFactory>& GetSocketFactory() const { return m_spSocketFactory; }

private:
    const std::shared_ptr<COmbrixSocketFactory> m_spSocketFactory;
    std::shared_ptr<COmbrixBaseListener> m_spListener;
};

}  // namespace ombrix::sockets
