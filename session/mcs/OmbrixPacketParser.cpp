#include "session/mcs/OmbrixPacketParser.h"


#include "session/messages/COmbrixMemoryBuffer.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/messages/COmbrixMessagesFileTransfer.h"
#include "session/messages/COmbrixMessagesRemoteControl.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "session/messages/OmbrixDiscoveryMessages.h"
#include "platform/logging/OmbrixLog.h"
#include "session/messages/OmbrixMCSMessages.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "session/messages/OmbrixSessionMessages.h"

namespace ombrix::mcs {

using namespace ombrix::messages;

namespace {

template <class T>
void StampAddress(const std::shared_ptr<COmbrixMessageBase>& message, std::uint32_t address)
{
    if (auto typed = As<T>(message)) {
        typed->m_nIPAddress = address;
    }
}

}  // namespace


bool ParseDiscoveryPacket(std::shared_ptr<COmbrixMessageBase>& spMessage, std::uint32_t nSenderAddress,
                          std::uint32_t nBytes, const std::vector<std::uint8_t>& vBuffer)
{
    try {
        if (nBytes > vBuffer.size()) {
            return false;
        }
        auto message = COmbrixMessageFactory::CreateMessageFromBuffer(vBuffer.data(), nBytes);
        if (!message) {
            return false;
        }
        switch (static_cast<std::uint32_t>(message->m_nType)) {
        case ombrix::msg::TeacherAnnounce:
            StampAddress<COmbrixMessageTeacherAnnounce>(message, nSenderAddress);
            break;
        case ombrix::msg::StudentAnnounce:
            StampAddress<COmbrixMessageStudentAnnounce>(message, nSenderAddress);
            break;
        case ombrix::msg::StudentConnectRequest:
            StampAddress<COmbrixMessageStudentConnectRequest>(message, nSenderAddress);
            break;
        case ombrix::msg::TeacherConnectRequest:
            StampAddress<COmbrixMessageTeacherConnectRequest>(message, nSenderAddress);
            break;
        default:
            break;
        }
        spMessage = message;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool ParseChannelSendPacket(std::shared_ptr<COmbrixMessageBase>& spInnerMessage, std::uint32_t nRemoteAddress,
                            const std::shared_ptr<COmbrixMessageBase>& spPdu)
{
    try {
        if (!spPdu || spPdu->m_nType != ombrix::msg::ChannelSend) {
            return false;
        }
        auto pdu = As<COmbrixMessageChannelSend>(spPdu);
        if (!pdu) {
            return false;
        }
        const COmbrixMemoryBuffer& payload = pdu->GetData();
        const std::uint32_t size = payload.GetSize();
        if (size == 0 || payload.GetData() == nullptr) {
            return false;
        }
        // Read in place: every message copies what it keeps while it is built,
        // and the PDU outlives this call, so a second copy of the payload
        // would only cost time on the busiest path.
        COmbrixReadOnlyMemStorage storage(payload.GetData(), size);
        auto inner = COmbrixMessageFactory::CreateMessage(storage);
        if (!inner) {
            return false;
        }
        switch (static_cast<std::uint32_t>(inner->m_nType)) {
        case ombrix::msg::DemoStart:
            if (auto demoStart = As<COmbrixMessageDemoStart>(inner)) {
                demoStart->m_nSenderIPAddress = nRemoteAddress;
                demoStart->m_nSenderId = pdu->m_nSenderId;
            }
            break;
        case ombrix::msg::DemoStop:
            if (auto demoStop = As<COmbrixMessageDemoStop>(inner)) {
                demoStop->m_nChannelId = pdu->m_nChannelId;
            }
            break;
        case ombrix::msg::ShowcaseStart:
            if (auto showcaseStart = As<COmbrixMessageShowcaseStart>(inner)) {
                showcaseStart->m_nChannelId = pdu->m_nChannelId;
            }
            break;
        case ombrix::msg::ShowcaseStop:
            if (auto showcaseStop = As<COmbrixMessageShowcaseStop>(inner)) {
                showcaseStop->m_nChannelId = pdu->m_nChannelId;
            }
            break;
        case ombrix::msg::FileTransferStart:
            StampAddress<COmbrixMessageFileTransferStart>(inner, nRemoteAddress);
            break;
        case ombrix::msg::StudentData:
            StampAddress<COmbrixMessageStudentData>(inner, nRemoteAddress);
            break;
        case ombrix::msg::CommandConfirm:
            if (auto confirm = As<COmbrixMessageCommandConfirm>(inner)) {
                confirm->m_nSendingNode = pdu->m_nSendingNode;
                confirm->m_nSenderId = pdu->m_nSenderId;
                confirm->m_nChannelId = pdu->m_nChannelId;
            }
            break;
        default:
            break;
        }
        spInnerMessage = inner;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::mcs
