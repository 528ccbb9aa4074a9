#include "COmbrixMessageFactory.h"

#include "COmbrixMessageDataContainer.h"
#include "COmbrixReadOnlyMemStorage.h"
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
    case 92: return Make<COmbrixMessageDataContainer>();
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
