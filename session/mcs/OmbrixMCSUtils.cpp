#include "session/sockets/COmbrixBaseSocket.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "platform/logging/OmbrixLog.h"
#include "session/mcs/OmbrixMCSConnection.h"

namespace ombrix::mcs {

using ombrix::sockets::COmbrixBaseSocket;

using namespace ombrix::messages;

std::uint32_t COmbrixMCSUtils::GetBytesNeeded(std::uint32_t nBytes, const std::vector<std::uint8_t>& vBuffer)
{
    try {
        if (nBytes < COmbrixMessageBase::kHeaderSize) {
            return COmbrixMessageBase::kHeaderSize - nBytes;
        }
        const std::uint32_t held = static_cast<std::uint32_t>(std::min<std::size_t>(nBytes, vBuffer.size()));
        return COmbrixMessageFactory::GetMessageSize(vBuffer.data(), held) - nBytes;
    }
    OMBRIX_CATCH_ALL(return 0;)
}

bool COmbrixMCSUtils::IsFrameSizeValid(std::uint32_t nSize, std::size_t nBufferSize)
{
    return nSize >= COmbrixMessageBase::kHeaderSize && nSize <= nBufferSize;
}

bool COmbrixMCSUtils::ReceivePacket(std::uint32_t nBytes, const std::vector<std::uint8_t>& vBuffer,
                                    std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    try {
        std::shared_ptr<COmbrixMessageBase> message;
        if (nBytes <= vBuffer.size()) {
            message = COmbrixMessageFactory::CreateMessageFromBuffer(vBuffer.data(), nBytes);
        }
        if (!message) {
            OMBRIX_LOG(3, "COmbrixMCSUtils::ReceivePacket - failed to create message from storage.");
            return false;
        }
        spMessage = message;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixMCSUtils::SendPacket(std::shared_ptr<COmbrixBaseSocket> spSocket,
                                 std::shared_ptr<COmbrixMessageBase> spMessage)
{
    try {
        if (!spMessage) {
            OMBRIX_LOG(3, "COmbrixMCSUtils::SendPacket - invalid transport message.");
            return false;
        }
        auto storage = std::make_shared<COmbrixMemStorage>(4096);
        if (!spMessage->Serialize(*storage)) {
            OMBRIX_LOG(3, "COmbrixMCSUtils::SendPacket - failed to save message.");
            return false;
        }
        if (spSocket && spSocket->IsConnected()) {
            std::shared_ptr<IOmbrixStorage> written = storage;
            return spSocket->Send(written);
        }
        return false;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::mcs
