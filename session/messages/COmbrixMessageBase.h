#pragma once
// Base of every wire message and local event: the type id, the version, and
// the 11-byte header that starts every message on the wire.
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

#include "COmbrixBaseStorage.h"
#include "COmbrixSerializableObject.h"
#include "OmbrixText.h"

class COmbrixMessageBase : public COmbrixSerializableObject {
public:
    static constexpr std::uint32_t kMagic = 0x4D424D4F;  // "OMBM"
    static constexpr std::uint32_t kHeaderSize = 11;

    COmbrixMessageBase(const COmbrixMessageBase&) = delete;
    COmbrixMessageBase& operator=(const COmbrixMessageBase&) = delete;

    // The header only: derived classes call these first.
    bool Deserialize(COmbrixBaseStorage& storage) override;
    bool Serialize(COmbrixBaseStorage& storage) const override;
    void ToString(std::string& text) const override;

    virtual std::string GetClassName() const = 0;

    std::int32_t GetType() const { return m_nType; }
    std::uint8_t GetMsgVersion() const { return m_nMsgVersion; }

    std::int32_t m_nType;
    std::uint8_t m_nMsgVersion;

protected:
    COmbrixMessageBase(std::int32_t type, std::uint8_t version) : m_nType(type), m_nMsgVersion(version) {}

    // A peer that speaks version 0 sends no body worth reading.
    bool HasBody() const { return m_nMsgVersion >= 1; }

    // One dump line: "\n| \t" label ": " value. Numbers print in decimal (8-bit
    // ones and bools as numbers too); wide text is narrowed unit by unit.
    template <typename T, typename = std::enable_if_t<std::is_arithmetic<T>::value || std::is_enum<T>::value>>
    static void DumpField(std::string& text, const char* label, T value)
    {
        std::ostringstream stream;
        if constexpr (std::is_enum<T>::value) {
            stream << +static_cast<std::underlying_type_t<T>>(value);
        } else {
            stream << +value;
        }
        DumpField(text, label, stream.str());
    }
    static void DumpField(std::string& text, const char* label, const std::string& value);
    static void DumpField(std::string& text, const char* label, const char* value)
    {
        DumpField(text, label, std::string(value));
    }
    static void DumpField(std::string& text, const char* label, const ombrix::wstring& value);
    static void DumpHexField(std::string& text, const char* label, std::uint32_t value);
};
