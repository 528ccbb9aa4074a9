#pragma once
// SHA-1 of wide text (its UTF-16LE code units, no terminator) and the digest as
// lower-case hex; derives the device id.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/system/OmbrixSha1.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::common {

class CHashResult {
public:
    // Two lower-case hex digits per byte, in byte order.
    ombrix::wstring ToHexString() const;

    const std::vector<std::uint8_t>& GetData() const { return m_vecData; }
    std::uint32_t GetSize() const { return static_cast<std::uint32_t>(m_vecData.size()); }
    void SetData(std::vector<std::uint8_t> data) { m_vecData = std::move(data); }

private:
    std::vector<std::uint8_t> m_vecData;
};

class CHashUtils {
public:
    // True (non-zero) when result holds the digest.
    bool HashString(const ombrix::wstring& text, CHashResult& result);

private:
    bool HashData(const ombrix::wstring& text);
    bool GetHashValue(CHashResult& result);

    // Set only while HashString runs.
    std::unique_ptr<ombrix::platform::system::COmbrixSha1> m_spHash;
};

}  // namespace ombrix::common
