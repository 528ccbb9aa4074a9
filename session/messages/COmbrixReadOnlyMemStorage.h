#pragma once
// Parses received bytes in place: the bytes stay their owner's, who keeps them
// alive while the storage exists. Every write, and any growth, is refused.
#include <cstdint>

#include "session/messages/COmbrixMemStorage.h"

namespace ombrix::messages {

class COmbrixReadOnlyMemStorage : public COmbrixMemStorage {
public:
    COmbrixReadOnlyMemStorage(const std::uint8_t* data, std::uint32_t length);
    ~COmbrixReadOnlyMemStorage() override;

    bool WriteUInt8(std::uint8_t) override { return false; }
    bool WriteInt8(std::int8_t) override { return false; }
    bool WriteUInt16(std::uint16_t) override { return false; }
    bool WriteInt16(std::int16_t) override { return false; }
    bool WriteInt64(std::int64_t) override { return false; }
    bool WriteInt32(std::int32_t) override { return false; }
    bool WriteUInt32(std::uint32_t) override { return false; }
    bool WriteUInt64(std::uint64_t) override { return false; }
    bool WriteFloat(float) override { return false; }
    bool WriteDouble(double) override { return false; }
    bool WriteBuffer(const std::uint8_t*, std::uint32_t) override { return false; }
    bool WriteString(const std::string&) override { return false; }
    bool WriteWString(const ombrix::wstring&) override { return false; }
    bool WriteBool(bool) override { return false; }

    bool SetSize(std::uint32_t) override { return false; }

    std::uint8_t* Allocate(std::uint32_t) override { return nullptr; }
    std::uint8_t* Reallocate(std::uint8_t*, std::uint32_t) override { return nullptr; }
    void Free(std::uint8_t*) override {}
    bool Grow(std::uint32_t) override { return false; }
};

}  // namespace ombrix::messages
