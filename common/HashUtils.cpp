#include "common/HashUtils.h"

#include <stdexcept>

#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixHexText.h"
#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::common {

ombrix::wstring CHashResult::ToHexString() const
{
    return ombrix::platform::base::WidenString(ombrix::platform::base::HexText(m_vecData));
}

bool CHashUtils::HashData(const ombrix::wstring& text)
{
    try {
        if (!m_spHash) {
            throw std::logic_error("no hash");
        }
        // Little-endian code units, whatever the host's byte order.
        for (char16_t unit : text) {
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(unit & 0xFF),
                                           static_cast<std::uint8_t>(unit >> 8)};
            m_spHash->Update(bytes, sizeof(bytes));
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CHashUtils::GetHashValue(CHashResult& result)
{
    try {
        if (!m_spHash) {
            throw std::logic_error("no hash");
        }
        auto digest = m_spHash->Final();
        result.SetData(std::vector<std::uint8_t>(digest.begin(), digest.end()));
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CHashUtils::HashString(const ombrix::wstring& text, CHashResult& result)
{
    try {
        m_spHash = std::make_unique<ombrix::platform::system::COmbrixSha1>();
        const bool bHashed = HashData(text);
        const bool bRead = bHashed && GetHashValue(result);
        m_spHash.reset();
        return bRead;
    }
    OMBRIX_CATCH_ALL(m_spHash.reset(); return false;)
}

}  // namespace ombrix::common
