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
#include "OmbrixLog.h"
#include "OmbrixMCSMessages.h"
#include "OmbrixMessageTypes.h"
#include "OmbrixSessionMessages.h"

namespace {

template <typename T>
std::shared_ptr<COmbrixMessageBase> Make()
{
    return std::make_shared<T>();
}

}  // namespace

std::shared_ptr<COmbrixMessageBase> COmbrixMessageFactory::Create(std::uint32_t type)
{
    // Every type id with a class, in id order.
    switch (type) {
    case ombrix::msg::TeacherAnnounce: return Make<COmbrixMessageTeacherAnnounce>();
    case ombrix::msg::StudentAnnounce: return Make<COmbrixMessageStudentAnnounce>();
    case ombrix::msg::TeacherLeaving: return Make<COmbrixMessageTeacherLeaving>();
    case ombrix::msg::StudentLeaving: return Make<COmbrixMessageStudentLeaving>();
    case ombrix::msg::StudentConnectRequest: return Make<COmbrixMessageStudentConnectRequest>();
    case ombrix::msg::TeacherConnectRequest: return Make<COmbrixMessageTeacherConnectRequest>();
    case ombrix::msg::DomainConnectRequest: return Make<COmbrixMessageDomainConnectRequest>();
    case ombrix::msg::DomainConnectResponse: return Make<COmbrixMessageDomainConnectResponse>();
    case ombrix::msg::ListNodes: return Make<COmbrixMessageListNodes>();
    case ombrix::msg::UserIdRequest: return Make<COmbrixMessageUserIdRequest>();
    case ombrix::msg::UserIdResponse: return Make<COmbrixMessageUserIdResponse>();
    case ombrix::msg::ChannelJoinRequest: return Make<COmbrixMessageChannelJoinRequest>();
    case ombrix::msg::ChannelJoinResponse: return Make<COmbrixMessageChannelJoinResponse>();
    case ombrix::msg::DeleteListUsers: return Make<COmbrixMessageDeleteListUsers>();
    case ombrix::msg::DomainDisconnect: return Make<COmbrixMessageDomainDisconnect>();
    case ombrix::msg::ChannelSend: return Make<COmbrixMessageChannelSend>();
    case ombrix::msg::ChannelAdmit: return Make<COmbrixMessageChannelAdmit>();
    case ombrix::msg::ChannelExpel: return Make<COmbrixMessageChannelExpel>();
    case ombrix::msg::LockKeyboard: return Make<COmbrixMessageLockKeyboard>();
    case ombrix::msg::LockKeyboardStop: return Make<COmbrixMessageLockKeyboardStop>();
    case ombrix::msg::BlankScreenText: return Make<COmbrixMessageBlankScreenText>();
    case ombrix::msg::BlankScreenImage: return Make<COmbrixMessageBlankScreenImage>();
    case ombrix::msg::BlankScreenStop: return Make<COmbrixMessageBlankScreenStop>();
    case ombrix::msg::WebFilterStart: return Make<COmbrixMessageWebFilterStart>();
    case ombrix::msg::WebFilterStop: return Make<COmbrixMessageWebFilterStop>();
    case ombrix::msg::FrameRequest: return Make<COmbrixMessageFrameRequest>();
    case ombrix::msg::FrameSend: return Make<COmbrixMessageFrameSend>();
    case ombrix::msg::LiveViewStart: return Make<COmbrixMessageLiveViewStart>();
    case ombrix::msg::LiveViewStop: return Make<COmbrixMessageLiveViewStop>();
    case ombrix::msg::LiveViewFrameSend: return Make<COmbrixMessageLiveViewFrameSend>();
    case ombrix::msg::DemoStart: return Make<COmbrixMessageDemoStart>();
    case ombrix::msg::DemoStop: return Make<COmbrixMessageDemoStop>();
    case ombrix::msg::DemoSetPreferences: return Make<COmbrixMessageDemoSetPreferences>();
    case ombrix::msg::DemoActivate: return Make<COmbrixMessageDemoActivate>();
    case ombrix::msg::DemoMoveCursor: return Make<COmbrixMessageDemoMoveCursor>();
    case ombrix::msg::DemoFrameEnd: return Make<COmbrixMessageDemoFrameEnd>();
    case ombrix::msg::DemoTile: return Make<COmbrixMessageDemoTile>();
    case ombrix::msg::ShowcaseStart: return Make<COmbrixMessageShowcaseStart>();
    case ombrix::msg::ShowcaseStop: return Make<COmbrixMessageShowcaseStop>();
    case ombrix::msg::RemoteControlStart: return Make<COmbrixMessageRemoteControlStart>();
    case ombrix::msg::RemoteControlStop: return Make<COmbrixMessageRemoteControlStop>();
    case ombrix::msg::RemoteControlUpdateTiles: return Make<COmbrixMessageRemoteControlUpdateTiles>();
    case ombrix::msg::RemoteControlHookCommand: return Make<COmbrixMessageRemoteControlHookCommand>();
    case ombrix::msg::RemoteControlActivate: return Make<COmbrixMessageRemoteControlActivate>();
    case ombrix::msg::RemoteControlFrameEnd: return Make<COmbrixMessageRemoteControlFrameEnd>();
    case ombrix::msg::HandShake: return Make<COmbrixMessageHandShake>();
    case ombrix::msg::FileTransfer: return Make<COmbrixMessageFileTransfer>();
    case ombrix::msg::FileTransferStart: return Make<COmbrixMessageFileTransferStart>();
    case ombrix::msg::FileTransferStop: return Make<COmbrixMessageFileTransferStop>();
    case ombrix::msg::FileTransferRequest: return Make<COmbrixMessageFileTransferRequest>();
    case ombrix::msg::StudentData: return Make<COmbrixMessageStudentData>();
    case ombrix::msg::CommandConfirm: return Make<COmbrixMessageCommandConfirm>();
    case ombrix::msg::DataContainer: return Make<COmbrixMessageDataContainer>();
    case ombrix::msg::Control: return Make<COmbrixMessageControl>();
    case ombrix::msg::ConnectRequest: return Make<COmbrixMessageConnectRequest>();
    case ombrix::msg::EventGlobal: return Make<COmbrixEventGlobal>();
    case ombrix::msg::EventLocal: return Make<COmbrixEventLocal>();
    case ombrix::msg::EventMemoryStorage: return Make<COmbrixEventMemoryStorage>();
    case ombrix::msg::EventNetworkError: return Make<COmbrixEventNetworkError>();
    case ombrix::msg::EventConnectionState: return Make<COmbrixEventConnectionState>();
    case ombrix::msg::EventMCSSendData: return Make<COmbrixEventMCSSendData>();
    case ombrix::msg::EventStudentLeave: return Make<COmbrixEventStudentLeave>();
    case ombrix::msg::EventStudentDismissed: return Make<COmbrixEventStudentDismissed>();
    case ombrix::msg::EventFileProgress: return Make<COmbrixEventFileProgress>();
    case ombrix::msg::EventFileTask: return Make<COmbrixEventFileTask>();
    case ombrix::msg::EventUpdateFrame: return Make<COmbrixEventUpdateFrame>();
    case ombrix::msg::EventWakeOnLAN: return Make<COmbrixEventWakeOnLAN>();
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
