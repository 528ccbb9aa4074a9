#include "session/messages/COmbrixFakeStorage.h"

#include <limits>

#include "platform/logging/OmbrixLog.h"

namespace ombrix::messages {

bool COmbrixFakeStorage::Count(std::uint64_t bytes)
{
    if (m_nCount + bytes > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    m_nCount += static_cast<std::uint32_t>(bytes);
    return true;
}

bool COmbrixFakeStorage::WriteStrLen(std::uint32_t length)
{
    try {
        if (length <= 254) {
            return WriteUInt8(static_cast<std::uint8_t>(length));
        }
        if (!WriteUInt8(0xFF)) {
            return false;
        }
        if (length <= 65534) {
            return WriteUInt16(static_cast<std::uint16_t>(length));
        }
        return WriteUInt16(0xFFFF) && WriteUInt32(length);
    } catch (...) {
        OMBRIX_LOG(3, "COmbrixFakeStorage::WriteStrLen - error writing string length.");
        return false;
    }
}

bool COmbrixFakeStorage::WriteString(const std::string& value)
{
    if (value.size() > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    const auto length = static_cast<std::uint32_t>(value.size());
    return WriteStrLen(length) && Count(length);
}

bool COmbrixFakeStorage::WriteWString(const ombrix::wstring& value)
{
    if (value.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
        return false;
    }
    const auto units = static_cast<std::uint32_t>(value.size());
    return WriteStrLen(units) && Count(std::uint64_t(units) * 2);
}

const std::uint8_t* COmbrixFakeStorage::GetAsMemoryBuffer()
{
    OMBRIX_LOG(3, "COmbrixFakeStorage::GetAsMemoryBuffer - FakeStorage don't have memory buffer.");
    return nullptr;
}

}  // namespace ombrix::messages
