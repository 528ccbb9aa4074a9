#pragma once
// Adds the binary stream half through which every message serialises: values
// appended one after another, read back in the same order from a read position.
//
// No storage answers everything: the byte storages refuse the keyed half, the
// tree storages the binary half, the counting storage every read. So each
// operation of both halves refuses here (false, or no buffer) and a storage
// overrides only what it answers.
#include <cstdint>
#include <string>

#include "session/messages/IOmbrixStorage.h"

namespace ombrix::messages {

class COmbrixBaseStorage : public IOmbrixStorage {
public:
    ~COmbrixBaseStorage() override = default;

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

    virtual bool StoresData() = 0;

    virtual bool WriteUInt8(std::uint8_t) { return false; }
    virtual bool WriteInt8(std::int8_t) { return false; }
    virtual bool WriteUInt16(std::uint16_t) { return false; }
    virtual bool WriteInt16(std::int16_t) { return false; }
    virtual bool WriteInt64(std::int64_t) { return false; }
    virtual bool WriteInt32(std::int32_t) { return false; }
    virtual bool WriteUInt32(std::uint32_t) { return false; }
    virtual bool WriteUInt64(std::uint64_t) { return false; }
    virtual bool WriteFloat(float) { return false; }
    virtual bool WriteDouble(double) { return false; }
    virtual bool WriteBuffer(const std::uint8_t*, std::uint32_t) { return false; }
    virtual bool WriteString(const std::string&) { return false; }
    virtual bool WriteWString(const ombrix::wstring&) { return false; }
    virtual bool WriteBool(bool) { return false; }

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

    virtual bool ReadUInt8(std::uint8_t&) { return false; }
    virtual bool ReadInt8(std::int8_t&) { return false; }
    virtual bool ReadUInt16(std::uint16_t&) { return false; }
    virtual bool ReadInt16(std::int16_t&) { return false; }
    virtual bool ReadInt64(std::int64_t&) { return false; }
    virtual bool ReadInt32(std::int32_t&) { return false; }
    virtual bool ReadUInt32(std::uint32_t&) { return false; }
    virtual bool ReadUInt64(std::uint64_t&) { return false; }
    virtual bool ReadFloat(float&) { return false; }
    virtual bool ReadDouble(double&) { return false; }
    virtual bool ReadBufferInPlace(const std::uint8_t**, std::uint32_t) { return false; }
    virtual bool ReadBuffer(std::uint8_t*, std::uint32_t) { return false; }
    virtual bool ReadString(std::string&) { return false; }
    virtual bool ReadWString(ombrix::wstring&) { return false; }
    virtual bool ReadBool(bool&) { return false; }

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
    virtual const std::uint8_t* GetAsMemoryBuffer() { return nullptr; }
    virtual bool GetReadPosition(std::uint32_t&) { return false; }
    virtual bool SetReadPosition(std::uint32_t) { return false; }
    virtual bool GetSize(std::uint32_t&) { return false; }
    virtual bool SetSize(std::uint32_t) { return false; }
};

}  // namespace ombrix::messages
