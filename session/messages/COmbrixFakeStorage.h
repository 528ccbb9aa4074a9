#pragma once
// Counts the bytes a serialisation would produce, so that a message header can
// carry its total size; keeps no bytes and allocates nothing, so it reads
// nothing back.
#include <cstdint>
#include <string>

#include "session/messages/COmbrixBaseStorage.h"

namespace ombrix::messages {

class COmbrixFakeStorage : public COmbrixBaseStorage {
public:
    COmbrixFakeStorage() = default;
    ~COmbrixFakeStorage() override = default;

    bool StoresData() override { return false; }

    bool WriteUInt8(std::uint8_t) override { return Count(1); }
    bool WriteInt8(std::int8_t) override { return Count(1); }
    bool WriteUInt16(std::uint16_t) override { return Count(2); }
    bool WriteInt16(std::int16_t) override { return Count(2); }
    bool WriteInt64(std::int64_t) override { return Count(8); }
    bool WriteInt32(std::int32_t) override { return Count(4); }
    bool WriteUInt32(std::uint32_t) override { return Count(4); }
    bool WriteUInt64(std::uint64_t) override { return Count(8); }
    bool WriteFloat(float) override { return Count(4); }
    bool WriteDouble(double) override { return Count(8); }
    bool WriteBuffer(const std::uint8_t*, std::uint32_t length) override { return Count(length); }
    bool WriteString(const std::string& value) override;
    bool WriteWString(const ombrix::wstring& value) override;
    bool WriteBool(bool) override { return Count(1); }

    const std::uint8_t* GetAsMemoryBuffer() override;
    bool GetSize(std::uint32_t& size) override
    {
        size = m_nCount;
        return true;
    }
    bool SetSize(std::uint32_t size) override
    {
        m_nCount = size;
        return true;
    }

    bool WriteStrLen(std::uint32_t length);

private:
    // A count beyond 32 bits could not travel in the header: refused.
    bool Count(std::uint64_t bytes);

    std::uint32_t m_nCount = 0;
};

}  // namespace ombrix::messages
