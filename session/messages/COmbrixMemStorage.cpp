#include "session/messages/COmbrixMemStorage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ombrix::messages {

namespace {

constexpr std::uint32_t kMinimumGrowStep = 8;  // the widest fixed-size value
constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::uint32_t>::max();

}  // namespace

COmbrixMemStorage::COmbrixMemStorage(std::uint32_t growStep)
    : m_nGrowStep(std::max(growStep, kMinimumGrowStep))
{
}

COmbrixMemStorage::~COmbrixMemStorage()
{
    // Always this class's Free: a derived part no longer exists here.
    COmbrixMemStorage::Free(m_pBlock);
    m_pBlock = nullptr;
}

std::uint8_t* COmbrixMemStorage::Allocate(std::uint32_t size)
{
    return static_cast<std::uint8_t*>(std::malloc(size));
}

std::uint8_t* COmbrixMemStorage::Reallocate(std::uint8_t* block, std::uint32_t size)
{
    return static_cast<std::uint8_t*>(std::realloc(block, size));
}

void COmbrixMemStorage::Free(std::uint8_t* block)
{
    std::free(block);
}

bool COmbrixMemStorage::Grow(std::uint32_t size)
{
    try {
        const std::uint32_t step = size == 0 ? m_nGrowStep : size;
        if (std::uint64_t(m_nCapacity) + step > kMaxBytes) {
            return false;
        }
        std::uint8_t* block = m_pBlock == nullptr ? Allocate(step) : Reallocate(m_pBlock, m_nCapacity + step);
        if (block == nullptr) {
            return false;
        }
        m_pBlock = block;
        m_nCapacity += step;
        return true;
    } catch (...) {
        return false;
    }
}

bool COmbrixMemStorage::WriteFixed(const void* value, std::uint32_t count)
{
    if (std::uint64_t(m_nSize) + count > m_nCapacity && !Grow(0)) {
        return false;
    }
    std::memcpy(m_pBlock + m_nSize, value, count);
    m_nSize += count;
    return true;
}

bool COmbrixMemStorage::ReadFixed(void* value, std::uint32_t count)
{
    if (!Remaining(count)) {
        return false;
    }
    std::memcpy(value, m_pBlock + m_nReadPosition, count);
    m_nReadPosition += count;
    return true;
}

// The host is little-endian, as the wire is, so values are stored as they lie.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wire encoding assumes a little-endian host");

bool COmbrixMemStorage::WriteUInt8(std::uint8_t value) { return WriteFixed(&value, sizeof value); }
bool COmbrixMemStorage::WriteInt8(std::int8_t value) { return WriteFixed(&value, sizeof value); }
bool COmbrixMemStorage::WriteUInt16(std::uint16_t value) { return WriteFixed(&value, sizeof value); }
bool COmbrixMemStorage::WriteInt16(std::int16_t value) { return WriteFixed(&value, sizeof value); }
bool COmbrixMemStorage::WriteInt64(std::int64_t value) { return WriteFixed(&value, sizeof value); }
bool COmbrixMemStorage::WriteInt32(std::int32_t value) { return WriteFixed(&value, sizeof value); }
bool COmbrixMemStorage::WriteUInt32(std::uint32_t value) { return WriteFixed(&value, sizeof value); }
bool COmbrixMemStorage::WriteUInt64(std::uint64_t value) { return WriteFixed(&value, sizeof value); }
bool COmbrixMemStorage::WriteFloat(float value) { return WriteFixed(&value, sizeof value); }
bool COmbrixMemStorage::WriteDouble(double value) { return WriteFixed(&value, sizeof value); }

bool COmbrixMemStorage::WriteBool(bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    return WriteFixed(&byte, 1);
}

bool COmbrixMemStorage::WriteBuffer(const std::uint8_t* data, std::uint32_t length)
{
    if (data == nullptr) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    // A byte block enlarges the block by exactly its own length.
    if (std::uint64_t(m_nSize) + length > m_nCapacity && !Grow(length)) {
        return false;
    }
    std::memcpy(m_pBlock + m_nSize, data, length);
    m_nSize += length;
    return true;
}

bool COmbrixMemStorage::WriteStrLen(std::uint32_t length)
{
    if (length <= 254) {
        return WriteUInt8(static_cast<std::uint8_t>(length));
    }
    if (!WriteUInt8(0xFF)) {
        return false;
    }
    if (length <= 65534) {
        if (!WriteUInt16(static_cast<std::uint16_t>(length))) {
            m_nSize -= 1;
            return false;
        }
        return true;
    }
    if (!WriteUInt16(0xFFFF)) {
        m_nSize -= 1;
        return false;
    }
    if (!WriteUInt32(length)) {
        m_nSize -= 3;
        return false;
    }
    return true;
}

bool COmbrixMemStorage::WriteString(const std::string& value)
{
    try {
        if (value.size() > kMaxBytes) {
            return false;
        }
        const auto length = static_cast<std::uint32_t>(value.size());
        if (!WriteStrLen(length)) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        return WriteBuffer(reinterpret_cast<const std::uint8_t*>(value.data()), length);
    } catch (...) {
        return false;
    }
}

bool COmbrixMemStorage::WriteWString(const ombrix::wstring& value)
{
    try {
        if (value.size() > kMaxBytes / 2) {
            return false;
        }
        const auto units = static_cast<std::uint32_t>(value.size());
        if (!WriteStrLen(units)) {
            return false;
        }
        if (units == 0) {
            return true;
        }
        return WriteBuffer(reinterpret_cast<const std::uint8_t*>(value.data()), units * 2);
    } catch (...) {
        return false;
    }
}

bool COmbrixMemStorage::ReadUInt8(std::uint8_t& value) { return ReadFixed(&value, sizeof value); }
bool COmbrixMemStorage::ReadInt8(std::int8_t& value) { return ReadFixed(&value, sizeof value); }
bool COmbrixMemStorage::ReadUInt16(std::uint16_t& value) { return ReadFixed(&value, sizeof value); }
bool COmbrixMemStorage::ReadInt16(std::int16_t& value) { return ReadFixed(&value, sizeof value); }
bool COmbrixMemStorage::ReadInt64(std::int64_t& value) { return ReadFixed(&value, sizeof value); }
bool COmbrixMemStorage::ReadInt32(std::int32_t& value) { return ReadFixed(&value, sizeof value); }
bool COmbrixMemStorage::ReadUInt32(std::uint32_t& value) { return ReadFixed(&value, sizeof value); }
bool COmbrixMemStorage::ReadUInt64(std::uint64_t& value) { return ReadFixed(&value, sizeof value); }
bool COmbrixMemStorage::ReadFloat(float& value) { return ReadFixed(&value, sizeof value); }
bool COmbrixMemStorage::ReadDouble(double& value) { return ReadFixed(&value, sizeof value); }

bool COmbrixMemStorage::ReadBool(bool& value)
{
    std::uint8_t byte = 0;
    if (!ReadFixed(&byte, 1)) {
        return false;
    }
    value = byte != 0;
    return true;
}

bool COmbrixMemStorage::ReadBufferInPlace(const std::uint8_t** data, std::uint32_t length)
{
    if (data == nullptr) {
        return false;
    }
    *data = nullptr;
    if (!Remaining(length)) {
        return false;
    }
    *data = m_pBlock == nullptr ? nullptr : m_pBlock + m_nReadPosition;
    m_nReadPosition += length;
    return true;
}

bool COmbrixMemStorage::ReadBuffer(std::uint8_t* destination, std::uint32_t length)
{
    if (destination == nullptr) {
        return false;
    }
    if (!Remaining(length)) {
        return false;
    }
    if (length != 0) {
        std::memcpy(destination, m_pBlock + m_nReadPosition, length);
    }
    m_nReadPosition += length;
    return true;
}

bool COmbrixMemStorage::ReadStrLen(std::uint32_t& length)
{
    std::uint8_t shortLength = 0;
    if (!ReadUInt8(shortLength)) {
        return false;
    }
    if (shortLength != 0xFF) {
        length = shortLength;
        return true;
    }
    std::uint16_t mediumLength = 0;
    if (!ReadUInt16(mediumLength)) {
        return false;
    }
    if (mediumLength != 0xFFFF) {
        length = mediumLength;
        return true;
    }
    return ReadUInt32(length);
}

bool COmbrixMemStorage::ReadString(std::string& value)
{
    try {
        std::uint32_t length = 0;
        if (!ReadStrLen(length)) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        const std::uint8_t* characters = nullptr;
        if (!ReadBufferInPlace(&characters, length)) {
            return false;
        }
        value.assign(reinterpret_cast<const char*>(characters), length);
        return true;
    } catch (...) {
        return false;
    }
}

bool COmbrixMemStorage::ReadWString(ombrix::wstring& value)
{
    try {
        std::uint32_t units = 0;
        if (!ReadStrLen(units)) {
            return false;
        }
        if (units == 0) {
            return true;
        }
        if (std::uint64_t(units) * 2 > kMaxBytes) {
            return false;
        }
        const std::uint8_t* characters = nullptr;
        if (!ReadBufferInPlace(&characters, units * 2)) {
            return false;
        }
        // The bytes may lie at any alignment: copy, never cast.
        ombrix::wstring text(units, u'\0');
        std::memcpy(&text[0], characters, std::size_t(units) * 2);
        value.swap(text);
        return true;
    } catch (...) {
        return false;
    }
}

bool COmbrixMemStorage::GetReadPosition(std::uint32_t& position)
{
    position = m_nReadPosition;
    return true;
}

bool COmbrixMemStorage::SetReadPosition(std::uint32_t position)
{
    if (position > m_nSize) {
        return false;
    }
    m_nReadPosition = position;
    return true;
}

bool COmbrixMemStorage::GetSize(std::uint32_t& size)
{
    size = m_nSize;
    return true;
}

bool COmbrixMemStorage::SetSize(std::uint32_t size)
{
    try {
        if (size > m_nCapacity) {
            if (std::uint64_t(size) + 1 > kMaxBytes || !Grow(size - m_nCapacity + 1)) {
                return false;
            }
        }
        if (size > m_nSize) {
            // Declared bytes are never read uninitialised.
            std::memset(m_pBlock + m_nSize, 0, size - m_nSize);
        }
        m_nSize = size;
        m_nReadPosition = std::min(m_nReadPosition, m_nSize);
        return true;
    } catch (...) {
        return false;
    }
}

std::uint8_t* COmbrixMemStorage::Detach()
{
    std::uint8_t* block = m_pBlock;
    m_pBlock = nullptr;
    m_nReadPosition = 0;
    m_nSize = 0;
    m_nCapacity = 0;
    m_nGrowStep = kDefaultGrowStep;
    return block;
}

void COmbrixMemStorage::Borrow(const std::uint8_t* data, std::uint32_t length)
{
    if (data == nullptr || length == 0) {
        return;
    }
    m_pBlock = const_cast<std::uint8_t*>(data);
    m_nSize = length;
    m_nCapacity = length;
    m_nReadPosition = 0;
}

}  // namespace ombrix::messages
