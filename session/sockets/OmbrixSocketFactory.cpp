#include "COmbrixSocketFactory.h"

#include <cstddef>
#include <mutex>

#include "COmbrixAsioLayer.h"
#include "COmbrixAsioTCPListener.h"
#include "COmbrixAsioTCPSocket.h"
#include "COmbrixAsioUDPSocket.h"
#include "OmbrixLog.h"

std::shared_ptr<COmbrixBaseSocket> COmbrixSocketFactory::CreateSocket(int nKind)
{
    try {
        COmbrixAsioLayer& layer = COmbrixAsioLayer::GetInstance();
        switch (nKind) {
        case kTCPSocket: return std::make_shared<COmbrixAsioTCPSocket>(layer.GetIOService());
        case kUDPSocket: return std::make_shared<COmbrixAsioUDPSocket>(layer.GetIOService());
        default: return nullptr;
        }
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

std::shared_ptr<COmbrixBaseListener> COmbrixSocketFactory::CreateListener()
{
    try {
        COmbrixAsioLayer& layer = COmbrixAsioLayer::GetInstance();
        return std::make_shared<COmbrixAsioTCPListener>(layer.GetIOService());
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

void COmbrixSocketFactory::StartNetworkLayer()
{
    try {
        COmbrixAsioLayer::GetInstance().Start();
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixSocketFactory::StopNetworkLayer()
{
    try {
        COmbrixAsioLayer::GetInstance().Stop();
    }
    OMBRIX_CATCH_ALL()
}

namespace {

std::mutex g_leaseMutex;
std::size_t g_nLeases = 0;

void ReleaseNetworkLayer()
{
    try {
        std::lock_guard<std::mutex> lock(g_leaseMutex);
        if (g_nLeases == 0 || --g_nLeases != 0) {
            return;
        }
        COmbrixAsioLayer& layer = COmbrixAsioLayer::GetInstance();
        // Stopping joins the I/O threads, so the last user leaving on one of
        // them leaves the service idle; the next stop, or the process's, ends it.
        if (layer.IsIOThread()) {
            OMBRIX_LOG(1,
                       "COmbrixSocketFactory::ReleaseNetworkLayer - last user left on an I/O thread; "
                       "the I/O service stays up.");
            return;
        }
        layer.Stop();
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace

std::shared_ptr<void> COmbrixSocketFactory::AcquireNetworkLayer()
{
    try {
        {
            std::lock_guard<std::mutex> lock(g_leaseMutex);
            COmbrixAsioLayer::GetInstance().Start();
            ++g_nLeases;
        }
        // The share points at nothing of its own; only its release matters.
        static int s_nShare = 0;
        return std::shared_ptr<void>(&s_nShare, [](void*) { ReleaseNetworkLayer(); });
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}
