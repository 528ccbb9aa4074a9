#include "common/WMIHelperDisk.h"

#include <iomanip>
#include <vector>

#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::platform::logging::log_severity_error;

namespace ombrix::common {

namespace {

// Device strings are ASCII by their standards; anything else is taken as UTF-8.
ombrix::wstring ToWide(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return ombrix::platform::base::Utf8ToUtf16(text);
        }
    }
    return ombrix::platform::base::WidenString(text);
}

bool IsFixedDisk(const std::string& mediaType)
{
    std::string lower = mediaType;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower.find("fixed hard disk") != std::string::npos;
}

}  // namespace

bool CWMIHelperDisk::GetSerialNumber(ombrix::wstring& serials)
{
    try {
        if (!m_spServices) {
            OMBRIX_LOG(log_severity_error, "CWMIHelperDisk::GetSerialNumber - null service object");
            return false;
        }
        std::vector<ombrix::platform::system::OmbrixDiskInfo> disks;
        const int error = m_spServices->ListDisks(disks);
        if (error != 0) {
            OMBRIX_LOG(log_severity_error, "CWMIHelperDisk::GetSerialNumber - Query failed with error 0x"
                                               << std::hex << static_cast<unsigned>(error));
            return false;
        }
        bool bFirst = true;
        for (const auto& disk : disks) {
            if (!IsFixedDisk(disk.m_strMediaType) || !disk.m_bSerialRead) {
                continue;
            }
            if (!bFirst) {
                serials += u"-";
            }
            serials += ombrix::platform::base::TrimSpaces(ToWide(disk.m_strSerial));
            bFirst = false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::common
