#include "session/sockets/COmbrixSocketFactory.h"

#include "session/sockets/COmbrixAsioLayer.h"
#include "session/sockets/COmbrixAsioTCPListener.h"
#include "session/sockets/COmbrixAsioTCPSocket.h"
#include "session/sockets/COmbrixAsioUDPSocket.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::sockets {

COmbrixSocketFactory::COmbrixSocketFactory(std::shared_ptr<COmbrixAsioLayer> spLayer) : m_spLayer(std::move(spLayer)) {}

std::shared_ptr<COmbrixBaseSocket> COmbrixSocketFactory::CreateSocket(int nKind)
{
    try {
        if (!m_spLayer) {
            OMBRIX_LOG(3, "COmbrixSocketFactory::CreateSocket - no I/O layer.");
            return nullptr;
        }
        switch (nKind) {
        case kTCPSocket:
            return std::make_shared<COmbrixAsioTCPSocket>(m_spLayer->GetIOService());
        case kUDPSocket:
            return std::make_shared<COmbrixAsioUDPSocket>(m_spLayer->GetIOService());
        default: return nullptr;
        }
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

std::shared_ptr<COmbrixBaseListener> COmbrixSocketFactory::CreateListener()
{
    try {
        if (!m_spLayer) {
            OMBRIX_LOG(3, "COmbrixSocketFactory::CreateListener - no I/O layer.");
            return nullptr;
        }
        return std::make_shared<COmbrixAsioTCPListener>(shared_from_this());
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

void COmbrixSocketFactory::StartNetworkLayer()
{
    try {
        if (m_spLayer) {
            m_spLayer->Start();
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixSocketFactory::StopNetworkLayer()
{
    try {
        if (m_spLayer) {
            m_spLayer->Stop();
        }
    }
    OMBRIX_CATCH_ALL()
}

std::shared_ptr<void> COmbrixSocketFactory::AcquireNetworkLayer()
{
    try {
        if (!m_spLayer || !m_spLayer->AddShare()) {
            return nullptr;
        }
        // The share holds the layer, so its release always has one to go to.
        std::shared_ptr<COmbrixAsioLayer> spLayer = m_spLayer;
        return std::shared_ptr<void>(spLayer.get(), [spLayer](void*) { spLayer->ReleaseShare(); });
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

}  // namespace ombrix::sockets
