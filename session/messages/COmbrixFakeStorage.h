#pragma once
// Counts the bytes a serialisation would produce, so that a message header can
// carry its total size; keeps no bytes and allocates nothing.
#include <cstdint>
#include <string>

#include "COmbrixBaseStorage.h"

class COmbrixFakeStorage : public COmbrixBaseStorage {
public:
    COmbrixFakeStorage() = default;
    ~COmbrixFakeStorage() override = default;

    bool SetWString(const std::string&, const ombrix::wstring&) override { return false; }
    bool SetString(const std::string&, const std::string&) override { return false; }
    bool SetDouble(const std::string&, double) override { return false; }
    bool SetFloat(const std::string&, float) override { return false; }
    bool SetUInt64(const std::string&, std::uint64_t) override { return false; }
    bool SetInt64(const std::string&, std::int64_t) override { return false; }
    bool SetUInt32(const std::string&, std::uint32_t) override { return false; }
    bool SetInt32(const std::string&, std::int32_t) override { return false; }
    bool SetUInt16(const std::string&, std::uint16_t) override { return false; }
    bool SetInt16(const std::string&, std::int16_t) override { return false; }
    bool SetUInt8(const std::string&, std::uint8_t) override { return false; }
    bool SetInt8(const std::string&, std::int8_t) override { return false; }
    bool SetBool(const std::string&, bool) override { return false; }
    bool HasKey(const std::string&) override { return false; }
    bool GetWString(const std::string&, ombrix::wstring&) override { return false; }
    bool GetString(const std::string&, std::string&) override { return false; }
    bool GetDouble(const std::string&, double&) override { return false; }
    bool GetFloat(const std::string&, float&) override { return false; }
    bool GetUInt64(const std::string&, std::uint64_t&) override { return false; }
    bool GetInt64(const std::string&, std::int64_t&) override { return false; }
    bool GetUInt32(const std::string&, std::uint32_t&) override { return false; }
    bool GetInt32(const std::string&, std::int32_t&) override { return false; }
    bool GetUInt16(const std::string&, std::uint16_t&) override { return false; }
    bool GetInt16(const std::string&, std::int16_t&) override { return false; }
    bool GetUInt8(const std::string&, std::uint8_t&) override { return false; }
    bool GetInt8(const std::string&, std::int8_t&) override { return false; }
    bool GetBool(const std::string&, bool&) override { return false; }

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

    bool ReadUInt8(std::uint8_t&) override { return false; }
    bool ReadInt8(std::int8_t&) override { return false; }
    bool ReadUInt16(std::uint16_t&) override { return false; }
    bool ReadInt16(std::int16_t&) override { return false; }
    bool ReadInt64(std::int64_t&) override { return false; }
    bool ReadInt32(std::int32_t&) override { return false; }
    bool ReadUInt32(std::uint32_t&) override { return false; }
    bool ReadUInt64(std::uint64_t&) override { return false; }
    bool ReadFloat(float&) override { return false; }
    bool ReadDouble(double&) override { return false; }
    bool ReadBufferInPlace(const std::uint8_t**, std::uint32_t) override { return false; }
    bool ReadBuffer(std::uint8_t*, std::uint32_t) override { return false; }
    bool ReadString(std::string&) override { return false; }
    bool ReadWString(ombrix::wstring&) override { return false; }
    bool ReadBool(bool&) override { return false; }

    const std::uint8_t* GetAsMemoryBuffer() override;
    bool GetReadPosition(std::uint32_t&) override { return false; }
    bool SetReadPosition(std::uint32_t) override { return false; }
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
