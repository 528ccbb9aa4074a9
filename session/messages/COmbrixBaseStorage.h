#pragma once
// Adds the binary stream half through which every message serialises: values
// appended one after another, read back in the same order from a read position.
#include <cstdint>
#include <string>

#include "IOmbrixStorage.h"

class COmbrixBaseStorage : public IOmbrixStorage {
public:
    ~COmbrixBaseStorage() override = default;

    virtual bool StoresData() = 0;

    virtual bool WriteUInt8(std::uint8_t value) = 0;
    virtual bool WriteInt8(std::int8_t value) = 0;
    virtual bool WriteUInt16(std::uint16_t value) = 0;
    virtual bool WriteInt16(std::int16_t value) = 0;
    virtual bool WriteInt64(std::int64_t value) = 0;
    virtual bool WriteInt32(std::int32_t value) = 0;
    virtual bool WriteUInt32(std::uint32_t value) = 0;
    virtual bool WriteUInt64(std::uint64_t value) = 0;
    virtual bool WriteFloat(float value) = 0;
    virtual bool WriteDouble(double value) = 0;
    virtual bool WriteBuffer(const std::uint8_t* data, std::uint32_t length) = 0;
    virtual bool WriteString(const std::string& value) = 0;
    virtual bool WriteWString(const ombrix::wstring& value) = 0;
    virtual bool WriteBool(bool value) = 0;

    // Answer the write's result, not a stream reference.
    virtual bool operator<<(bool value) { return WriteBool(value); }
    virtual bool operator<<(double value) { return WriteDouble(value); }
    virtual bool operator<<(float value) { return WriteFloat(value); }
    virtual bool operator<<(std::uint64_t value) { return WriteUInt64(value); }
    virtual bool operator<<(std::int64_t value) { return WriteInt64(value); }
    virtual bool operator<<(std::uint32_t value) { return WriteUInt32(value); }
    virtual bool operator<<(std::int32_t value) { return WriteInt32(value); }
    virtual bool operator<<(std::uint16_t value) { return WriteUInt16(value); }
    virtual bool operator<<(std::int16_t value) { return WriteInt16(value); }
    virtual bool operator<<(std::uint8_t value) { return WriteUInt8(value); }
    virtual bool operator<<(std::int8_t value) { return WriteInt8(value); }

    virtual bool ReadUInt8(std::uint8_t& value) = 0;
    virtual bool ReadInt8(std::int8_t& value) = 0;
    virtual bool ReadUInt16(std::uint16_t& value) = 0;
    virtual bool ReadInt16(std::int16_t& value) = 0;
    virtual bool ReadInt64(std::int64_t& value) = 0;
    virtual bool ReadInt32(std::int32_t& value) = 0;
    virtual bool ReadUInt32(std::uint32_t& value) = 0;
    virtual bool ReadUInt64(std::uint64_t& value) = 0;
    virtual bool ReadFloat(float& value) = 0;
    virtual bool ReadDouble(double& value) = 0;
    virtual bool ReadBufferInPlace(const std::uint8_t** data, std::uint32_t length) = 0;
    virtual bool ReadBuffer(std::uint8_t* destination, std::uint32_t length) = 0;
    virtual bool ReadString(std::string& value) = 0;
    virtual bool ReadWString(ombrix::wstring& value) = 0;
    virtual bool ReadBool(bool& value) = 0;

    virtual bool operator>>(bool& value) { return ReadBool(value); }
    virtual bool operator>>(double& value) { return ReadDouble(value); }
    virtual bool operator>>(float& value) { return ReadFloat(value); }
    virtual bool operator>>(std::uint64_t& value) { return ReadUInt64(value); }
    virtual bool operator>>(std::int64_t& value) { return ReadInt64(value); }
    virtual bool operator>>(std::uint32_t& value) { return ReadUInt32(value); }
    virtual bool operator>>(std::int32_t& value) { return ReadInt32(value); }
    virtual bool operator>>(std::uint16_t& value) { return ReadUInt16(value); }
    virtual bool operator>>(std::int16_t& value) { return ReadInt16(value); }
    virtual bool operator>>(std::uint8_t& value) { return ReadUInt8(value); }
    virtual bool operator>>(std::int8_t& value) { return ReadInt8(value); }

    // The bytes to send; none when the storage keeps no bytes.
    virtual const std::uint8_t* GetAsMemoryBuffer() = 0;
    virtual bool GetReadPosition(std::uint32_t& position) = 0;
    virtual bool SetReadPosition(std::uint32_t position) = 0;
    virtual bool GetSize(std::uint32_t& size) = 0;
    virtual bool SetSize(std::uint32_t size) = 0;
};
