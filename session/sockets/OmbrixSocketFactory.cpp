#include "COmbrixSocketFactory.h"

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
