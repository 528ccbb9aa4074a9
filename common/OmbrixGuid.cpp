#include "common/OmbrixGuid.h"

#include <cctype>

#include "platform/logging/OmbrixLog.h"

using ombrix::platform::logging::log_severity_error;

namespace ombrix::common {

const char* const COmbrixGuid::kNullGuidText = "00000000-0000-0000-0000-000000000000";

COmbrixGuid::COmbrixGuid(const std::string& text)
{
    try {
        ombrix::platform::system::OmbrixUuid parsed;
        if (ombrix::platform::system::UuidFromString(text, parsed)) {
            m_guid = parsed;
        } else {
            OMBRIX_LOG(log_severity_error, "COmbrixGuid failed to create GUID from string");
        }
    }
    OMBRIX_CATCH_ALL(m_guid = ombrix::platform::system::OmbrixUuid();)
}

bool COmbrixGuid::IsNull() const
{
    return m_guid == ombrix::platform::system::OmbrixUuid();
}

std::string COmbrixGuid::ToString() const
{
    try {
        if (IsNull()) {
            return kNullGuidText;
        }
        std::string text;
        if (!ombrix::platform::system::UuidToString(m_guid, text)) {
            OMBRIX_LOG(log_severity_error, "COmbrixGuid failed to create string from GUID");
            return kNullGuidText;
        }
        for (char& c : text) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return text;
    }
    OMBRIX_CATCH_ALL(return kNullGuidText;)
}

COmbrixGuid COmbrixGuid::CreateGuid()
{
    try {
        ombrix::platform::system::OmbrixUuid value;
        if (!ombrix::platform::system::UuidCreate(value)) {
            OMBRIX_LOG(log_severity_error, "COmbrixGuid::CreateGuid failed to create GUID");
            return COmbrixGuid();
        }
        return COmbrixGuid(value);
    }
    OMBRIX_CATCH_ALL(return COmbrixGuid();)
}

}  // namespace ombrix::common
