#pragma once
// The one place where messages and local events are made: by type id, from a
// storage, or from one whole received message.
#include <cstdint>
#include <memory>

#include "session/messages/COmbrixBaseStorage.h"
#include "session/messages/COmbrixMessageBase.h"

namespace ombrix::messages {

class COmbrixMessageFactory {
public:
    // Empty for an id without a class. Allocation failure leaves as an exception.
    static std::shared_ptr<COmbrixMessageBase> Create(std::uint32_t type);
    // The message at the storage's read position, fully read; empty when none.
    static std::shared_ptr<COmbrixMessageBase> CreateMessage(COmbrixBaseStorage& storage);
    // The bytes stay the caller's and are only read during the call.
    static std::shared_ptr<COmbrixMessageBase> CreateMessageFromBuffer(const std::uint8_t* bytes,
                                                                       std::uint32_t count);
    // The type id of the header at the read position (or 0); the position is kept.
    static std::uint32_t GetMessageType(COmbrixBaseStorage& storage);
    // The total size field of the header at the start of the bytes, or 0.
    static std::uint32_t GetMessageSize(const std::uint8_t* bytes, std::uint32_t count);
};

// The message seen as its class; empty when it is of another class or empty.
template <class T>
std::shared_ptr<T> As(const std::shared_ptr<COmbrixMessageBase>& spMessage)
{
    return std::dynamic_pointer_cast<T>(spMessage);
}

// A new message of the type id seen as its class; empty when the factory makes
// none of that id or makes it of another class.
template <class T>
std::shared_ptr<T> Make(std::uint32_t type)
{
    return As<T>(COmbrixMessageFactory::Create(type));
}

}  // namespace ombrix::messages
