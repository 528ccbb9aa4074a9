#include "COmbrixMessageFactory.h"

#include "COmbrixEvents.h"
#include "COmbrixMessageDataContainer.h"
#include "COmbrixMessagesAttention.h"
#include "COmbrixMessagesDemo.h"
#include "COmbrixMessagesFileTransfer.h"
#include "COmbrixMessagesRemoteControl.h"
#include "COmbrixMessagesThumbnail.h"
#include "COmbrixReadOnlyMemStorage.h"
#include "OmbrixDiscoveryMessages.h"
#include "OmbrixMCSMessages.h"
#include "OmbrixSessionMessages.h"
#include "OmbrixLog.h"

namespace {

template <typename T>
std::shared_ptr<COmbrixMessageBase> Make()
{
    return std::make_shared<T>();
}

constexpr std::uint32_t kHighestTypeId = 211;

}  // namespace

std::shared_ptr<COmbrixMessageBase> COmbrixMessageFactory::Create(std::uint32_t type)
{
    // Every type id with a class, in id order.
    switch (type) {
    case 1: return Make<COmbrixMessageTeacherAnnounce>();
    case 2: return Make<COmbrixMessageStudentAnnounce>();
    case 3: return Make<COmbrixMessageTeacherLeaving>();
    case 4: return Make<COmbrixMessageStudentLeaving>();
    case 5: return Make<COmbrixMessageStudentConnectRequest>();
    case 6: return Make<COmbrixMessageTeacherConnectRequest>();
    case 10: return Make<COmbrixMessageDomainConnectRequest>();
    case 11: return Make<COmbrixMessageDomainConnectResponse>();
    case 12: return Make<COmbrixMessageListNodes>();
    case 13: return Make<COmbrixMessageUserIdRequest>();
    case 14: return Make<COmbrixMessageUserIdResponse>();
    case 15: return Make<COmbrixMessageChannelJoinRequest>();
    case 16: return Make<COmbrixMessageChannelJoinResponse>();
    case 18: return Make<COmbrixMessageDeleteListUsers>();
    case 19: return Make<COmbrixMessageDomainDisconnect>();
    case 20: return Make<COmbrixMessageChannelSend>();
    case 21: return Make<COmbrixMessageChannelAdmit>();
    case 22: return Make<COmbrixMessageChannelExpel>();
    case 30: return Make<COmbrixMessageLockKeyboard>();
    case 31: return Make<COmbrixMessageLockKeyboardStop>();
    case 32: return Make<COmbrixMessageBlankScreenText>();
    case 33: return Make<COmbrixMessageBlankScreenImage>();
    case 34: return Make<COmbrixMessageBlankScreenStop>();
    case 35: return Make<COmbrixMessageWebFilterStart>();
    case 36: return Make<COmbrixMessageWebFilterStop>();
    case 40: return Make<COmbrixMessageFrameRequest>();
    case 41: return Make<COmbrixMessageFrameSend>();
    case 42: return Make<COmbrixMessageLiveViewStart>();
    case 43: return Make<COmbrixMessageLiveViewStop>();
    case 44: return Make<COmbrixMessageLiveViewFrameSend>();
    case 50: return Make<COmbrixMessageDemoStart>();
    case 51: return Make<COmbrixMessageDemoStop>();
    case 52: return Make<COmbrixMessageDemoSetPreferences>();
    case 53: return Make<COmbrixMessageDemoActivate>();
    case 54: return Make<COmbrixMessageDemoMoveCursor>();
    case 55: return Make<COmbrixMessageDemoFrameEnd>();
    case 56: return Make<COmbrixMessageDemoTile>();
    case 65: return Make<COmbrixMessageShowcaseStart>();
    case 66: return Make<COmbrixMessageShowcaseStop>();
    case 70: return Make<COmbrixMessageRemoteControlStart>();
    case 71: return Make<COmbrixMessageRemoteControlStop>();
    case 72: return Make<COmbrixMessageRemoteControlUpdateTiles>();
    case 73: return Make<COmbrixMessageRemoteControlHookCommand>();
    case 74: return Make<COmbrixMessageRemoteControlActivate>();
    case 75: return Make<COmbrixMessageRemoteControlFrameEnd>();
    case 80: return Make<COmbrixMessageHandShake>();
    case 81: return Make<COmbrixMessageFileTransfer>();
    case 82: return Make<COmbrixMessageFileTransferStart>();
    case 83: return Make<COmbrixMessageFileTransferStop>();
    case 84: return Make<COmbrixMessageFileTransferRequest>();
    case 90: return Make<COmbrixMessageStudentData>();
    case 91: return Make<COmbrixMessageCommandConfirm>();
    case 92: return Make<COmbrixMessageDataContainer>();
    case 93: return Make<COmbrixMessageControl>();
    case 94: return Make<COmbrixMessageConnectRequest>();
    case 200: return Make<COmbrixEventGlobal>();
    case 201: return Make<COmbrixEventLocal>();
    case 202: return Make<COmbrixEventMemoryStorage>();
    case 203: return Make<COmbrixEventNetworkError>();
    case 204: return Make<COmbrixEventConnectionState>();
    case 205: return Make<COmbrixEventMCSSendData>();
    case 206: return Make<COmbrixEventStudentLeave>();
    case 207: return Make<COmbrixEventStudentDismissed>();
    case 208: return Make<COmbrixEventFileProgress>();
    case 209: return Make<COmbrixEventFileTask>();
    case 210: return Make<COmbrixEventUpdateFrame>();
    case 211: return Make<COmbrixEventWakeOnLAN>();
    default: return nullptr;
    }
}

std::shared_ptr<COmbrixMessageBase> COmbrixMessageFactory::CreateMessage(COmbrixBaseStorage& storage)
{
    try {
        const std::uint32_t type = GetMessageType(storage);
        if (type == 0) {
            return nullptr;
        }
        auto message = Create(type);
        if (!message) {
            OMBRIX_LOG(3, "COmbrixMessageFactory::CreateMessage - failed to create message with type=" << type);
            return nullptr;
        }
        if (!message->Deserialize(storage)) {
            OMBRIX_LOG(3, "COmbrixMessageFactory::CreateMessage - failed to load from storage");
            return nullptr;
        }
        return message;
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

std::shared_ptr<COmbrixMessageBase> COmbrixMessageFactory::CreateMessageFromBuffer(const std::uint8_t* bytes,
                                                                                   std::uint32_t count)
{
    try {
        if (bytes == nullptr || count < COmbrixMessageBase::kHeaderSize) {
            return nullptr;
        }
        COmbrixReadOnlyMemStorage storage(bytes, count);
        return CreateMessage(storage);
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}

std::uint32_t COmbrixMessageFactory::GetMessageType(COmbrixBaseStorage& storage)
{
    try {
        std::uint32_t position = 0;
        if (!storage.GetReadPosition(position)) {
            OMBRIX_LOG(3, "COmbrixMessageFactory::GetMessageType - invalid base storage.");
            return 0;
        }
        bool accepted = false;
        std::uint16_t type = 0;
        std::uint32_t magic = 0;
        if (storage.ReadUInt32(magic) && magic == COmbrixMessageBase::kMagic) {
            std::uint32_t size = 0;
            if (!storage.ReadUInt32(size) || size == 0) {
                OMBRIX_LOG(3, "COmbrixMessageFactory::GetMessageType - message size error.");
            } else if (!storage.ReadUInt16(type)) {
                OMBRIX_LOG(3, "COmbrixMessageFactory::GetMessageType - failed to read message type.");
            } else {
                accepted = true;
            }
        }
        if (!storage.SetReadPosition(position) || !accepted) {
            return 0;
        }
        return (type >= 1 && type <= kHighestTypeId) ? type : 0;
    }
    OMBRIX_CATCH_ALL(return 0;)
}

std::uint32_t COmbrixMessageFactory::GetMessageSize(const std::uint8_t* bytes, std::uint32_t count)
{
    try {
        if (bytes == nullptr || count < COmbrixMessageBase::kHeaderSize) {
            OMBRIX_LOG(3, "COmbrixMessageFactory::GetMessageSize - invalid storage size.");
            return 0;
        }
        COmbrixReadOnlyMemStorage storage(bytes, count);
        std::uint32_t magic = 0;
        if (!storage.ReadUInt32(magic) || magic != COmbrixMessageBase::kMagic) {
            OMBRIX_LOG(3, "COmbrixMessageFactory::GetMessageSize - signature error.");
            return 0;
        }
        std::uint32_t size = 0;
        if (!storage.ReadUInt32(size) || size == 0) {
            OMBRIX_LOG(3, "COmbrixMessageFactory::GetMessageSize - message size error.");
            return 0;
        }
        return size;
    }
    OMBRIX_CATCH_ALL(return 0;)
}
