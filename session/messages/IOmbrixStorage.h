#pragma once
// Root of the storage family. The keyed half (named values at '.'-separated key
// paths) is answered by the tree storages; the binary storages refuse it.
#include <cstdint>
#include <string>

#include "platform/base/OmbrixText.h"

namespace ombrix::messages {

class IOmbrixStorage {
public:
    virtual ~IOmbrixStorage() = default;

    virtual bool SetWString(const std::string& key, const ombrix::wstring& value) = 0;
    virtual bool SetString(const std::string& key, const std::string& value) = 0;
    virtual bool SetDouble(const std::string& key, double value) = 0;
    virtual bool SetFloat(const std::string& key, float value) = 0;
    virtual bool SetUInt64(const std::string& key, std::uint64_t value) = 0;
    virtual bool SetInt64(const std::string& key, std::int64_t value) = 0;
    virtual bool SetUInt32(const std::string& key, std::uint32_t value) = 0;
    virtual bool SetInt32(const std::string& key, std::int32_t value) = 0;
    virtual bool SetUInt16(const std::string& key, std::uint16_t value) = 0;
    virtual bool SetInt16(const std::string& key, std::int16_t value) = 0;
    virtual bool SetUInt8(const std::string& key, std::uint8_t value) = 0;
    virtual bool SetInt8(const std::string& key, std::int8_t value) = 0;
    virtual bool SetBool(const std::string& key, bool value) = 0;

    virtual bool HasKey(const std::string& key) = 0;

    virtual bool GetWString(const std::string& key, ombrix::wstring& value) = 0;
    virtual bool GetString(const std::string& key, std::string& value) = 0;
    virtual bool GetDouble(const std::string& key, double& value) = 0;
    virtual bool GetFloat(const std::string& key, float& value) = 0;
    virtual bool GetUInt64(const std::string& key, std::uint64_t& value) = 0;
    virtual bool GetInt64(const std::string& key, std::int64_t& value) = 0;
    virtual bool GetUInt32(const std::string& key, std::uint32_t& value) = 0;
    virtual bool GetInt32(const std::string& key, std::int32_t& value) = 0;
    virtual bool GetUInt16(const std::string& key, std::uint16_t& value) = 0;
    virtual bool GetInt16(const std::string& key, std::int16_t& value) = 0;
    virtual bool GetUInt8(const std::string& key, std::uint8_t& value) = 0;
    virtual bool GetInt8(const std::string& key, std::int8_t& value) = 0;
    virtual bool GetBool(const std::string& key, bool& value) = 0;
};

}  // namespace ombrix::messages
