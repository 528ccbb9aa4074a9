/*
 * Looks up one resource when constructed and keeps a pointer to its bytes together with the bundle
 * that holds them. Both constructors go through _Find, which searches the given bundle or, without
 * one, the process's chain, and takes the first match. A failed search is logged and leaves the
 * buffer null and the size 0, which is how callers notice it.
 */
#include "uikit/CResourceFind.h"

#include <algorithm>
#include <limits>

#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "platform/base/OmbrixWin32Errors.h"

namespace ombrix::uikit {

CResourceFind::CResourceFind(std::uint32_t id, const std::string& type, ombrix::platform::resources::BundlePtr module)
{
    _Find(id, type, std::move(module));
}

CResourceFind::CResourceFind(const std::string& name, const std::string& type,
                             ombrix::platform::resources::BundlePtr module)
{
    _Find(name, type, std::move(module));
}

std::uint32_t CResourceFind::_Find(const ombrix::platform::resources::ResourceId& id, const std::string& type,
                                   ombrix::platform::resources::BundlePtr module)
{
    m_spOwner.reset();
    m_pBuffer = nullptr;
    m_nSize = 0;

    std::vector<ombrix::platform::resources::BundlePtr> bundles;
    if (module) {
        bundles.push_back(module);
    } else {
        bundles = ombrix::platform::resources::CResourceChain::Process().SearchOrder();
    }
    // The error tells how far the search came: no bundle at all, no bundle with this type, or the
    // type present without this name. Once a bundle has the type, later bundles without it do not
    // change the code back.
    std::uint32_t error = bundles.empty() ? ombrix::win32::kErrorResourceDataNotFound
                                          : ombrix::win32::kErrorResourceTypeNotFound;
    for (const auto& bundle : bundles) {
        if (const auto bytes = bundle->FindResource(id, type)) {
            // Bundles hold at most 16 MiB an asset, so the size always fits.
            m_spOwner = bundle;
            m_pBuffer = bytes.data;
            m_nSize = static_cast<unsigned>(std::min<std::size_t>(bytes.size, std::numeric_limits<unsigned>::max()));
            return 0;
        }
        if (!bundle->ResourceKeys(type).empty()) {
            error = ombrix::win32::kErrorResourceNameNotFound;
        }
    }
    OMBRIX_LOG(1, "CResourceFind::CResourceFind - failure: " << error);
    return error;
}

ombrix::wstring CResourceFind::GetAsciiBuffer() const
{
    if (m_pBuffer == nullptr) {
        return {};
    }
    std::size_t length = 0;
    // The size bounds the scan, since a resource need not end in a zero byte.
    while (length < m_nSize && m_pBuffer[length] != 0) {
        ++length;
    }
    const std::string bytes(reinterpret_cast<const char*>(m_pBuffer), length);
    ombrix::wstring text;
    if (!ombrix::platform::base::Utf8ToUtf16(bytes, text)) {
        // Bytes that are not UTF-8 become one character each. The assign sets the length; the loop
        // then goes through unsigned char, because where char is signed the byte 0xE9 would widen
        // to 0xFFE9 and not to 0x00E9.
        text.assign(bytes.begin(), bytes.end());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            text[i] = static_cast<ombrix::wchar>(static_cast<unsigned char>(bytes[i]));
        }
    }
    return text;
}

}  // namespace ombrix::uikit
