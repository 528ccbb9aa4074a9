#include "session/sockets/COmbrixBaseListener.h"

#include "session/sockets/COmbrixBaseSocket.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::sockets {

bool COmbrixBaseListener::Start(const std::shared_ptr<IOmbrixAcceptorEvents>& spEventsHandler, std::uint16_t nPort,
                                std::uint32_t nTimeout)
{
    try {
        if (nPort == 0) {
            OMBRIX_LOG(3, "COmbrixBaseListener::Start - invalid listener port.");
            return false;
        }
        m_spEventsHandler = spEventsHandler;
        m_nPort = nPort;
        m_nTimeout = nTimeout;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixBaseListener::Stop()
{
    try {
        for (const std::shared_ptr<COmbrixBaseSocket>& spSocket : m_lstSockets) {
            if (spSocket && spSocket->IsConnected()) {
                spSocket->Close();
            }
        }
        m_lstSockets.clear();
        m_spEventsHandler.reset();
        m_nPort = 0;
        m_nTimeout = 0;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixBaseListener::NotifyAccept(const std::shared_ptr<IOmbrixAcceptorEvents>& spEventsHandler,
                                       const std::shared_ptr<COmbrixBaseSocket>& spSocket)
{
    try {
        if (spEventsHandler) {
            spEventsHandler->OnAccept(spSocket);
        }
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::sockets
