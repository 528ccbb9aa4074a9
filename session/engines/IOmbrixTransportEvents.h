#pragma once
// What a transport object tells its engine about its connection. Called on
// I/O threads.
#include <cstdint>
#include <memory>

namespace ombrix::messages { class COmbrixEventNetworkError; }
namespace ombrix::messages { class IOmbrixStorage; }

namespace ombrix::engines {

class COmbrixTransportObject;

class IOmbrixTransportEvents {
public:
    virtual ~IOmbrixTransportEvents() = default;

    // An outgoing connection is up; clearing the flag keeps the socket from
    // ever reading on it.
    virtual void OnConnected(const std::shared_ptr<COmbrixTransportObject>& spObject, bool& bKeepReceiving) = 0;
    // Bytes the current message still lacks, given the bytes read so far from
    // its first byte; 0 when it is whole.
    virtual std::uint32_t GetBytesNeeded(std::uint32_t nBytes, const std::uint8_t* pBytes) = 0;
    // One whole message; the bytes are only valid during the call.
    virtual void OnReceivedEvent(std::uint32_t nBytes, const std::uint8_t* pBytes,
                                 const std::shared_ptr<COmbrixTransportObject>& spObject) = 0;
    virtual void OnDataSent(const std::shared_ptr<ombrix::messages::IOmbrixStorage>& spStorage,
                            const std::shared_ptr<COmbrixTransportObject>& spObject) = 0;
    virtual void OnNetworkError(const std::shared_ptr<ombrix::messages::COmbrixEventNetworkError>& spEvent) = 0;
};

}  // namespace ombrix::engines
