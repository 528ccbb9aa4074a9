#include "session/messages/COmbrixMessageFactory.h"

#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageDataContainer.h"
#include "session/messages/COmbrixMessagesAttention.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/messages/COmbrixMessagesFileTransfer.h"
#include "session/messages/COmbrixMessagesRemoteControl.h"
#include "session/messages/COmbrixMessagesThumbnail.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "session/messages/OmbrixDiscoveryMessages.h"
#include "platform/logging/OmbrixLog.h"
#include "session/messages/OmbrixMCSMessages.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "session/messages/OmbrixSessionMessages.h"

namespace ombrix::messages {

namespace {

template <typename T>
std::shared_ptr<COmbrixMessageBase> New()
{
    return std::make_shared<T>();
}

}  // namespace

std::shared_ptr<COmbrixMessageBase> COmbrixMessageFactory::Create(std::uint32_t type)
{
    // Every type id with a class, in id order.
    switch (type) {
    case ombrix::msg::TeacherAnnounce: return New<COmbrixMessageTeacherAnnounce>();
    case ombrix::msg::StudentAnnounce: return New<COmbrixMessageStudentAnnounce>();
    case ombrix::msg::TeacherLeaving: return New<COmbrixMessageTeacherLeaving>();
    case ombrix::msg::StudentLeaving: return New<COmbrixMessageStudentLeaving>();
    case ombrix::msg::StudentConnectRequest: return New<COmbrixMessageStudentConnectRequest>();
    case ombrix::msg::TeacherConnectRequest: return New<COmbrixMessageTeacherConnectRequest>();
    case ombrix::msg::DomainConnectRequest: return New<COmbrixMessageDomainConnectRequest>();
    case ombrix::msg::DomainConnectResponse: return New<COmbrixMessageDomainConnectResponse>();
    case ombrix::msg::ListNodes: return New<COmbrixMessageListNodes>();
    case ombrix::msg::UserIdRequest: return New<COmbrixMessageUserIdRequest>();
    case ombrix::msg::UserIdResponse: return New<COmbrixMessageUserIdResponse>();
    case ombrix::msg::ChannelJoinRequest: return New<COmbrixMessageChannelJoinRequest>();
    case ombrix::msg::ChannelJoinResponse: return New<COmbrixMessageChannelJoinResponse>();
    case ombrix::msg::DeleteListUsers: return New<COmbrixMessageDeleteListUsers>();
    case ombrix::msg::DomainDisconnect: return New<COmbrixMessageDomainDisconnect>();
    case ombrix::msg::ChannelSend: return New<COmbrixMessageChannelSend>();
    case ombrix::msg::ChannelAdmit: return New<COmbrixMessageChannelAdmit>();
    case ombrix::msg::ChannelExpel: return New<COmbrixMessageChannelExpel>();
    case ombrix::msg::LockKeyboard: return New<COmbrixMessageLockKeyboard>();
    case ombrix::msg::LockKeyboardStop: return New<COmbrixMessageLockKeyboardStop>();
    case ombrix::msg::BlankScreenText: return New<COmbrixMessageBlankScreenText>();
    case ombrix::msg::BlankScreenImage: return New<COmbrixMessageBlankScreenImage>();
    case ombrix::msg::BlankScreenStop: return New<COmbrixMessageBlankScreenStop>();
    case ombrix::msg::WebFilterStart: return New<COmbrixMessageWebFilterStart>();
    case ombrix::msg::WebFilterStop: return New<COmbrixMessageWebFilterStop>();
    case ombrix::msg::FrameRequest: return New<COmbrixMessageFrameRequest>();
    case ombrix::msg::FrameSend: return New<COmbrixMessageFrameSend>();
    case ombrix::msg::LiveViewStart: return New<COmbrixMessageLiveViewStart>();
    case ombrix::msg::LiveViewStop: return New<COmbrixMessageLiveViewStop>();
    case ombrix::msg::LiveViewFrameSend: return New<COmbrixMessageLiveViewFrameSend>();
    case ombrix::msg::DemoStart: return New<COmbrixMessageDemoStart>();
    case ombrix::msg::DemoStop: return New<COmbrixMessageDemoStop>();
    case ombrix::msg::DemoSetPreferences: return New<COmbrixMessageDemoSetPreferences>();
    case ombrix::msg::DemoActivate: return New<COmbrixMessageDemoActivate>();
    case ombrix::msg::DemoMoveCursor: return New<COmbrixMessageDemoMoveCursor>();
    case ombrix::msg::DemoFrameEnd: return New<COmbrixMessageDemoFrameEnd>();
    case ombrix::msg::DemoTile: return New<COmbrixMessageDemoTile>();
    case ombrix::msg::ShowcaseStart: return New<COmbrixMessageShowcaseStart>();
    case ombrix::msg::ShowcaseStop: return New<COmbrixMessageShowcaseStop>();
    case ombrix::msg::RemoteControlStart: return New<COmbrixMessageRemoteControlStart>();
    case ombrix::msg::RemoteControlStop: return New<COmbrixMessageRemoteControlStop>();
    case ombrix::msg::RemoteControlUpdateTiles: return New<COmbrixMessageRemoteControlUpdateTiles>();
    case ombrix::msg::RemoteControlHookCommand: return New<COmbrixMessageRemoteControlHookCommand>();
    case ombrix::msg::RemoteControlActivate: return New<COmbrixMessageRemoteControlActivate>();
    case ombrix::msg::RemoteControlFrameEnd: return New<COmbrixMessageRemoteControlFrameEnd>();
    case ombrix::msg::HandShake: return New<COmbrixMessageHandShake>();
    case ombrix::msg::FileTransfer: return New<COmbrixMessageFileTransfer>();
    case ombrix::msg::FileTransferStart: return New<COmbrixMessageFileTransferStart>();
    case ombrix::msg::FileTransferStop: return New<COmbrixMessageFileTransferStop>();
    case ombrix::msg::FileTransferRequest: return New<COmbrixMessageFileTransferRequest>();
    case ombrix::msg::StudentData: return New<COmbrixMessageStudentData>();
    case ombrix::msg::CommandConfirm: return New<COmbrixMessageCommandConfirm>();
    case ombrix::msg::DataContainer: return New<COmbrixMessageDataContainer>();
    case ombrix::msg::Control: return New<COmbrixMessageControl>();
    case ombrix::msg::ConnectRequest: return New<COmbrixMessageConnectRequest>();
    case ombrix::msg::EventGlobal: return New<COmbrixEventGlobal>();
    case ombrix::msg::EventLocal: return New<COmbrixEventLocal>();
    case ombrix::msg::EventMemoryStorage: return New<COmbrixEventMemoryStorage>();
    case ombrix::msg::EventNetworkError: return New<COmbrixEventNetworkError>();
    case ombrix::msg::EventConnectionState: return New<COmbrixEventConnectionState>();
    case ombrix::msg::EventMCSSendData: return New<COmbrixEventMCSSendData>();
    case ombrix::msg::EventStudentLeave: return New<COmbrixEventStudentLeave>();
    case ombrix::msg::EventStudentDismissed: return New<COmbrixEventStudentDismissed>();
    case ombrix::msg::EventFileProgress: return New<COmbrixEventFileProgress>();
    case ombrix::msg::EventFileTask: return New<COmbrixEventFileTask>();
    case ombrix::msg::EventUpdateFrame: return New<COmbrixEventUpdateFrame>();
    case ombrix::msg::EventWakeOnLAN: return New<COmbrixEventWakeOnLAN>();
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
        return (type >= 1 && type <= ombrix::msg::kHighestType) ? type : 0;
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

}  // namespace ombrix::messages
