#include "session/messages/OmbrixNetworkErrors.h"

namespace ombrix::messages {

std::string NetworkErrorSourceToString(std::uint32_t value)
{
    switch (value) {
    case 1: return "NetworkErrorSource::eClassConnectorEngine";
    case 2: return "NetworkErrorSource::eDiscoveryEngine";
    case 3: return "NetworkErrorSource::eDemoEngine";
    case 4: return "NetworkErrorSource::eRemoteControlEngine";
    case 5: return "NetworkErrorSource::eThumbnailsEngine";
    case 6: return "NetworkErrorSource::eMCSConnection";
    case 7: return "NetworkErrorSource::eTransferFile";
    default: return "NetworkErrorSource::Unknown";
    }
}

std::string NetworkErrorCategoryToString(std::uint32_t value)
{
    switch (value) {
    case 1: return "NetworkErrorCategory::eSend";
    case 2: return "NetworkErrorCategory::eReceive";
    case 3: return "NetworkErrorCategory::eReceiveCompletion";
    case 4: return "NetworkErrorCategory::eConnect";
    case 5: return "NetworkErrorCategory::eOpen";
    case 6: return "NetworkErrorCategory::eClose";
    case 7: return "NetworkErrorCategory::eBind";
    case 8: return "NetworkErrorCategory::eReceiveTimedOut";
    case 9: return "NetworkErrorCategory::eSendTimedOut";
    default: return "NetworkErrorCategory::Unknown";
    }
}

}  // namespace ombrix::messages
