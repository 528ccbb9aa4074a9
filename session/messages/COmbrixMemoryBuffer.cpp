#include "session/messages/COmbrixMemoryBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace ombrix::messages {

COmbrixMemoryBuffer::COmbrixMemoryBuffer(std::uint32_t capacity)
{
    if (capacity != 0) {
        m_pData = static_cast<std::uint8_t*>(std::malloc(capacity));
        if (m_pData != nullptr) {
            m_nCapacity = capacity;
        }
    }
}

COmbrixMemoryBuffer COmbrixMemoryBuffer::Zeroed(std::uint32_t capacity)
{
    COmbrixMemoryBuffer buffer;
    if (capacity != 0) {
        buffer.m_pData = static_cast<std::uint8_t*>(std::calloc(capacity, 1));
        buffer.m_nCapacity = buffer.m_pData != nullptr ? capacity : 0;
    }
    return buffer;
}

COmbrixMemoryBuffer::~COmbrixMemoryBuffer()
{
    std::free(m_pData);
}

COmbrixMemoryBuffer::COmbrixMemoryBuffer(COmbrixMemoryBuffer&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)),
      m_nCapacity(std::exchange(other.m_nCapacity, 0)),
      m_nSize(std::exchange(other.m_nSize, 0))
{
}

COmbrixMemoryBuffer& COmbrixMemoryBuffer::operator=(COmbrixMemoryBuffer&& other) noexcept
{
    if (this != &other) {
        std::free(m_pData);
        m_pData = std::exchange(other.m_pData, nullptr);
        m_nCapacity = std::exchange(other.m_nCapacity, 0);
        m_nSize = std::exchange(other.m_nSize, 0);
    }
    return *this;
}

bool COmbrixMemoryBuffer::Resize(std::uint64_t capacity)
{
    if (capacity > std::numeric_limits<std::uint32_t>::max() || capacity == 0) {
        return false;
    }
    auto* data = static_cast<std::uint8_t*>(std::realloc(m_pData, static_cast<std::size_t>(capacity)));
    if (data == nullptr) {
        return false;
    }
    m_pData = data;
    m_nCapacity = static_cast<std::uint32_t>(capacity);
    return true;
}

bool COmbrixMemoryBuffer::Append(const void* data, std::uint32_t length)
{
    if (data == nullptr || length == 0) {
        return false;
    }
    if (std::uint64_t(m_nSize) + length > m_nCapacity && !GrowBy(length)) {
        return false;
    }
    std::memcpy(m_pData + m_nSize, data, length);
    m_nSize += length;
    return true;
}

bool COmbrixMemoryBuffer::Reserve(std::uint32_t capacity)
{
    if (m_nCapacity >= capacity) {
        return true;
    }
    return Resize(capacity);
}

bool COmbrixMemoryBuffer::GrowBy(std::uint32_t length)
{
    return Resize(std::uint64_t(m_nCapacity) + length);
}

bool COmbrixMemoryBuffer::Seek(std::int32_t offset, std::uint8_t origin)
{
    std::int64_t base = 0;
    switch (origin) {
    case kSeekBegin:
        base = 0;
        break;
    case kSeekCurrent:
        base = m_nSize;
        break;
    case kSeekEnd:
        if (offset > 0) {
            return false;
        }
        base = m_nCapacity;
        break;
    default:
        return false;
    }
    const std::int64_t position = base + offset;
    if (position < 0 || position > std::int64_t(m_nCapacity)) {
        return false;
    }
    m_nSize = static_cast<std::uint32_t>(position);
    return true;
}

}  // namespace ombrix::messages
