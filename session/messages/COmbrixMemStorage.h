#pragma once
// The owned, growable byte block whose bytes are the wire format: little-endian
// numbers, strings behind a 1-, 3- or 7-byte length prefix, nothing between
// values.
#include <cstdint>
#include <string>

#include "session/messages/COmbrixBaseStorage.h"

namespace ombrix::messages {

class COmbrixMemStorage : public COmbrixBaseStorage {
public:
    // Storages made to send messages grow by 4096; every other by 128.
    static constexpr std::uint32_t kSendGrowStep = 4096;
    static constexpr std::uint32_t kDefaultGrowStep = 128;

    explicit COmbrixMemStorage(std::uint32_t growStep = kDefaultGrowStep);
    ~COmbrixMemStorage() override;
    COmbrixMemStorage(const COmbrixMemStorage&) = delete;
    COmbrixMemStorage& operator=(const COmbrixMemStorage&) = delete;

    bool StoresData() override { return true; }

    bool WriteUInt8(std::uint8_t value) override;
    bool WriteInt8(std::int8_t value) override;
    bool WriteUInt16(std::uint16_t value) override;
    bool WriteInt16(std::int16_t value) override;
    bool WriteInt64(std::int64_t value) override;
    bool WriteInt32(std::int32_t value) override;
    bool WriteUInt32(std::uint32_t value) override;
    bool WriteUInt64(std::uint64_t value) override;
    bool WriteFloat(float value) override;
    bool WriteDouble(double value) override;
    bool WriteBuffer(const std::uint8_t* data, std::uint32_t length) override;
    bool WriteString(const std::string& value) override;
    bool WriteWString(const ombrix::wstring& value) override;
    bool WriteBool(bool value) override;

    bool ReadUInt8(std::uint8_t& value) override;
    bool ReadInt8(std::int8_t& value) override;
    bool ReadUInt16(std::uint16_t& value) override;
    bool ReadInt16(std::int16_t& value) override;
    bool ReadInt64(std::int64_t& value) override;
    bool ReadInt32(std::int32_t& value) override;
    bool ReadUInt32(std::uint32_t& value) override;
    bool ReadUInt64(std::uint64_t& value) override;
    bool ReadFloat(float& value) override;
    bool ReadDouble(double& value) override;
    bool ReadBufferInPlace(const std::uint8_t** data, std::uint32_t length) override;
    bool ReadBuffer(std::uint8_t* destination, std::uint32_t length) override;
    bool ReadString(std::string& value) override;
    bool ReadWString(ombrix::wstring& value) override;
    bool ReadBool(bool& value) override;

    const std::uint8_t* GetAsMemoryBuffer() override { return m_pBlock; }
    bool GetReadPosition(std::uint32_t& position) override;
    bool SetReadPosition(std::uint32_t position) override;
    bool GetSize(std::uint32_t& size) override;
    bool SetSize(std::uint32_t size) override;

    virtual std::uint8_t* Allocate(std::uint32_t size);
    virtual std::uint8_t* Reallocate(std::uint8_t* block, std::uint32_t size);
    virtual void Free(std::uint8_t* block);
    // Enlarges the block by size bytes, or by one grow step when size is 0.
    virtual bool Grow(std::uint32_t size);

    bool WriteStrLen(std::uint32_t length);
    bool ReadStrLen(std::uint32_t& length);

    // Hands the block to the caller and leaves the storage empty.
    std::uint8_t* Detach();

    std::uint32_t GetCapacity() const { return m_nCapacity; }
    std::uint32_t GetGrowStep() const { return m_nGrowStep; }

protected:
    // Borrows bytes that stay their owner's; only the read-only storage does.
    void Borrow(const std::uint8_t* data, std::uint32_t length);

private:
    bool WriteFixed(const void* value, std::uint32_t count);
    bool ReadFixed(void* value, std::uint32_t count);
    bool Remaining(std::uint32_t count) const { return count <= m_nSize - m_nReadPosition; }

    std::uint8_t* m_pBlock = nullptr;
    std::uint32_t m_nReadPosition = 0;
    std::uint32_t m_nSize = 0;
    std::uint32_t m_nCapacity = 0;
    std::uint32_t m_nGrowStep = kDefaultGrowStep;
};

}  // namespace ombrix::messages
