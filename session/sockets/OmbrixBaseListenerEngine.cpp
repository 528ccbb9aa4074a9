#include "session/sockets/COmbrixBaseListenerEngine.h"

#include "session/sockets/COmbrixBaseListener.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::sockets {

COmbrixBaseListenerEngine::COmbrixBaseListenerEngine(std::shared_ptr<COmbrixSocketFactory> spSocketFactory)
    : m_spSocketFactory(std::move(spSocketFactory))
{
}

COmbrixBaseListenerEngine::~COmbrixBaseListenerEngine() = default;

bool COmbrixBaseListenerEngine::StartListening(const std::shared_ptr<IOmbrixAcceptorEvents>& spEventsHandler,
                                               std::uint16_t nPort, std::uint32_t nTimeout)
{
    try {
        if (m_spListener) {
            OMBRIX_LOG(2, "COmbrixBaseListenerEngine::StartListening - close listener before starting a new one.");
            return false;
        }
        if (!m_spSocketFactory) {
            OMBRIX_LOG(3, "COmbrixBaseListenerEngine::StartListening - no socket factory.");
            return false;
        }
        m_spListener = m_spSocketFactory->CreateListener();
        if (!m_spListener) {
            return false;
        }
        return m_spListener->Start(spEventsHandler, nPort, nTimeout);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixBaseListenerEngine::StopListening()
{
    try {
        if (!m_spListener) {
            OMBRIX_LOG(1, "COmbrixBaseListenerEngine::StopListening - listener is not started.");
            return true;
        }
        const bool bResult = m_spListener->Stop();
        m_spListener.reset();
        return bResult;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::sockets
