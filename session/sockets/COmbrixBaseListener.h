#pragma once
// The sink, the port, the time-out and the accepted sockets of a TCP
// listener. It has no lock of its own: the concrete listener's mutex guards
// these fields.
#include <cstdint>
#include <list>
#include <memory>

#include "session/sockets/IOmbrixAcceptorEvents.h"

namespace ombrix::sockets {

class COmbrixBaseSocket;

class COmbrixBaseListener {
public:
    COmbrixBaseListener() = default;
    COmbrixBaseListener(const COmbrixBaseListener&) = delete;
    COmbrixBaseListener& operator=(const COmbrixBaseListener&) = delete;
    virtual ~COmbrixBaseListener() = default;

    virtual bool Start(const std::shared_ptr<IOmbrixAcceptorEvents>& spEventsHandler, std::uint16_t nPort,
                       std::uint32_t nTimeout);
    virtual bool Stop();

protected:
    // Calls the sink's OnAccept; the caller holds no lock while it runs.
    static void NotifyAccept(const std::shared_ptr<IOmbrixAcceptorEvents>& spEventsHandler,
                             const std::shared_ptr<COmbrixBaseSocket>& spSocket);

    std::shared_ptr<IOmbrixAcceptorEvents> m_spEventsHandler;
    std::list<std::shared_ptr<COmbrixBaseSocket>> m_lstSockets;
    std::uint16_t m_nPort = 0;
    std::uint32_t m_nTimeout = 0;
};

}  // namespace ombrix::sockets
