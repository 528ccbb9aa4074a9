#include "session/sockets/OmbrixStorageBytes.h"

#include "session/messages/COmbrixBaseStorage.h"

namespace ombrix::sockets {

using ombrix::messages::IOmbrixStorage;
using ombrix::messages::COmbrixBaseStorage;

bool GetStorageBytes(const std::shared_ptr<IOmbrixStorage>& spStorage, const std::uint8_t*& pData,
                     std::uint32_t& nSize)
{
    COmbrixBaseStorage* pStorage = dynamic_cast<COmbrixBaseStorage*>(spStorage.get());
    if (pStorage == nullptr) {
        return false;
    }
    std::uint32_t nBytes = 0;
    if (!pStorage->GetSize(nBytes)) {
        return false;
    }
    const std::uint8_t* pBytes = pStorage->GetAsMemoryBuffer();
    if (pBytes == nullptr && nBytes != 0) {
        return false;
    }
    pData = pBytes;
    nSize = nBytes;
    return true;
}

}  // namespace ombrix::sockets
