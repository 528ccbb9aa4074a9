#pragma once
// One GUID value and its text form (8-4-4-4-12 hex digits, no braces): written
// in upper case, read in either case.
#include <string>

#include "platform/system/OmbrixUuid.h"

namespace ombrix::common {

class COmbrixGuid {
public:
    static const char* const kNullGuidText;  // "00000000-0000-0000-0000-000000000000"

    COmbrixGuid() = default;
    // Text that does not parse leaves the null GUID (logged).
    explicit COmbrixGuid(const std::string& text);

    std::string ToString() const;
    // A new random GUID, or the null GUID on failure.
    static COmbrixGuid CreateGuid();

    bool IsNull() const;
    const ombrix::platform::system::OmbrixUuid& GetValue() const { return m_guid; }
    bool operator==(const COmbrixGuid& other) const { return m_guid == other.m_guid; }
    bool operator!=(const COmbrixGuid& other) const { return !(*this == other); }

private:
    explicit COmbrixGuid(const ombrix::platform::system::OmbrixUuid& value) : m_guid(value) {}

    ombrix::platform::system::OmbrixUuid m_guid;
};

}  // namespace ombrix::common
