#include "session/messages/COmbrixReadOnlyMemStorage.h"

namespace ombrix::messages {

COmbrixReadOnlyMemStorage::COmbrixReadOnlyMemStorage(const std::uint8_t* data, std::uint32_t length)
    : COmbrixMemStorage(kSendGrowStep)
{
    Borrow(data, length);
}

COmbrixReadOnlyMemStorage::~COmbrixReadOnlyMemStorage()
{
    // The bytes are the creator's: nothing may be freed.
    Detach();
}

}  // namespace ombrix::messages
