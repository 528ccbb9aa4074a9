#pragma once
// Who reported a network failure and which operation failed. Both travel in
// 8 bits inside the network-error event.
#include <cstdint>
#include <string>

namespace ombrix::messages {

enum class NetworkErrorSource : std::uint8_t {
    eClassConnectorEngine = 1,
    eDiscoveryEngine = 2,
    eDemoEngine = 3,
    eRemoteControlEngine = 4,
    eThumbnailsEngine = 5,
    eMCSConnection = 6,
    eTransferFile = 7,
};

enum class NetworkErrorCategory : std::uint8_t {
    eSend = 1,
    eReceive = 2,
    eReceiveCompletion = 3,
    eConnect = 4,
    eOpen = 5,
    eClose = 6,
    eBind = 7,
    eReceiveTimedOut = 8,
    eSendTimedOut = 9,
};

// The enumerator's text, or "...::Unknown" for a value outside the table.
std::string NetworkErrorSourceToString(std::uint32_t value);
std::string NetworkErrorCategoryToString(std::uint32_t value);

}  // namespace ombrix::messages
